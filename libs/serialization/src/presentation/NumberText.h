#pragma once
// Numbers as message texts. Parsing is strict: the whole text must be one decimal number
// (blanks and a "+" may lead) that fits the target; an unsigned target also takes the
// negative number with the same bits, the form in which messages carry unsigned values.

#include <string>
#include <string_view>

namespace sl {

std::string FormatInteger(long long value);
// "%.20g"; a float is widened first.
std::string FormatReal(double value);

// False, and the target unchanged, for a text of the wrong form or range.
bool ParseNumber(std::string_view text, int& target);
bool ParseNumber(std::string_view text, unsigned int& target);
bool ParseNumber(std::string_view text, long& target);
bool ParseNumber(std::string_view text, unsigned long& target);
bool ParseNumber(std::string_view text, float& target);
bool ParseNumber(std::string_view text, double& target);

} // namespace sl
