#pragma once
// Whether bytes are well-formed UTF-8 (RFC 3629): no stray or missing continuation bytes, no
// overlong forms, no surrogates (U+D800 to U+DFFF) and nothing above U+10FFFF. Texts read
// from a peer are checked with it before they can reach Qt strings, logs or writers.

#include <cstddef>

namespace sl {

bool isWellFormedUtf8(const char* text, std::size_t length);

} // namespace sl
