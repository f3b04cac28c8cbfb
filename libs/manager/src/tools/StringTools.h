#pragma once
// The small text toolbox: trimming, splitting, quoting, counting and replacing. Every helper
// works on byte strings byte by byte.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace std {

// Without every leading and trailing c; a text made only of c becomes empty.
string str_trim(const string& text, char c);
// The one-character trim once per character of chars, in their order: a character goes
// only where it is outermost at its own turn ("ba-ab" trimmed of "ab" is "a-a").
string str_trim(const string& text, const string& chars);
// Without every leading and trailing character of chars, however they are mixed ("'a'\n"
// trimmed of "'\n" is "a").
string str_trim_all(const string& text, const string& chars);
// Splits at every character of delimiters, trims each piece of trimChars at both ends and
// replaces out by the pieces that are not empty.
void str_split(deque<string>& out, const string& text, const string& delimiters, const string& trimChars);
// The first word, or the first phrase in double quotes (without the quotes).
string find_first_string(const string& text);
// Trimmed of double quotes, then of single quotes.
string removeQuotationMarks(const string& text);
// The text in double quotes (its own outer quotes removed first); empty stays empty.
string addQuotationMarks(const string& text);

// Occurrences of c at positions from `from` on.
uint32_t find_all_of(const string& text, char c, size_t from = 0);
// Occurrences of c from `from` on, counting stops at limit.
uint32_t has_less_than(const string& text, char c, uint32_t limit, size_t from = 0);

// Overwrites every character from `from` on that occurs in the zero-terminated set chars.
void replace(string& text, const char* chars, char c, size_t from = 0);
// Replaces the keys of the map by their values, pass after pass, until a pass replaces nothing
// (text that a replacement produced is searched again). Empty keys are skipped. A map whose
// values recreate keys stops after a bounded number of replacements and bytes of work, and
// before the text outgrows a few megabytes, instead of running for ever.
string replace(const string& text, const map<string, string>& replacements, size_t from = 0);

} // namespace std

namespace hx::basic_service {

// Terminates a buffer of length bytes at its last byte; answers the room left for
// characters (length - 1). A length of 0 or less writes nothing and answers 0.
int set_final_char(char* buffer, int length);

} // namespace hx::basic_service
