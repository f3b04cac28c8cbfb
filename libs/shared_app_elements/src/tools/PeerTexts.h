#pragma once
// A peer's text (a name, a file name, a tool's name, a posting) as the person sees it, alone or
// within one of the product's sentences. Unicode's controls that turn the direction of the
// text after them (embeddings, overrides, isolates) could make "rechnung", U+202E, "fdp.exe"
// look like a PDF file, or turn the product's sentence around: they show as "[U+202E]" and the
// like. The marks U+200E, U+200F and U+061C stay, as they turn nothing around them. Only the
// shown text changes; what was received is kept as it came.
#include <QString>

namespace tools {

QString withDirectionControlsVisible(const QString& text);

// The text with its controls visible, set apart as an isolate: Arabic or Hebrew in it keeps its
// own direction and leaves the words around it where they were.
QString peerPartOfSentence(const QString& text);

// A sentence of the product's, which reads left to right: Qt takes a paragraph's direction from
// its first letter, also when that is inside an isolate, so the sentence begins with a
// left-to-right mark.
QString leftToRightSentence(const QString& sentence);

} // namespace tools
