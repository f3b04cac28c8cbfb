#pragma once
// A frame whose lines keep to whole device pixels on a desktop scaled by a fraction. There the
// style draws a line of one point over a fraction of a device pixel, and the line beside it
// (the light half of a sunken line or box, drawn next) covers it, so that at scale 1.25 half of
// the frames lost their dark edge. This frame lets the style draw it at one device pixel a point
// and puts each of those points onto whole device pixels: at least one, at scale 1 exactly the
// style's own. Main thread.
#include <QFrame>

class WholePixelFrame : public QFrame {
public:
    explicit WholePixelFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
