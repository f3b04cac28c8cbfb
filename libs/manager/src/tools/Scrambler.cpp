#include "tools/Scrambler.h"

#include "mem/Base64.h"
#include "tools/SonicRand.h"

#include <ctime>

namespace hx {

namespace {

constexpr unsigned kKeyModulus = 251;
constexpr size_t kSeedBytes = 4;

// Combines each byte with its key byte; the same call scrambles and unscrambles.
void applyKeyStream(std::string& bytes, size_t count, uint32_t seed)
{
    sonic_rand generator = sonic_rand::createWithSeed(seed);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ (generator.getRand() % kKeyModulus));
}

} // namespace

std::string encrypt(const std::string& text, int32_t number)
{
    const auto hours = static_cast<uint32_t>(std::time(nullptr) / 3600);
    return encrypt(text, static_cast<uint32_t>(number) + hours);
}

std::string encrypt(const std::string& text, uint32_t seed)
{
    std::string block = text;
    for (size_t i = 0; i < kSeedBytes; ++i)
        block.push_back(static_cast<char>((seed >> (8 * i)) & 0xFF));
    applyKeyStream(block, text.size(), seed);
    return cEncryptMarker + mem::Base64::encodeText(block);
}

std::string decrypt(const std::string& text)
{
    if (!isDecrypted(text))
        return text;
    std::string block = mem::Base64::decodeText(std::string_view(text).substr(1));
    const size_t count = block.size() - kSeedBytes;
    uint32_t seed = 0;
    for (size_t i = 0; i < kSeedBytes; ++i)
        seed |= uint32_t{static_cast<unsigned char>(block[count + i])} << (8 * i);
    applyKeyStream(block, count, seed);
    block.resize(count);
    return block;
}

bool isDecrypted(const std::string& text)
{
    if (text.empty() || text[0] != cEncryptMarker[0])
        return false;
    size_t symbols = 0;
    size_t padding = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0 || base64_decode_value(c) < 0)
            return false;
        ++symbols;
    }
    return padding <= 2 && (symbols + padding) % 4 == 0 && symbols * 6 / 8 >= kSeedBytes;
}

} // namespace hx
