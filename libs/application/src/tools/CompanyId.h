#pragma once
// Normalises what a user or an installer gives as a company ID ("F 123 456 789", "123456789").
// Pure function.
#include <string>

namespace tools {

// Removes every blank in place; a leading "F"/"f" is dropped and makes the entry a company
// ID whatever follows. Otherwise an ID has 9 or 10 characters, the first a digit.
bool extractRawCompanyID(std::string* entry);

} // namespace tools
