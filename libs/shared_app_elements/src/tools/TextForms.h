#pragma once
// Texts shortened to a limit, a readable date and a path form for Qt. Pure functions.
#include <QString>

#include <string>

namespace tools {

// A text of at most `limit` bytes (UTF-8) comes back unchanged. A longer one keeps its first
// limit − 2 bytes followed by "..". The cut never splits a character: it backs off to the
// character's start, so the result may be shorter. A limit below 2 keeps nothing but "..".
std::string shortenStringAndTrailWithDots(const std::string& text, unsigned int limit);
// A text of at most `limit` bytes comes back unchanged. A longer one becomes its first
// ⌊limit/2⌋ − 2 bytes, "..." and its last ⌊limit/2⌋ + 1 bytes: 22 bytes for the limit 20. Neither
// piece splits a character (each gives up the bytes of a character it would cut); a limit below 4
// keeps no head.
std::string shortenStringAndFillWithDots(const std::string& text, unsigned int limit);

// An ISO 8601 date and time in Qt's text form with English names ("Thu Dec 17 02:03:04 2026"),
// whatever the user's language; one given in UTC or with an offset keeps its clock time and ends
// with " GMT" and the offset ("GMT+0130"). Anything else gives an empty text.
QString readableDate(const std::string& isoDate);

// Backslashes become slashes, and the path ends with a slash.
void makePathQtConform(QString& path);

} // namespace tools
