#pragma once
// Whether bytes are well-formed UTF-8 (RFC 3629): no stray or missing continuation bytes, no
// overlong forms, no surrogates (U+D800 to U+DFFF) and nothing above U+10FFFF. Texts read
// from a peer are checked with it before they can reach Qt strings, logs or writers.

#include <cstddef>
#include <string>
#include <string_view>

namespace sl {

bool isWellFormedUtf8(const char* text, std::size_t length);
// The text with each maximal ill-formed part (a stray byte, or a lead byte with the followers
// that fit it so far) replaced by U+FFFD, as Unicode recommends; well-formed text unchanged.
std::string withReplacementCharacters(std::string_view text);

} // namespace sl
