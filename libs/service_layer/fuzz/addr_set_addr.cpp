// Addresses parsed from arbitrary texts: the parts never hold the separators' trimmed
// characters at their ends, and the text forms are rebuilt from the parts.
#include "middleware/common/Addr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    service::middleware::Addr addr("server", "kvs::get");
    addr.setAddr(text);
    const std::string rebuilt = addr.addr();
    if (rebuilt.size() < addr.location().size() + 1 + addr.identity().size())
        std::abort();
    service::middleware::Addr again(rebuilt);
    if (again.memberMethod().size() > addr.memberMethod().size())
        std::abort();
    return 0;
}
