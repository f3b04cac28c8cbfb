#include "presentation/UI/MultiLineInput.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QTextDocument>

namespace {

constexpr int cPlaceHolderAlpha = 128;

} // namespace

MultiLineInput::MultiLineInput(QWidget* parent) : QPlainTextEdit(parent) {}

MultiLineInput::MultiLineInput(const QString& text, QWidget* parent) : QPlainTextEdit(text, parent) {}

QSize MultiLineInput::sizeHint() const
{
    return QAbstractScrollArea::sizeHint();
}

void MultiLineInput::paintEvent(QPaintEvent* event)
{
    if (document()->toPlainText().isEmpty() && !hasFocus() && !mPlaceHolderText.isEmpty())
        drawPlaceHolderText(true);
    QPlainTextEdit::paintEvent(event);
}

void MultiLineInput::focusInEvent(QFocusEvent* event)
{
    drawPlaceHolderText(false);
    QPlainTextEdit::focusInEvent(event);
}

void MultiLineInput::dropEvent(QDropEvent* event)
{
    drawPlaceHolderText(false);
    QPlainTextEdit::dropEvent(event);
}

// Any key: one that edits nothing leaves the document empty, and the next paint puts the
// placeholder back; a copy or a Return meanwhile finds no placeholder text.
void MultiLineInput::keyPressEvent(QKeyEvent* event)
{
    drawPlaceHolderText(false);
    QPlainTextEdit::keyPressEvent(event);
}

void MultiLineInput::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty() || !event->preeditString().isEmpty())
        drawPlaceHolderText(false);
    QPlainTextEdit::inputMethodEvent(event);
}

void MultiLineInput::insertFromMimeData(const QMimeData* source)
{
    drawPlaceHolderText(false);
    QPlainTextEdit::insertFromMimeData(source);
}

void MultiLineInput::drawPlaceHolderText(bool show)
{
    // A program that empties the document while the placeholder shows (the chat does at a new
    // binding) leaves the state as it was; the placeholder is then put in again.
    const bool placeholderEmptied = show && mPlaceHolderShown && document()->isEmpty();
    if (show == mPlaceHolderShown && !placeholderEmptied)
        return;
    QFont font = document()->defaultFont();
    font.setStyle(show ? QFont::StyleItalic : QFont::StyleNormal);
    setFont(font);
    QPalette colours = palette();
    QColor text = colours.color(QPalette::Text);
    text.setAlpha(show ? cPlaceHolderAlpha : 255);
    colours.setColor(QPalette::Text, text);
    setPalette(colours);
    // The flag first: setting the text notifies listeners, who may ask whether it is the
    // placeholder.
    mPlaceHolderShown = show;
    setPlainText(show ? mPlaceHolderText : QString());
}
