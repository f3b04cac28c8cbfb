#pragma once
// Free (name, value) pairs that a starter attaches to a process, in the starter's order.
// Records write them as one array of pairs of two strings.

#include <string>
#include <utility>
#include <vector>

namespace application::dm {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

} // namespace application::dm
