#pragma once
// What the two plain-text reports of a support case share: their labels, the line of one
// posting under a sender column, and the way to the system clipboard. Qt user-interface
// thread only, because of the clipboard.

#include <ostream>
#include <string>

namespace application::dm {

class Posting;

namespace clipboard_text {

// The width of the sender column, in bytes of the UTF-8 name.
constexpr int cSenderColumn = 40;

// The label translated in the context QObject (with the disambiguation, which may be null),
// as UTF-8, followed by ":".
std::string label(const char* text, const char* disambiguation = nullptr);
// The sender's name left-aligned in the sender column (a longer name written whole, so the
// text moves right), the text directly after it, then a line break.
void writePostingLine(std::ostream& out, const Posting& posting, const std::string& text);
// The UTF-8 text as the text of the system clipboard.
void copy(const std::string& text);

} // namespace clipboard_text
} // namespace application::dm
