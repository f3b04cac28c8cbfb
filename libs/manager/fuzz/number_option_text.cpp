// The text of a number option as the command line hands it over: a text is taken exactly when
// it is one of the number forms ("-"? decimal digits, "$" or "0x" hexadecimal, "b'" binary,
// "o" octal) of a 32-bit value, and the value taken is the one its digits write.
#include "command_line/Arguments.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct Form {
    const char* prefix;
    int base;
    const char* digits;
};
constexpr Form cForms[] = {
    {"$", 16, "0123456789abcdefABCDEF"},
    {"0x", 16, "0123456789abcdefABCDEF"},
    {"0X", 16, "0123456789abcdefABCDEF"},
    {"b'", 2, "01"},
    {"B'", 2, "01"},
    {"o", 8, "01234567"},
    {"O", 8, "01234567"},
};

// The value the text writes in one of the forms, worked out apart from the option's reading.
std::optional<int64_t> expectedValue(const std::string& text)
{
    for (const Form& form : cForms) {
        const std::string prefix = form.prefix;
        if (text.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = text.substr(prefix.size());
        // A bare prefix stands for 0; strtoull gives its highest value for one too long.
        if (digits.find_first_not_of(form.digits) != std::string::npos)
            return std::nullopt;
        const uint64_t value = digits.empty() ? 0 : std::strtoull(digits.c_str(), nullptr, form.base);
        return value <= UINT32_MAX ? std::optional<int64_t>(value) : std::nullopt;
    }
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = text.substr(negative ? 1 : 0);
    if ((negative && digits.empty()) || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int64_t value = digits.empty() ? 0 : std::strtoll(digits.c_str(), nullptr, 10) * (negative ? -1 : 1);
    return value >= INT32_MIN && value <= INT32_MAX ? std::optional<int64_t>(value) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos)
        return 0;
    hx::cLArgInteger number;
    const bool taken = number.parseArgument(text.c_str(), 1);
    const std::optional<int64_t> expected = expectedValue(text);
    if (taken != expected.has_value() || (taken && number.getIntValue() != *expected))
        std::abort();
    return 0;
}
