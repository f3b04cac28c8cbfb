/*
 * Two stages turn a posting into what the chat output displays. shownText yields text still in
 * XML-conform form, with log lines built from their tokens and other postings taken whole;
 * messageHtml reads that form back and makes rich text of it. The helpers between them work on
 * QString, so utf8 and fromUtf8 convert at the borders. No state is kept between calls.
 */
#include "presentation/chat/ChatDisplayText.h"

#include "domainmodel/chat/Posting.h"
#include "presentation/chat/EmoticonsProvider.h"
#include "presentation/UI/UnbrokenRuns.h"
#include "tools/Escaping.h"
#include "tools/PeerTexts.h"

#include <QTextBoundaryFinder>

namespace chat_display {

namespace {

const QChar cZeroWidthSpace(0x200B);
const QChar cEllipsis(0x2026);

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
    // Adding one to the index, rather than subtracting one from the unsigned size, keeps an empty
    // list from wrapping around.
    for (size_t index = 0; index + 1 < tokens.size(); ++index)
        tokens[index] = utf8(tools::peerPartOfSentence(fromUtf8(tokens[index])));
    return tokens;
}

// Cut before a character, never inside a surrogate pair.
QString cutToShownLength(const QString& plain)
{
    if (plain.size() <= cShownCharacters)
        return plain;
    // If the unit at 20000 is a low surrogate, its high half stands at 19999, so the cut moves
    // there and drops the pair.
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
    // A space needs at least cLongestUnbrokenRun units before it, so this room suffices.
    broken.reserve(text.size() + text.size() / text_runs::cLongestUnbrokenRun);
    int run = 0;
    for (int position = 0; position < text.size(); ++position) {
        lineBreaks.setPosition(position);
        characters.setPosition(position);
        if (lineBreaks.isAtBoundary()) {
            // Position 0 is a boundary too, hence no space leads the text.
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
    if (posting.postType == application::dm::LOG)
        return utf8(tools::leftToRightSentence(fromUtf8(application::dm::logLineText(isolatedTokens(posting.tokens)))));
    return utf8(tools::withDirectionControlsVisible(fromUtf8(posting.postingText())));
}

QString messageHtml(const std::string& postingText, bool withEmoticons)
{
    std::string plain;
    std::makeStringFromXMLConformToNormal(plain, postingText);
    const QString text = fromUtf8(plain);
    // Cutting and breaking come before escaping, which would turn "&" into five characters that
    // could be counted or split. Pictures and "<br/>" come after it, or their markup would show as
    // text.
    QString shown = withBreakOpportunities(cutToShownLength(text)).toHtmlEscaped();
    if (withEmoticons)
        EmoticonsProvider::toImage(shown);
    shown.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return shown;
}

} // namespace chat_display
