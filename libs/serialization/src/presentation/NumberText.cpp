#include "presentation/NumberText.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace sl {
namespace {

std::string_view withoutLead(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+' && text.size() > 1 && text[1] != '-')
        text.remove_prefix(1);
    return text;
}

// The two's-complement bits of a whole-text decimal number within [min, max].
bool parseBits(std::string_view text, int64_t min, uint64_t max, uint64_t& bits)
{
    text = withoutLead(text);
    const char* end = text.data() + text.size();
    if (!text.empty() && text.front() == '-') {
        int64_t value = 0;
        const auto [last, error] = std::from_chars(text.data(), end, value);
        if (error != std::errc() || last != end || value < min)
            return false;
        bits = static_cast<uint64_t>(value);
        return true;
    }
    uint64_t value = 0;
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || last != end || value > max)
        return false;
    bits = value;
    return true;
}

template <class Integer> bool parseInteger(std::string_view text, int64_t min, uint64_t max, Integer& target)
{
    uint64_t bits = 0;
    if (!parseBits(text, min, max, bits))
        return false;
    target = static_cast<Integer>(bits);
    return true;
}

template <class Real, class Convert> bool parseReal(std::string_view text, Real& target, Convert convert)
{
    text = withoutLead(text);
    if (text.empty())
        return false;
    const std::string terminated(text);
    char* end = nullptr;
    const Real value = convert(terminated.c_str(), &end);
    if (end != terminated.c_str() + terminated.size())
        return false;
    target = value;
    return true;
}

} // namespace

std::string FormatInteger(long long value) { return std::to_string(value); }

std::string FormatReal(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.20g", value);
    return text;
}

bool ParseNumber(std::string_view text, int& target)
{
    return parseInteger(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), target);
}

bool ParseNumber(std::string_view text, unsigned int& target)
{
    return parseInteger(text, std::numeric_limits<int>::min(), std::numeric_limits<unsigned int>::max(), target);
}

bool ParseNumber(std::string_view text, long& target)
{
    return parseInteger(text, std::numeric_limits<long>::min(), std::numeric_limits<long>::max(), target);
}

bool ParseNumber(std::string_view text, unsigned long& target)
{
    return parseInteger(text, std::numeric_limits<long>::min(), std::numeric_limits<unsigned long>::max(), target);
}

bool ParseNumber(std::string_view text, float& target) { return parseReal(text, target, std::strtof); }

bool ParseNumber(std::string_view text, double& target) { return parseReal(text, target, std::strtod); }

} // namespace sl
