// The environment's proxy setting parsed from arbitrary bytes: no crash, no read past the
// text, and a parsed result always has a host and a port of digits.
#include "transport/detection/EnvironmentProxy.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sl::EnvironmentProxy proxy;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (proxy.parse(text) == sl::EnvironmentProxy::Parsed) {
        if (proxy.mHost.empty() || proxy.mPort.empty())
            std::abort();
        for (char c : proxy.mPort)
            if (c < '0' || c > '9')
                std::abort();
    }
    return 0;
}
