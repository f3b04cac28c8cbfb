#pragma once
// The generic text form of a value: what its stream operators write and read. A named
// enumeration writes and reads its name, a number its decimal digits.

#include <optional>
#include <sstream>
#include <string>

namespace hx {

template <class T> std::string toString(const T& value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The value the text begins with (leading blanks skipped; a named value is one word, ending at the
// next blank), read by the value's operator>> in decimal base; none when the read fails.
template <class T> std::optional<T> readValue(const std::string& text)
{
    std::istringstream in(text);
    T value{};
    if (in >> std::dec >> value)
        return value;
    return std::nullopt;
}

// Two fallbacks, because a record tells "nothing stored" (an empty text) apart from "stored but
// unreadable": emptyFallback for an empty text, failedFallback for a text that does not begin
// with a readable value.
template <class T> T fromString(const std::string& text, const T& failedFallback, const T& emptyFallback)
{
    if (text.empty())
        return emptyFallback;
    return readValue<T>(text).value_or(failedFallback);
}

// The value-initialised T (0 for a number) when the text does not begin with a readable value.
template <class T> T fromString(const std::string& text)
{
    return readValue<T>(text).value_or(T{});
}

} // namespace hx
