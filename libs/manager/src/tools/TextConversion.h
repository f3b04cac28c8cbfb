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

// The value-initialised T (0 for a number) when the text does not begin with a readable value.
template <class T> T fromString(const std::string& text)
{
    T value{};
    std::istringstream in(text);
    in >> value;
    return value;
}

} // namespace hx
