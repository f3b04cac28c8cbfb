#pragma once
// The port numbers the helper programs accept on their command lines.

#include <cstdlib>
#include <string>

namespace helper_common {

// A decimal TCP port from 1 to 65535, digits only.
inline bool isPortNumber(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long port = std::strtol(text.c_str(), nullptr, 10);
    return port > 0 && port <= 65535;
}

} // namespace helper_common
