#pragma once
// The lengths of runs of bytes that a scanner of large texts passes without looking at each
// byte: sixteen bytes are tested at once. Any thread; no state.

#include <cstddef>
#include <string_view>

namespace hx::tools {

// The length of the run of ASCII bytes (below 0x80) at the start of the text.
std::size_t asciiRunLength(std::string_view text);
// The length of the run at the start of the text that a JSON string holds as it is: no
// quote, backslash or control byte (below 0x20).
std::size_t jsonPlainRunLength(std::string_view text);

} // namespace hx::tools
