#include "tools/AsciiCase.h"

#include <algorithm>

namespace hx::tools {

std::string asciiLower(std::string text)
{
    for (char& c : text)
        c = asciiLower(c);
    return text;
}

std::string asciiUpper(std::string text)
{
    for (char& c : text)
        c = asciiUpper(c);
    return text;
}

bool equalsAsciiNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

} // namespace hx::tools
