#include "presentation/UI/ScrolledText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace presentation {

namespace {

// Lines that stay in view however low the window is made.
constexpr int cLeastLinesShown = 3;

} // namespace

ScrolledText::ScrolledText(QLabel* text, QWidget* parent) : QScrollArea(parent), mText(text)
{
    setObjectName("textScrollArea");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    // The area takes the text's place in the dialog's layout; the text is sized by fitText.
    setSizePolicy(text->sizePolicy());
    setWidget(text);
    text->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void ScrolledText::setText(const QString& text)
{
    mText->setText(text);
    updateGeometry();
    fitText();
}

int ScrolledText::heightForWidth(int width) const
{
    return mText->heightForWidth(width);
}

QSize ScrolledText::sizeHint() const
{
    const QSize text = mText->sizeHint();
    return {text.width(), heightForWidth(text.width())};
}

QSize ScrolledText::minimumSizeHint() const
{
    const int least = cLeastLinesShown * QFontMetrics(mText->font()).lineSpacing();
    return {mText->minimumSizeHint().width(), std::min(least, sizeHint().height())};
}

// A new text (a prompt asked again) asks the dialog for the room its lines need.
bool ScrolledText::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        fitText();
    }
    return QScrollArea::event(event);
}

void ScrolledText::resizeEvent(QResizeEvent* event)
{
    fitText();
    QScrollArea::resizeEvent(event);
}

// The bar shows only while the lines need more than the area's height; decided here, as Qt's
// own resizing of the area's widget takes a word-wrapped text's least size for its narrowest
// width and showed a bar beside a single line.
void ScrolledText::fitText()
{
    const bool scrolls = mText->heightForWidth(width()) > height();
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Then a Tab stop of its own, whose keys scroll it for a person without a mouse.
    setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
    const int bar = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    const int textWidth = width() - bar;
    mText->resize(textWidth, std::max(height(), mText->heightForWidth(textWidth)));
}

} // namespace presentation
