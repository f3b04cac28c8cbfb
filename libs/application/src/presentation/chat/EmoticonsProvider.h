#pragma once
// The fifteen emoticons of the chat: a fixed table of grid place, picture and text code.
// Postings carry emoticons as their codes; the chat views show them as inline pictures of the
// resource folder ":/emoticon/". Codes are case-sensitive and match anywhere, also inside
// words. Only the exact picture element that decorate() writes turns back into a code.

#include <QString>

#include <string>

class EmoticonsProvider {
public:
    static constexpr int cCount = 15;

    // False for an index outside the table, the outputs then untouched.
    static bool getEmoInfo(int index, int& row, int& column, QString& imagePath, QString& code, QString& text);
    // ":/emoticon/<file>"
    static QString decoratePlain(const char* fileName);
    // <img src=":/emoticon/<file>"/>
    static QString decorate(const char* fileName);
    // The code, or the picture element, of the entry; a null string outside the table.
    static QString shortcutName(int index);
    static QString imageName(int index);
    // The code, or the picture's file name, that equals the text exactly; null when none does.
    static QString shortcutName(const QString& text);
    static QString imageName(const QString& text);
    // Codes to picture elements, entry by entry in table order, so an earlier code wins where
    // two overlap.
    static void toImage(QString& text);
    static void toImage(std::string& text);
    // Picture elements of the exact form back to codes.
    static void toText(QString& text);
    static void toText(std::string& text);
};
