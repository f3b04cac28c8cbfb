#pragma once
// A pre-pass over a zero-terminated XML text that follows the parser's own grammar and
// tells whether its elements nest no deeper than a limit. The parser descends once per
// element level, so this bounds its stack use before it runs.

namespace xml {

// True when no element opens deeper than maxDepth before the text ends or stops being
// XML the parser accepts (the parser then fails there itself).
bool nestingWithin(const char* text, int maxDepth);

} // namespace xml
