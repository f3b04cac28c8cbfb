#pragma once
// Received posting texts as the chat output shows them. Senders write a posting in its
// XML-conform form (line feeds as "&#xA;"); the display reads that form back, escapes the text
// for rich text, so that no markup a peer sends comes through, and only then puts in the
// emoticon pictures and the line breaks. The output shows at most cShownCharacters of a
// posting; the posting itself stays whole for the copy button and the session log.

#include <QString>

#include <string>

namespace application::dm {
class Posting;
}

namespace chat_display {

// The posting's text as the output shows it, before messageHtml: with the controls that turn
// the direction of the text after them visible, and in a log line every part a peer gave (a
// name, a file name) set apart, so that the German sentence reads left to right whatever
// script or controls those hold (tools/PeerTexts.h). The posting keeps its text.
std::string shownText(const application::dm::Posting& posting);

// Beyond this many characters a posting is shown cut, ending with "…": the window waits while a
// posting is laid out, and a text longer than this is not read in the chat anyway.
constexpr int cShownCharacters = 20000;

// The posting text as rich text: cut to cShownCharacters, a zero-width space wherever a run
// without a line-break opportunity grows long, escaped, emoticons as pictures when asked, line
// breaks as "<br/>".
QString messageHtml(const std::string& postingText, bool withEmoticons);

} // namespace chat_display
