#include "presentation/chat/UnbrokenRuns.h"

#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace chat_display {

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

void wrapAnywhereWhileRunsAreLong(QPlainTextEdit& input)
{
    QTextDocument* document = input.document();
    const QTextOption::WrapMode byWords = input.wordWrapMode();
    // The document tells of a change before its layout takes it: a mode set here applies to it.
    QObject::connect(document, &QTextDocument::contentsChange, &input, [&input, document, byWords] {
        const QTextOption::WrapMode mode =
            holdsLongUnbrokenRun(document->toPlainText()) ? QTextOption::WrapAnywhere : byWords;
        if (input.wordWrapMode() != mode)
            input.setWordWrapMode(mode);
    });
}

} // namespace chat_display
