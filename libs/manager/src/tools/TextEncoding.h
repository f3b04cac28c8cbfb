#pragma once
// Text conversions that know about multi-byte characters, and the MD5 digest of a text.

#include <string>

namespace hx {

// The local 8-bit encoding to UTF-8 and back; input and output end at their first zero byte.
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

namespace basic_service {

// MD5 of the UTF-8 text trimmed of white space, lower-cased and in Latin-1, as 32
// lower-case hexadecimal digits (the key of avatar pictures by e-mail address).
std::string getMD5HashAsHex(const std::string& text);

} // namespace basic_service
} // namespace hx
