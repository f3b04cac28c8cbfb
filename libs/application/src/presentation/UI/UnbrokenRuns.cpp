#include "presentation/UI/UnbrokenRuns.h"

#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>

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

template <class Field> void wrapByRuns(Field& field)
{
    QTextDocument* document = field.document();
    const QTextOption::WrapMode byWords = field.wordWrapMode();
    // The document tells of a change before its layout takes it: a mode set here applies to it.
    QObject::connect(document, &QTextDocument::contentsChange, &field, [&field, document, byWords] {
        const QTextOption::WrapMode mode =
            holdsLongUnbrokenRun(document->toPlainText()) ? QTextOption::WrapAnywhere : byWords;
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
