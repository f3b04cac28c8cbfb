// Cutting texts: at one separator character, and into arguments the way a Unix shell does.
#pragma once

#include <string>
#include <vector>

namespace tx {

// Pieces as getline would read them: empty pieces between separators stay, a separator at the very
// end gives no empty last piece, an empty text gives none. Appends to parts and returns it.
std::vector<std::string>& split(const std::string& text, char separator, std::vector<std::string>& parts);
std::vector<std::string> split(const std::string& text, char separator);

// Blanks and tabs separate, single and double quotes group, backslash escapes (\n is a line feed).
// Throws boost::escaped_list_error on a bad escape.
std::vector<std::string> splitUnix(const std::string& commandLine);

namespace boosthack {

// An escaped-list tokenizer over the given characters whose empty tokens are dropped.
std::vector<std::string> split_unix(const std::string& text, const std::string& separators,
                                    const std::string& quoteChars, const std::string& escapeChars);

} // namespace boosthack

// A decimal int with an optional sign and nothing else; false when the text is not one.
bool parseDecimalInt(const std::string& text, int& number);

// A port as an address writes it: plain decimal digits (leading zeros allowed) of a value up to
// 65535 and nothing else, no sign, no blank; false when the text is not one.
bool parsePort(const std::string& text, int& port);

} // namespace tx
