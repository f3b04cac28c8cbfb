#pragma once
// What the user sees of company IDs and session numbers, and what he typed or pasted turned back
// into them. Pure functions.
#include <string>

namespace tools {

// Removes every blank in place; a leading "F"/"f" is dropped and makes the entry a company
// ID whatever follows. Otherwise an ID has 9 or 10 characters, the first a digit.
bool extractRawCompanyID(std::string* entry);

} // namespace tools
