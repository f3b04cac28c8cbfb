#pragma once
// A reversible scrambling of short texts handed to settings, child processes and peers, so
// that they do not show in plain form. An obfuscation, no protection: the seed travels in
// the scrambled text. Secrets belong in a store only their owner can read.
//
// Scrambled form: "~" and the Base64 text (no line breaks) of the text's bytes, each combined
// with a key byte from hx::sonic_rand seeded with the seed, followed by the seed as four
// little-endian bytes.

#include <cstdint>
#include <string>

namespace hx {

inline constexpr char cEncryptMarker[] = "~";

// Seeds with number + the hours since the epoch.
std::string encrypt(const std::string& text, int32_t number);
std::string encrypt(const std::string& text, uint32_t seed);
// The plain text of a scrambled one; any text that is not in the scrambled form (a plain
// password that begins with "~" among them) is answered unchanged.
std::string decrypt(const std::string& text);
// True when the text is in the scrambled form: the marker, well-formed Base64 (line breaks
// allowed) and at least the four seed bytes.
bool isDecrypted(const std::string& text);

} // namespace hx
