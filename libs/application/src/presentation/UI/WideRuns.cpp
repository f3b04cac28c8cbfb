/*
 * Puts zero-width spaces into rich text where an unbreakable run outgrows a width. One pass strips
 * tags and decodes entities into plain `shown` text, noting for each character where it came from;
 * a second measures that text and copies the source, adding breaks at the noted places.
 */
#include "presentation/UI/WideRuns.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <QTextDocumentFragment>

#include <vector>

namespace text_runs {

namespace {

const QChar cZeroWidthSpace(0x200B);

// One shown character of the rich text: where it stands in the text, and whether a line break
// (a "<br/>" or the start of a paragraph) comes before it.
struct ShownUnit {
    int start;
    int end;
    bool afterLineTag;
};

bool isLineTag(const QString& tag)
{
    QString name;
    // Reading stops at the first non-letter, so "<br/>" gives "br", while "</p>" gives an empty
    // name and does not count.
    for (int index = 1; index < tag.size() && tag.at(index).isLetter(); ++index)
        name += tag.at(index).toLower();
    return name == QLatin1String("br") || name == QLatin1String("p") || name == QLatin1String("div");
}

// An entity ("&amp;", "&#8203;") counts as the one character it stands for.
QString entityText(const QString& entity)
{
    return QTextDocumentFragment::fromHtml(entity).toPlainText();
}

int entityEnd(const QString& text, int start)
{
    // For "&amp;" the semicolon is 4 behind the start, so the entity ends at start + 5. Without a
    // semicolon within 10 characters the "&" stands for itself.
    const int semicolon = text.indexOf(QLatin1Char(';'), start);
    return semicolon > start && semicolon - start <= 10 ? semicolon + 1 : start + 1;
}

} // namespace

QString withWideRunsBroken(const QString& richText, const QFontMetrics& metrics, int width)
{
    QString shown;
    std::vector<ShownUnit> units;
    bool lineTag = false;
    for (int position = 0; position < richText.size();) {
        const QChar character = richText.at(position);
        if (character == QLatin1Char('<')) {
            const int close = richText.indexOf(QLatin1Char('>'), position);
            // A "<" that is never closed takes the rest of the text as its tag.
            const int end = close < 0 ? richText.size() : close + 1;
            lineTag = lineTag || isLineTag(richText.mid(position, end - position));
            position = end;
            continue;
        }
        const int end = character == QLatin1Char('&') ? entityEnd(richText, position) : position + 1;
        const QString text = end - position > 1 ? entityText(richText.mid(position, end - position)) : QString(character);
        for (const QChar part : text) {
            shown += part;
            // One unit goes in per QChar of `shown`, so both share their indexes; all parts of one
            // entity point to its start.
            units.push_back({position, end, lineTag});
            lineTag = false;
        }
        position = end;
    }

    QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, shown);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, shown);
    QString broken;
    broken.reserve(richText.size() + 16);
    int copied = 0;
    int runWidth = 0;
    for (int index = 0; index < shown.size();) {
        characters.setPosition(index);
        const int next = characters.toNextBoundary() < 0 ? shown.size() : characters.position();
        lineBreaks.setPosition(index);
        const int advance = metrics.horizontalAdvance(shown.mid(index, next - index));
        if (units[index].afterLineTag || lineBreaks.isAtBoundary()) {
            runWidth = 0;
        } else if (runWidth + advance > width) {
            // With width 100 and characters 30 wide, three make 90 and the fourth would make 120:
            // the break goes before the fourth, whose 30 begin the new run.
            broken += richText.mid(copied, units[index].start - copied);
            broken += cZeroWidthSpace;
            copied = units[index].start;
            runWidth = 0;
        }
        runWidth += advance;
        index = next;
    }
    broken += richText.mid(copied);
    return broken;
}

} // namespace text_runs
