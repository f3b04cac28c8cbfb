#pragma once
// Pictures put into labels and the unread-number badge of the trays and the chat button.

#include <QPixmap>
#include <QSize>

class QLabel;

namespace tools {

// The picture scaled, keeping its aspect ratio, into a size of logical pixels on a screen of the
// given device pixel ratio: it keeps the detail a scaled desktop (150 %, 200 %) can show.
QPixmap scaledForScreen(const QPixmap& picture, const QSize& logicalSize, qreal ratio);

// The label shows the pixmap scaled, keeping its aspect ratio, to the size of the pixmap it
// shows now (or to its own size when it shows none), in the label's screen's pixels.
void assignScaled(QLabel* label, const QPixmap* pixmap);

// A source picture with a number written on it. Only its fields are used: the QPixmap it derives
// from stays empty.
class PixmapWithNumber : public QPixmap {
public:
    // `inset`: pixels between the result's edges and the text box; numbers above `maximum` are
    // written as "*".
    PixmapWithNumber(const QPixmap& source, const QSize& size, int inset, int pointSize, int maximum);
    ~PixmapWithNumber();

    // The source scaled to the size; for a number above 0, with the number in white bold.
    QPixmap withNumber(int number) const;

private:
    QPixmap mSource;
    QSize mSize;
    int mInset;
    int mPointSize;
    int mMaximum;
};

} // namespace tools
