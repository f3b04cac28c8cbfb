#pragma once
// What is left of a session-log index whose rewrite was cut short (by a power loss while an
// older version rewrote it in place, or a disk that lost its last pages): the root's start tag
// and whole entry lines, then part of an entry, zeros or the rest of the old closing tag. The
// whole entries are all that held the way to earlier sessions' logs, so they are kept.

#include <optional>
#include <string>

namespace application::dm {

// The text up to its last whole entry line, with the root closed again after it, when the text
// begins with the root's start tag on a line of its own and every line kept is one element
// named entryName closed on that line; none otherwise.
std::optional<std::string> wholeEntriesOfCutIndex(const std::string& text, const std::string& rootName,
                                                  const std::string& entryName);

} // namespace application::dm
