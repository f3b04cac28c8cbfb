#include "tools/RandomPatterns.h"

#include "tools/OsRandom.h"

#include <string_view>

namespace {

constexpr char kPlaceholder = '~';
constexpr std::string_view kIdentifierAlphabet = "012345678abcdefghijklmnopqrstuvwxy";
constexpr std::string_view kDigitAlphabet = "012345678";
constexpr char kFirstSpecial = 33;
constexpr uint32_t kSpecialCount = 92;

template <class Pick> std::string fillPattern(const std::string& pattern, Pick pick)
{
    std::string result = pattern;
    for (char& c : result)
        if (c == kPlaceholder)
            c = pick();
    return result;
}

char osSymbol(std::string_view alphabet)
{
    return alphabet[hx::OsRandom::below(static_cast<uint32_t>(alphabet.size()))];
}

char generatorDigit(hx::sonic_rand& generator) { return static_cast<char>('0' + generator.getRand() % 9); }

} // namespace

namespace std {

string createUID(const string& pattern)
{
    return fillPattern(pattern, [] { return osSymbol(kIdentifierAlphabet); });
}

string createUID(const string& pattern, hx::sonic_rand& generator)
{
    return fillPattern(pattern, [&generator] {
        if (generator.getRand() % 2 == 1)
            return static_cast<char>('a' + generator.getRand() % 25);
        return generatorDigit(generator);
    });
}

string createUniqueNumber(const string& pattern)
{
    return fillPattern(pattern, [] { return osSymbol(kDigitAlphabet); });
}

string createUniqueNumber(const string& pattern, hx::sonic_rand& generator)
{
    return fillPattern(pattern, [&generator] { return generatorDigit(generator); });
}

string createUniqueWithSpecialChars(const string& pattern)
{
    return fillPattern(pattern, [] { return static_cast<char>(kFirstSpecial + hx::OsRandom::below(kSpecialCount)); });
}

} // namespace std
