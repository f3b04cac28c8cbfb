#include "presentation/NumberText.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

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

// Texts in the C locale's form; the slow path keeps what the C library also reads (hex
// forms, values beyond the type's range, which become infinities or subnormals) without
// depending on the process locale, which a Qt process takes from its environment.
template <class Real, class Convert> bool parseRealSlowly(std::string_view text, Real& target, Convert convert)
{
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const std::string terminated(text);
    char* end = nullptr;
    const Real value = convert(terminated.c_str(), &end, cLocale);
    if (end != terminated.c_str() + terminated.size())
        return false;
    target = value;
    return true;
}

template <class Real, class Convert> bool parseReal(std::string_view text, Real& target, Convert convert)
{
    text = withoutLead(text);
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    Real value = 0;
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc() && last == end) {
        target = value;
        return true;
    }
    return parseRealSlowly(text, target, convert);
}

} // namespace

std::string FormatInteger(long long value) { return std::to_string(value); }

std::string FormatReal(double value)
{
    // The "%.20g" form in the C locale, whatever locale the process runs in.
    char text[40];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 20);
    return error == std::errc() ? std::string(text, end) : std::string("nan");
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

bool ParseNumber(std::string_view text, float& target) { return parseReal(text, target, strtof_l); }

bool ParseNumber(std::string_view text, double& target) { return parseReal(text, target, strtod_l); }

} // namespace sl
