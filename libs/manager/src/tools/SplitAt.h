#pragma once
// A text's parts between one separator, empty parts kept: a list of folders ("a::b" names an
// empty entry in the middle), of bus addresses or of platforms reads as its reader does.

#include <string>
#include <vector>

namespace hx::tools {

inline std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    for (std::size_t begin = 0;;) {
        const std::size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}

} // namespace hx::tools
