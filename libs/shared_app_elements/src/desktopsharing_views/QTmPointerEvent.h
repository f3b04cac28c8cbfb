#pragma once
// The user's pointer over a remote-desktop view, in virtual-screen coordinates: pressed is 1 for
// a press or move and 0 for a release. It lives only while the view's pointer signal is emitted.

#include <QObject>
#include <QPoint>

class QTmPointerEvent : public QObject {
    Q_OBJECT
public:
    QTmPointerEvent(const QPoint& point, unsigned int pressed) : mPoint(point), mPressed(pressed) {}

    QPoint point() const { return mPoint; }
    unsigned int pressed() const { return mPressed; }
    void setPoint(const QPoint& point) { mPoint = point; }
    void setPressed(unsigned int pressed) { mPressed = pressed; }

private:
    QPoint mPoint;
    unsigned int mPressed;
};
