#pragma once
// A quick bound for parsers of outside text that descend once per nesting level: a text with
// few opening marks cannot nest deeper than their count, so it needs no exact pre-scan. Any
// thread; no state.

#include <cstddef>
#include <string_view>

namespace hx::tools {

// True when the bytes equal to `first` or to `second` number at most `limit`.
bool atMostMarks(std::string_view text, char first, char second, std::size_t limit);

} // namespace hx::tools
