// Response header lines from a proxy or server, as libcurl hands them to the probe's header
// callback: no crash, no read past the line, every line is taken whole, and one line adds at
// most one fragment to the proxy information. Only the status line of a fourth proxy refusal
// ("HTTP/1.1 407 ...") ends the transfer, as a proxy that closes after each refusal would
// otherwise be asked again and again; nothing is handed on after it.
#include "transport/detection/DetectInternetSettings.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned kMostProxyRefusals = 3;

bool isProxyRefusal(std::string line)
{
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const size_t blank = line.find(' ');
    return line.compare(0, 5, "http/") == 0 && blank != std::string::npos && line.compare(blank + 1, 3, "407") == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SmartPtr<sl::DetectInternetSettings> detection(new sl::DetectInternetSettings);
    // The bytes are split into lines after every line feed, as libcurl delivers them.
    std::vector<char> bytes(data, data + size);
    size_t start = 0;
    unsigned refusals = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\n')
            continue;
        const size_t end = i < bytes.size() ? i + 1 : i;
        if (end == start)
            break;
        const std::string before = detection->proxyInfo();
        std::vector<char> line(bytes.begin() + start, bytes.begin() + end);
        const bool endsTheTransfer = isProxyRefusal(std::string(line.begin(), line.end())) &&
                                     ++refusals > kMostProxyRefusals;
        const size_t taken = sl::DetectInternetSettings::write_header(line.data(), 1, line.size(), detection.get());
        if (taken != (endsTheTransfer ? 0 : line.size()))
            std::abort();
        if (endsTheTransfer)
            break;
        const std::string& after = detection->proxyInfo();
        if (after.size() > before.size() + std::string("ProxyInfo: ").size() + line.size() + 3)
            std::abort();
        start = end;
    }
    return 0;
}
