#pragma once
// Greys a widget out: its content shows at 60 % over the background beneath it, its parent's (a
// window's own).
// Qt draws a widget under a graphics effect over the bounding rectangle of all that changed
// inside it within one frame, but paints the background beneath only where something changed:
// two changes far apart in one frame faded the content again over its last picture in between,
// so those parts came out near full strength. The effect therefore lays the background beneath
// itself before the faded content, and every frame shows the same grey.
#include <QGraphicsOpacityEffect>

class QPainter;
class QWidget;

class DimmingEffect : public QGraphicsOpacityEffect {
public:
    static constexpr double cOpacity = 0.6;

    // For `dimmed`, which owns the effect; the caller sets it there.
    explicit DimmingEffect(QWidget* dimmed);

protected:
    void draw(QPainter* painter) override;

private:
    QWidget* mDimmed;
};
