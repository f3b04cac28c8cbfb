// Response header lines from a proxy or server, as libcurl hands them to the probe's header
// callback: no crash, no read past the line, every line is taken whole, and one line adds at
// most one fragment to the proxy information.
#include "transport/detection/DetectInternetSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SmartPtr<sl::DetectInternetSettings> detection(new sl::DetectInternetSettings);
    // The bytes are split into lines after every line feed, as libcurl delivers them.
    std::vector<char> bytes(data, data + size);
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\n')
            continue;
        const size_t end = i < bytes.size() ? i + 1 : i;
        if (end == start)
            break;
        const std::string before = detection->proxyInfo();
        std::vector<char> line(bytes.begin() + start, bytes.begin() + end);
        if (sl::DetectInternetSettings::write_header(line.data(), 1, line.size(), detection.get()) != line.size())
            std::abort();
        const std::string& after = detection->proxyInfo();
        if (after.size() > before.size() + std::string("ProxyInfo: ").size() + line.size() + 3)
            std::abort();
        start = end;
    }
    return 0;
}
