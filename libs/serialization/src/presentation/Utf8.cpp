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

// How many bytes from the lead byte on form one well-formed character; 0 when none does.
std::size_t characterLength(const unsigned char* byte, const unsigned char* end)
{
    const Lead lead = leadOf(*byte);
    if (lead.followers == 0 || end - byte <= lead.followers || byte[1] < lead.low || byte[1] > lead.high)
        return 0;
    for (int i = 2; i <= lead.followers; ++i)
        if (byte[i] < 0x80 || byte[i] > 0xBF)
            return 0;
    return static_cast<std::size_t>(lead.followers) + 1;
}

// How many bytes from the lead byte on one replacement character stands for: the lead byte and
// the followers that fit it before the first that does not.
std::size_t illFormedLength(const unsigned char* byte, const unsigned char* end)
{
    const Lead lead = leadOf(*byte);
    std::size_t length = 1;
    if (lead.followers == 0 || end - byte < 2 || byte[1] < lead.low || byte[1] > lead.high)
        return length;
    for (++length; static_cast<int>(length) <= lead.followers && byte + length < end; ++length)
        if (byte[length] < 0x80 || byte[length] > 0xBF)
            break;
    return length;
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
        const std::size_t character = characterLength(byte, end);
        if (character == 0)
            return false;
        byte += character;
    }
    return true;
}

std::string withReplacementCharacters(std::string_view text)
{
    static constexpr std::string_view cReplacement = "\xEF\xBF\xBD";
    std::string result;
    result.reserve(text.size() + 16);
    const auto* byte = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = byte + text.size();
    while (byte < end) {
        if (*byte < 0x80) {
            result += static_cast<char>(*byte++);
            continue;
        }
        if (const std::size_t length = characterLength(byte, end)) {
            result.append(reinterpret_cast<const char*>(byte), length);
            byte += length;
            continue;
        }
        result += cReplacement;
        byte += illFormedLength(byte, end);
    }
    return result;
}

} // namespace sl
