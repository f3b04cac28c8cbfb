#pragma once
// Case mapping and case-blind comparison of the ASCII letters only. Protocol texts (header
// names, schemes, encodings), file endings and resource names are ASCII words; the C library's
// tolower, toupper and strcasecmp follow the process's locale instead, which a Qt process takes
// from the person's environment: under a Turkish one 'I' does not become 'i', and under a
// Latin-1 one the bytes of a UTF-8 character are changed one by one. Bytes outside A-Z and a-z
// are kept as they are here.

#include <string>
#include <string_view>

namespace hx::tools {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string asciiLower(std::string text);
std::string asciiUpper(std::string text);

// Whether the texts are the same but for the case of ASCII letters.
bool equalsAsciiNoCase(std::string_view a, std::string_view b);

} // namespace hx::tools
