// services.json answers as the handshake reads them: whatever the text, nothing breaks, an
// unreadable answer inserts nothing, a known property keeps its value and every name and value
// taken is UTF-8.
#include "network/ServerHandshakeAnswers.h"
#include "presentation/Utf8.h"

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
    for (const auto& [name, value] : properties)
        if (!sl::isWellFormedUtf8(name.data(), name.size()) || !sl::isWellFormedUtf8(value.data(), value.size()))
            std::abort();
    return 0;
}
