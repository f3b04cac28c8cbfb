#pragma once
// Snippets of Qt's rich-text subset for labels: line breaks, coloured, bold and italic text, a
// line with a left and a right column, links whose targets are command words of the label's
// owner, and placeholders such as "$1" in label texts. The texts are wrapped as they are: a
// caller that shows outside text escapes it first. A snippet is never cut, however long.
#include <QString>

#include <string>

class QLabel;

namespace tools {

// Every line feed becomes "<br/>".
std::string html(const std::string& text);
// The text in the colour 0xRRGGBB ("<font color=#ff0000>Fehler</font>"); bits above 23 are ignored.
std::string color(unsigned int rgb, const std::string& text);
QString color(unsigned int rgb, const QString& text);
std::string bold(const std::string& text);
std::string italic(const std::string& text);
// A full-width table row: the left text aligned left, the right text aligned right.
std::string alignLeftAndRight(const std::string& left, const std::string& right);
QString alignLeftAndRight(const QString& left, const QString& right);
// An anchor to the target in the given colour ("#ffaa00").
QString link(const QString& target, const QString& text, const QString& colour);

// Replaces every occurrence of the placeholder, case-sensitively; both are UTF-8.
void replaceMacros(QString* text, const char* placeholder, const char* value);
// The same on the label's text; on the Qt main thread only.
void replaceMacros(QLabel* label, const char* placeholder, const char* value);

} // namespace tools
