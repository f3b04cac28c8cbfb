#pragma once
// Bytes a peer sent, fit for one log line: printable ASCII stays, a backslash is doubled,
// CR, LF and tab become a backslash with r, n or t, every other byte (controls, and every
// byte of a multi-byte character, well-formed or not) a backslash, "x" and two hex digits.
// A peer can neither start a line of its own nor send terminal controls or invalid text.

#include <string>
#include <string_view>

namespace hx {

std::string printableText(std::string_view bytes);

} // namespace hx
