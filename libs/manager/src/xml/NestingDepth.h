#pragma once
// A pre-pass over a zero-terminated XML text that follows the parser's own grammar and
// tells whether its elements nest no deeper than a limit. The parser descends once per
// element level, so this bounds its stack use before it runs.

#include <cstddef>

namespace xml {

// True when no element opens deeper than maxDepth before the text ends or stops being
// XML the parser accepts (the parser then fails there itself). `length` is the text's
// length up to its terminating zero.
bool nestingWithin(const char* text, std::size_t length, int maxDepth);

} // namespace xml
