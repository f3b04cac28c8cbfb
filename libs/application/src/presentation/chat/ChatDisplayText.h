#pragma once
// Received posting texts as the chat output shows them. Senders write a posting in its
// XML-conform form (line feeds as "&#xA;"); the display reads that form back, escapes the text
// for rich text, so that no markup a peer sends comes through, and only then puts in the
// emoticon pictures and the line breaks.

#include <QString>

#include <string>

namespace chat_display {

// The posting text as rich text: escaped, emoticons as pictures when asked, line breaks as "<br/>".
QString messageHtml(const std::string& postingText, bool withEmoticons);

} // namespace chat_display
