#include "presentation/chat/ChatDisplayText.h"

#include "domainmodel/chat/Posting.h"
#include "presentation/chat/EmoticonsProvider.h"
#include "presentation/UI/UnbrokenRuns.h"
#include "tools/Escaping.h"

#include <QTextBoundaryFinder>

namespace chat_display {

namespace {

const QChar cZeroWidthSpace(0x200B);
const QChar cEllipsis(0x2026);
const QChar cFirstStrongIsolate(0x2068);
const QChar cPopDirectionalIsolate(0x2069);
const QChar cLeftToRightMark(0x200E);

// The marks (U+200E, U+200F, U+061C) stay: they turn nothing around them.
bool turnsDirection(QChar character)
{
    const ushort code = character.unicode();
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

QString withDirectionControlsVisible(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar character : text) {
        if (turnsDirection(character))
            shown += QStringLiteral("[U+") + QString::number(character.unicode(), 16).toUpper() + QLatin1Char(']');
        else
            shown += character;
    }
    return shown;
}

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The last token is the event's number and stays as it is.
std::vector<std::string> isolatedTokens(std::vector<std::string> tokens)
{
    for (size_t index = 0; index + 1 < tokens.size(); ++index)
        tokens[index] = utf8(cFirstStrongIsolate + withDirectionControlsVisible(fromUtf8(tokens[index])) +
                             cPopDirectionalIsolate);
    return tokens;
}

// Cut before a character, never inside a surrogate pair.
QString cutToShownLength(const QString& plain)
{
    if (plain.size() <= cShownCharacters)
        return plain;
    int end = cShownCharacters;
    if (plain.at(end).isLowSurrogate())
        --end;
    return plain.left(end) + cEllipsis;
}

// The breaks go between whole characters, so that no accent or emoji sequence falls apart.
QString withBreakOpportunities(const QString& text)
{
    QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, text);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    QString broken;
    broken.reserve(text.size() + text.size() / text_runs::cLongestUnbrokenRun);
    int run = 0;
    for (int position = 0; position < text.size(); ++position) {
        lineBreaks.setPosition(position);
        characters.setPosition(position);
        if (lineBreaks.isAtBoundary()) {
            run = 0;
        } else if (run >= text_runs::cLongestUnbrokenRun && characters.isAtBoundary()) {
            broken += cZeroWidthSpace;
            run = 0;
        }
        broken += text.at(position);
        ++run;
    }
    return broken;
}

} // namespace

std::string shownText(const application::dm::Posting& posting)
{
    // The text browser takes a paragraph's direction from its first letter, isolates or not:
    // the mark makes it that of the German sentence.
    if (posting.postType == application::dm::LOG)
        return utf8(cLeftToRightMark) + application::dm::logLineText(isolatedTokens(posting.tokens));
    return utf8(withDirectionControlsVisible(fromUtf8(posting.postingText())));
}

QString messageHtml(const std::string& postingText, bool withEmoticons)
{
    std::string plain;
    std::makeStringFromXMLConformToNormal(plain, postingText);
    const QString text = fromUtf8(plain);
    QString shown = withBreakOpportunities(cutToShownLength(text)).toHtmlEscaped();
    if (withEmoticons)
        EmoticonsProvider::toImage(shown);
    shown.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return shown;
}

} // namespace chat_display
