#pragma once
// Wildcard matching: "*" matches any run of characters (also none), "?" exactly one; every
// other character must be equal, case-sensitive. Texts count up to their first zero byte.

#include <set>
#include <string>

namespace hx::basic_service {

bool EqualsWildcard(const std::string& text, const std::string& pattern);
// True when the text matches one of the patterns (tried in set order).
bool EqualsWildcard(const std::string& text, const std::set<std::string>& patterns);

} // namespace hx::basic_service
