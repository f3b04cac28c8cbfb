#pragma once
// Bytes a peer sent, fit for one log line: printable ASCII stays, a backslash is doubled,
// CR, LF and tab become a backslash with r, n or t, every other byte (controls, and every
// byte of a multi-byte character, well-formed or not) a backslash, "x" and two hex digits.
// A peer can neither start a line of its own nor send terminal controls or invalid text.

#include <string>
#include <string_view>

namespace hx {

std::string printableText(std::string_view bytes);

// A text of the process's own, such as a command-line word, fit for one log line in the same
// form, except that its other characters stay as they are: only the control characters (C0,
// DEL and the two bytes of a C1 control) and the backslash are escaped, so that a name with
// letters beyond ASCII stays readable.
std::string printableLine(std::string_view text);

} // namespace hx
