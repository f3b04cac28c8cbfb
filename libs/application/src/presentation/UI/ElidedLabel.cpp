#include "presentation/UI/ElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTextDocumentFragment>

ElidedLabel::ElidedLabel(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) {}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, Qt::WindowFlags flags)
    : ElidedLabel(text, Qt::ElideRight, parent, flags)
{
}

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags), mElideMode(mode)
{
}

void ElidedLabel::setText(const QString& text)
{
    QLabel::setText(text);
    // Qt shows a tool tip as rich text whenever it looks like markup, whatever the label's own
    // format: the names shown here come from the server and stored records, so the tip carries
    // them as escaped text.
    setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
    cacheElidedText(width());
}

void ElidedLabel::cacheElidedText(int width)
{
    // Read as a mnemonic marker, an "&" before a character takes no room, yet this label draws
    // every "&" it holds: doubled, each is measured as the one character drawn.
    QString marked = text();
    marked.replace('&', "&&");
    mElidedText = QFontMetrics(font()).elidedText(marked, mElideMode, width, Qt::TextShowMnemonic).replace("&&", "&");
}

// A screen reader takes a widget's tool tip as its description word for word, markup and all:
// it hears the words the tip shows.
bool ElidedLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTipChange) {
        const QString tip = toolTip();
        setAccessibleDescription(Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip);
    }
    return QLabel::event(event);
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    cacheElidedText(event->size().width());
}

// A font or style sheet given later, such as a dialog's sheet applied after the text was set,
// changes what the text measures without any resize.
void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        cacheElidedText(width());
}

// The shortened text goes straight to a painter with the label's font and text colour; margins,
// indent, word wrap, rich text and a selection are a QLabel's business, used whenever the text
// fits the room a QLabel draws it in.
void ElidedLabel::paintEvent(QPaintEvent* event)
{
    if (mElideMode != Qt::ElideNone && !mElidedText.isEmpty() && !textFitsItsRoom()) {
        QPainter painter(this);
        painter.drawText(QRect(0, 0, width(), height()), static_cast<int>(alignment()), mElidedText);
    } else {
        QLabel::paintEvent(event);
    }
    if (mElidedText != text())
        Q_EMIT repaintAndElided();
}

bool ElidedLabel::textFitsItsRoom() const
{
    return QFontMetricsF(font()).horizontalAdvance(text()) <= contentsRect().width() - 2 * margin();
}
