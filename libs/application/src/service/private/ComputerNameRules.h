#pragma once
// The names of computer records: a root and an optional suffix. The root is the text before
// the first "#"; a suffix of "#" and up to five digits makes a root that another computer
// holds unique. The digits come from a generator seeded from this computer's MAC address, so
// every request on one computer draws the same sequence of suffixes. Plain functions.

#include "tools/SonicRand.h"

#include <string>

namespace application::service {

class ComputerNameRules {
public:
    // The text of name before its first "#"; the whole text when it has none.
    static std::string getRootOf(const std::string& name);
    // True when name begins with root; no "#" boundary is asked for ("PC" is a root of "PC2#5").
    static bool isRootOf(const std::string& root, const std::string& name);
    // The number of suffix digits of an attempt: none for 0, then one more digit every second
    // attempt, five from attempt 9 on.
    static int suffixDigits(int attempt);
    // The candidate of an attempt: the root, and for attempts past 0 "#" and its digits.
    static std::string suggestName(const std::string& name, int attempt, hx::sonic_rand& digits);
};

} // namespace application::service
