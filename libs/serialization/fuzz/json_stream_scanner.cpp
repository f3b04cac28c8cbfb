// A received JSON stream: the scanner finds the same messages however the stream is cut into
// segments, and every message is a piece of the stream that starts with "{" or "[" and ends
// with "}" or "]". The first byte chooses the segment sizes of the second pass.
#include "transport/Channels/JsonStreamScanner.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> scanInSegments(const std::string& stream, unsigned seed)
{
    sl::JsonStreamScanner scanner;
    std::vector<std::string> found;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t length = seed ? 1 + (seed + at * 7) % (seed % 13 + 1) : stream.size();
        const std::string part = stream.substr(at, length);
        at += part.size();
        scanner.append(part.data(), part.size());
        while (auto message = scanner.tryFindMsg())
            found.push_back(*message);
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned seed = data[0];
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<std::string> whole = scanInSegments(stream, 0);
    if (scanInSegments(stream, seed) != whole || scanInSegments(stream, 1) != whole)
        std::abort();
    size_t searchFrom = 0;
    for (const std::string& message : whole) {
        const char first = message.front();
        const char last = message.back();
        if ((first != '{' && first != '[') || (last != '}' && last != ']'))
            std::abort();
        const size_t at = stream.find(message, searchFrom);
        if (at == std::string::npos)
            std::abort();
        searchFrom = at + message.size();
    }
    return 0;
}
