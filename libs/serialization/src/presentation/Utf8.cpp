#include "presentation/Utf8.h"

#include "tools/ByteRuns.h"

namespace sl {

namespace {

// The bytes that may follow a lead byte: how many, and the range of the first of them (the
// rest are 0x80 to 0xBF). No lead byte: 0 followers.
struct Lead {
    int followers = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

Lead leadOf(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return {1};
    if (byte == 0xE0)
        return {2, 0xA0}; // shorter forms are overlong
    if (byte == 0xED)
        return {2, 0x80, 0x9F}; // 0xA0 and up would be surrogates
    if (byte >= 0xE1 && byte <= 0xEF)
        return {2};
    if (byte == 0xF0)
        return {3, 0x90};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {3};
    if (byte == 0xF4)
        return {3, 0x80, 0x8F}; // beyond U+10FFFF otherwise
    return {};
}

} // namespace

bool isWellFormedUtf8(const char* text, std::size_t length)
{
    const auto* byte = reinterpret_cast<const unsigned char*>(text);
    const auto* const end = byte + length;
    while (byte < end) {
        if (*byte < 0x80) {
            byte += hx::tools::asciiRunLength(
                std::string_view(reinterpret_cast<const char*>(byte), static_cast<std::size_t>(end - byte)));
            continue;
        }
        const Lead lead = leadOf(*byte++);
        if (lead.followers == 0 || end - byte < lead.followers || *byte < lead.low || *byte > lead.high)
            return false;
        for (int i = 1; i < lead.followers; ++i)
            if (byte[i] < 0x80 || byte[i] > 0xBF)
                return false;
        byte += lead.followers;
    }
    return true;
}

} // namespace sl
