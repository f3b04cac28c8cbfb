#include "tools/Wildcard.h"

namespace hx::basic_service {

bool EqualsWildcard(const std::string& text, const std::string& pattern)
{
    const char* t = text.c_str();
    const char* p = pattern.c_str();
    const char* afterStar = nullptr; // pattern position behind the last "*"
    const char* restart = nullptr;   // text position that "*" last took up
    while (*t) {
        if (*p == '*') {
            afterStar = ++p;
            restart = t;
            if (!*p)
                return true;
        } else if (*p == '?' || (*p && *p == *t)) {
            ++p;
            ++t;
        } else if (afterStar) {
            p = afterStar;
            t = ++restart;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == '\0';
}

bool EqualsWildcard(const std::string& text, const std::set<std::string>& patterns)
{
    for (const std::string& pattern : patterns)
        if (EqualsWildcard(text, pattern))
            return true;
    return false;
}

} // namespace hx::basic_service
