// services.json answers as the handshake reads them: whatever the text, nothing breaks, an
// unreadable answer inserts nothing and a known property keeps its value.
#include "network/ServerHandshakeAnswers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> properties{{"jumpLinkBaseUrl", "built in"}};
    const hx::ErrorID result = service::handshake::interpretServerProperties(body, properties);
    if (properties.at("jumpLinkBaseUrl") != "built in")
        std::abort();
    if (result != hx::NoError && properties.size() != 1)
        std::abort();
    return 0;
}
