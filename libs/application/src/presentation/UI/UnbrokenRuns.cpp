#include "presentation/UI/UnbrokenRuns.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>

#include <memory>

namespace text_runs {

bool holdsLongUnbrokenRun(const QString& text)
{
    if (text.size() <= cLongestUnbrokenRun)
        return false;
    QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, text);
    for (int from = 0, to = lineBreaks.toNextBoundary(); to >= 0; from = to, to = lineBreaks.toNextBoundary())
        if (to - from > cLongestUnbrokenRun)
            return true;
    return false;
}

namespace {

// A paragraph's text as the field's whole text holds it: the end of a paragraph other than the
// last is a break opportunity that counts as a character of the run before it, as a blank does.
bool paragraphHoldsLongUnbrokenRun(const QTextBlock& paragraph)
{
    return holdsLongUnbrokenRun(paragraph.next().isValid() ? paragraph.text() + '\n' : paragraph.text());
}

// The user data of a paragraph that holds a long run. The document deletes it with its
// paragraph, so the count of such paragraphs stays right through removals, undo and redo.
class LongRunMark : public QTextBlockUserData {
public:
    explicit LongRunMark(std::shared_ptr<int> marked) : mMarked(std::move(marked)) { ++*mMarked; }
    ~LongRunMark() override { --*mMarked; }

private:
    std::shared_ptr<int> mMarked;
};

// Marks or unmarks the paragraphs a change left, those from position to position + added.
void markChangedParagraphs(const QTextDocument& document, int position, int added, const std::shared_ptr<int>& marked)
{
    for (QTextBlock paragraph = document.findBlock(position);
         paragraph.isValid() && paragraph.position() <= position + added; paragraph = paragraph.next()) {
        const bool holds = paragraphHoldsLongUnbrokenRun(paragraph);
        if (holds != (paragraph.userData() != nullptr))
            paragraph.setUserData(holds ? new LongRunMark(marked) : nullptr);
    }
}

template <class Field> void wrapByRuns(Field& field)
{
    QTextDocument* document = field.document();
    const QTextOption::WrapMode byWords = field.wordWrapMode();
    auto marked = std::make_shared<int>(0);
    markChangedParagraphs(*document, 0, document->characterCount(), marked);
    // The document tells of a change before its layout takes it: a mode set here applies to it.
    // Only the paragraphs the change left are looked at, so that a key costs as little in a long
    // text of many lines as in a short one.
    QObject::connect(document, &QTextDocument::contentsChange, &field,
                     [&field, document, byWords, marked](int position, int, int added) {
                         markChangedParagraphs(*document, position, added, marked);
                         const QTextOption::WrapMode mode = *marked > 0 ? QTextOption::WrapAnywhere : byWords;
                         if (field.wordWrapMode() != mode)
                             field.setWordWrapMode(mode);
                     });
}

} // namespace

void wrapAnywhereWhileRunsAreLong(QPlainTextEdit& field)
{
    wrapByRuns(field);
}

void wrapAnywhereWhileRunsAreLong(QTextEdit& field)
{
    wrapByRuns(field);
}

} // namespace text_runs
