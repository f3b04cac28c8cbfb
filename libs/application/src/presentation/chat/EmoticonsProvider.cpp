/*
 * Translates between the text codes of the emoticons and the inline pictures shown for them, with
 * one constant table behind every lookup. Callers either ask for a single entry by index or by
 * exact text, or have a whole message rewritten in place. Both directions of rewriting build the
 * picture element through decorate(), so what toImage writes is exactly what toText searches for.
 * The std::string versions convert to QString, run the QString version and convert back.
 */
#include "presentation/chat/EmoticonsProvider.h"

#include <QDir>

// At global scope, as Q_INIT_RESOURCE must be, and before the first picture's path is handed
// out: in a static library nothing refers to the pictures' own initialiser, so the linker
// leaves it out of the program.
static void registerEmoticonPictures()
{
    // A function-local static runs its initialiser on the first call alone, so asking for a path
    // again costs no second registration.
    static const bool registered = [] {
        Q_INIT_RESOURCE(emoticons);
        return true;
    }();
    (void)registered;
}

namespace {

// Column and row count from 1. An entry's index is (column - 1) * 3 + (row - 1), so column 5, row
// 3 is index 14, the last one.
struct Emoticon {
    int column;
    int row;
    const char* imageFile;
    const char* code;
    const char* text;
};

// Ordered column by column: the picker's grid is filled from this order, and toImage's
// precedence between overlapping codes follows it.
const Emoticon cEmoticons[EmoticonsProvider::cCount] = {
    {1, 1, "emoticon_joy.png", ":-D", "LOL"},
    {1, 2, "emoticon_need_help.png", "(support)", "Hier kommt die Feuerwehr"},
    {1, 3, "emoticon_grin.png", ":-)", "sehr lustig"},
    {2, 1, "emoticon_yes.png", "(Y)", "japp"},
    {2, 2, "emoticon_coffee.png", "(coffee)", "need a coffee"},
    {2, 3, "emoticon_clap.png", "(clap)", "Bravo"},
    {3, 1, "emoticon_no.png", "(N)", "nein"},
    {3, 2, "emoticon_break.png", "(pause)", "nead a kitkat"},
    {3, 3, "emoticon_presentation.png", "(p)", "zeig her"},
    {4, 1, "emoticon_support.png", "(help)", "Ich könnte Hilfe gebrauchen"},
    {4, 2, "emoticon_phone.png", "(phone)", "need a call"},
    {4, 3, "emoticon_clock.png", "(clock)", "we'll have a date"},
    {5, 1, "emoticon_sad.png", ":-(", "i'm gonna cry"},
    {5, 2, "emoticon_surpise.png", ":-O", "damit habe ich nicht gerechnet"},
    {5, 3, "emoticon_unsure.png", ":-|", "ich weiss nicht"},
};

bool inEmoticonTable(int index) { return index >= 0 && index < EmoticonsProvider::cCount; }

// The parameter's type picks the QString overload when toImage or toText is passed by name, so the
// std::string overloads do not call themselves. Bytes that are not valid UTF-8 come back as
// replacement characters.
void convertUtf8(std::string& text, void (*convert)(QString&))
{
    QString converted = QString::fromStdString(text);
    convert(converted);
    text = converted.toStdString();
}

} // namespace

bool EmoticonsProvider::getEmoInfo(int index, int& row, int& column, QString& imagePath, QString& code, QString& text)
{
    if (!inEmoticonTable(index))
        return false;
    // Index 3, for instance, yields row 1, column 2 and the code "(Y)".
    const Emoticon& entry = cEmoticons[index];
    row = entry.row;
    column = entry.column;
    imagePath = decoratePlain(entry.imageFile);
    code = QString::fromLatin1(entry.code);
    // Read as UTF-8 because a text may hold an umlaut, as "Ich könnte" does; the codes are pure
    // ASCII.
    text = QString::fromUtf8(entry.text);
    return true;
}

QString EmoticonsProvider::decoratePlain(const char* fileName)
{
    registerEmoticonPictures();
    return QStringLiteral(":/emoticon/%1").arg(QString::fromUtf8(fileName));
}

QString EmoticonsProvider::decorate(const char* fileName)
{
    registerEmoticonPictures();
    return QStringLiteral("<img src=\":/emoticon/%1\"/>").arg(QString::fromUtf8(fileName));
}

QString EmoticonsProvider::shortcutName(int index)
{
    return inEmoticonTable(index) ? QString::fromLatin1(cEmoticons[index].code) : QString();
}

QString EmoticonsProvider::imageName(int index)
{
    return inEmoticonTable(index) ? decorate(cEmoticons[index].imageFile) : QString();
}

QString EmoticonsProvider::shortcutName(const QString& text)
{
    // Compared byte for byte: "(Y)" is found, "(y)" or "(Y) " with a trailing blank is not.
    const QByteArray utf8 = text.toUtf8();
    for (const Emoticon& entry : cEmoticons)
        if (utf8 == entry.code)
            return QString::fromLatin1(entry.code);
    return QString();
}

QString EmoticonsProvider::imageName(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const Emoticon& entry : cEmoticons)
        if (utf8 == entry.imageFile)
            return QString::fromUtf8(entry.imageFile);
    return QString();
}

// The inserted elements hold neither "(" nor "-", so no later code can match inside them.
void EmoticonsProvider::toImage(QString& text)
{
    // In ":-(Y)" the codes ":-(" and "(Y)" share the bracket. "(Y)" stands earlier in the table,
    // so the result is ":-" followed by the yes picture.
    for (const Emoticon& entry : cEmoticons)
        text.replace(QLatin1String(entry.code), decorate(entry.imageFile));
}

void EmoticonsProvider::toImage(std::string& text)
{
    convertUtf8(text, &EmoticonsProvider::toImage);
}

void EmoticonsProvider::toText(QString& text)
{
    for (const Emoticon& entry : cEmoticons)
        text.replace(decorate(entry.imageFile), QLatin1String(entry.code));
}

void EmoticonsProvider::toText(std::string& text)
{
    convertUtf8(text, &EmoticonsProvider::toText);
}
