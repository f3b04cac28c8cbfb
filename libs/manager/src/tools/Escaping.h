#pragma once
// Escaping for XML attribute and element texts and for HTML snippets, and the way back.
// XML: & ' " < > and the line feed become entities, and so do the single Latin-1 bytes
// 0xB2 and 0xB3 ("&sup2;", "&sup3;"); bytes that belong to a well-formed UTF-8 character
// are left alone. HTML: the same five characters (' as "&#39;"), the line feed as "<br/>".
// Unescaping reads each entity once, so escaping and unescaping give back any text.

#include <cstddef>
#include <string>
#include <string_view>

namespace std {

// out becomes the escaped text, read up to its first zero byte.
void makeStringXMLConform(string& out, const string& text);
// The text is read up to its first zero byte, and at most length bytes.
void makeStringXMLConform(string& out, const char* text, size_t length);
void makeStringHTMLConform(string& out, const string& text);
void makeStringHTMLConform(string& out, const char* text, size_t length);

void makeStringFromXMLConformToNormal(string& out, const string& text);
void makeStringFromHTMLConformToNormal(string& out, const string& text);

} // namespace std

namespace hx::tools {

// The text with every byte that XML 1.0 cannot carry as it is replaced by U+FFFD: the control
// bytes but tab, line feed and carriage return, 0x7F, and each byte that does not belong to a
// well-formed UTF-8 character. Strict readers refuse a whole file over one such byte.
std::string withXmlCharactersOnly(std::string_view text);

} // namespace hx::tools
