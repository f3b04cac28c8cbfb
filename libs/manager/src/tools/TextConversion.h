#pragma once
// The generic text form of a value: what its stream operators write and read. A named
// enumeration writes and reads its name, a number its decimal digits.

#include <sstream>
#include <string>

namespace hx {

template <class T> std::string toString(const T& value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// Two fallbacks, because a record tells "nothing stored" (an empty text) apart from "stored but
// unreadable": emptyFallback for an empty text; otherwise what operator>> reads from the text in
// decimal base, or failedFallback when that read sets failbit or badbit.
template <class T> T fromString(const std::string& text, const T& failedFallback, const T& emptyFallback)
{
    if (text.empty())
        return emptyFallback;
    std::istringstream in(text);
    T value = failedFallback;
    in >> std::dec >> value;
    return in.fail() ? failedFallback : value;
}

// The value-initialised T (0 for a number) when the text does not begin with a readable value.
template <class T> T fromString(const std::string& text)
{
    return fromString<T>(text, T{}, T{});
}

} // namespace hx
