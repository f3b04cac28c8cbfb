#include "presentation/NumberText.h"

#include "tools/NumericLocale.h"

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
    // Digits and "-" sort above every character stripped here.
    if (!text.empty() && text.front() > '+')
        return text;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+' && text.size() > 1 && text[1] != '-')
        text.remove_prefix(1);
    return text;
}

// Up to 18 decimal digits and nothing else, which cannot overflow 64 bits: the usual form of
// a message number, read without a library call.
bool shortDigits(std::string_view digits, uint64_t& value)
{
    if (digits.empty() || digits.size() > 18)
        return false;
    uint64_t sum = 0;
    for (const char c : digits) {
        const auto digit = static_cast<unsigned char>(c - '0');
        if (digit > 9)
            return false;
        sum = sum * 10 + digit;
    }
    value = sum;
    return true;
}

// The two's-complement bits of a whole-text decimal number within [min, max].
bool parseBits(std::string_view text, int64_t min, uint64_t max, uint64_t& bits)
{
    text = withoutLead(text);
    const bool negative = !text.empty() && text.front() == '-';
    uint64_t magnitude = 0;
    if (shortDigits(negative ? text.substr(1) : text, magnitude)) {
        if (negative ? -static_cast<int64_t>(magnitude) < min : magnitude > max)
            return false;
        bits = negative ? static_cast<uint64_t>(-static_cast<int64_t>(magnitude)) : magnitude;
        return true;
    }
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
    const std::string terminated(text);
    char* end = nullptr;
    const Real value = convert(terminated.c_str(), &end, hx::tools::cNumericLocale());
    if (end != terminated.c_str() + terminated.size())
        return false;
    target = value;
    return true;
}

// Exact powers of ten in float and in double alike, up to the float limit below.
constexpr float kFloatPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr double kDoublePowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

template <class Real> struct ExactLimits;
template <> struct ExactLimits<float> {
    static constexpr uint64_t kMantissa = uint64_t(1) << 24;
    static constexpr std::size_t kDecimals = 10;
    static float power(std::size_t n) { return kFloatPowersOfTen[n]; }
};
template <> struct ExactLimits<double> {
    static constexpr uint64_t kMantissa = uint64_t(1) << 53;
    static constexpr std::size_t kDecimals = 22;
    static double power(std::size_t n) { return kDoublePowersOfTen[n]; }
};

// A plain decimal ("-12.375") whose digits and power of ten are both exact in Real: one
// division, rounded once, gives the nearest value, as the full conversion would.
template <class Real> bool parseExactDecimal(std::string_view text, Real& target)
{
    using Limits = ExactLimits<Real>;
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // One pass: digits, at most one point between digits, no more than 18 digits in all.
    uint64_t mantissa = 0;
    std::size_t digits = 0;
    std::size_t point = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto digit = static_cast<unsigned char>(text[i] - '0');
        if (digit <= 9) {
            mantissa = mantissa * 10 + digit;
            ++digits;
        } else if (text[i] == '.' && point == std::string_view::npos && digits > 0) {
            point = i;
        } else {
            return false;
        }
    }
    const std::size_t decimals = point == std::string_view::npos ? 0 : text.size() - point - 1;
    if (digits == 0 || digits > 18 || (point != std::string_view::npos && decimals == 0) ||
        decimals > Limits::kDecimals || mantissa > Limits::kMantissa)
        return false;
    const Real value = static_cast<Real>(mantissa) / Limits::power(decimals);
    target = negative ? -value : value;
    return true;
}

template <class Real, class Convert> bool parseReal(std::string_view text, Real& target, Convert convert)
{
    text = withoutLead(text);
    if (text.empty())
        return false;
    if (parseExactDecimal(text, target))
        return true;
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
