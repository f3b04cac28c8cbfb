#pragma once
// The widget that shows the screen of a remote computer: the image of one endpoint, pixel for
// pixel or scaled to fit, centred, with a one-pixel frame and an optional dark overlay. It
// repaints what the endpoint reports as changed, forwards the user's mouse, wheel and keys (as
// remote control or as a mere pointer), exchanges clipboards on focus changes and shows the
// remote pointer. Made by RemoteAccessEndpointView, on the GUI thread, where it stays.
//
// Coordinates: virtual screen (VS, the remote desktop's own), image (IMG, origin at the virtual
// screen's top-left), visible image (VI, origin at the top-left of the part shown, which is the
// virtual screen clipped to the view source) and view (widget pixels).

#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "policies/CallPolicy.h"
#include "remote_access/IRemoteAccessEndpoint.h"
#include "remote_access/RemoteControlActions.h"
#include "remote_control/PlatformKeyAdapter.h"

#include <QRect>
#include <QTransform>
#include <QWidget>

#include <boost/shared_ptr.hpp>

#include <map>

class QCursor;
class QPixmap;
class QTmPointerEvent;
class TrackMouseCommands;
class OnControlKeyboard;

class QTmWidget : public QWidget, public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    using MouseAction = service::remote_control::MouseAction;
    using KeyboardAction = service::remote_control::KeyboardAction;
    using MOUSE_SHAPE_NAME = service::remote_control::MOUSE_SHAPE_NAME;
    using PointerEventSignal = hx::delegate::signal1<QTmPointerEvent*, void>;
    using KeyEventSignal = hx::delegate::signal1<const KeyboardAction&, void>;

    // One remote pointer picture; the picture is null when the bundle lacks it.
    struct Cursor {
        Cursor(MOUSE_SHAPE_NAME shape, const QPoint& hotSpot);

        boost::shared_ptr<QPixmap> pixmap;
        boost::shared_ptr<QCursor> qCursor;
        QPoint hotSpot;
    };

    // The endpoint must not be null.
    QTmWidget(const boost::shared_ptr<service::IRemoteAccessEndpoint>& endpoint, service::ServiceSelector services,
              QWidget* parent);
    ~QTmWidget() override;

    // Scaling, view source and overlay repaint the whole widget at once.
    void scaleContent(bool on);
    bool isScalingContent() const { return scalingContent; }
    void setViewSrc(const QRect& r);
    void updateView();
    void addShadow();
    void removeShadow();

    // Interaction: 0 remote control (while the view has the focus), 1 pointer mouse, 2 none.
    void enableRemoteControl();
    void enablePointerMouse();
    void disableInteraction();
    bool isRemoteControlActive() const { return remoteKeyControl; }
    bool fulfillRemoteControlRequirements() const;

    PointerEventSignal& pointerEvent() { return pointerEventSignal; }
    KeyEventSignal& keyEvent() { return keyEventSignal; }

    QSize sizeHint() const override;
    static QTransform transformationFromImage2View(QSize view, QSize image, bool scale);
    const QTransform& imageToViewTransform() const { return imageToView; }
    QSize lastViewSize() const { return viewSize; }
    const TrackMouseCommands& trackedMouseCommands() const { return *trackedCommands; }

    QRect map_VS_to_IMG(const QRect& r) const;
    QRect map_VS_to_VI(const QRect& r) const;
    // The virtual-screen rectangle the pointer picture of the action's shape covers; null
    // without a picture.
    QRect mouseRectOnVS(const MouseAction& a) const;
    const Cursor* cursor(MOUSE_SHAPE_NAME shape) const;
    const MouseAction& currentPointer() const { return currentMouse; }

    // The pointer nearest to `to` among the corners of the region's rectangles inside the box
    // between `from` and `to`; `from` when the box meets none.
    static QPoint findNearestValidPos(const QRegion& region, const QPoint& from, const QPoint& to);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Geometry and painting.
    QRect visibleArea() const;
    void updateMinimumSize();
    void updateViewTransformations();
    void setBackgroundColorToBlack();
    void onSurfaceChanged(const QRect& r);
    void onGeometryChanged();
    void keepLastValidPosOnTheMonitors();
    // The view rectangle whose every pixel the image paints; empty when it may leave some.
    QRect coveredByImage(const QImage& image, const QRect& visibleInImage) const;
    void fillBackground(QPainter& painter, const QRegion& exposed, const QRect& covered) const;
    void drawBounds(QPainter& painter, const QSize& visible) const;

    // Input.
    void updateRemoteControlState();
    void disableRemoteKeyControl();
    QPoint map_to_VS(const QPoint& viewPos);
    MouseAction createMouseAction(QMouseEvent* e);
    MouseAction createMouseActionWoButtons(const QPoint& viewPos, int wheel);
    MouseAction numbered(MouseAction action);
    void tryControlRemoteMouse(const MouseAction& a);
    void trackCommand(const MouseAction& a);
    void takePointerAsOwn();
    void fireMouseEvent(QMouseEvent* e, bool pressed);
    void onKeyEvent(const KeyboardAction& action);
    bool usesService(service::ServiceBit bit) const { return (services & bit) != 0; }

    // Remote pointer.
    void setupCursors();
    void add(MOUSE_SHAPE_NAME shape, int x, int y);
    void onRemoteMouseUpdate(const MouseAction& report);
    void setCurrentPointer(const MouseAction& a);
    void refresh(const MouseAction& a);
    bool shouldShowMouseAsOwnCursor() const;
    void redrawRemoteMouseAsOwnCursor();
    void drawMouse(QPainter& painter, const QRect& clip);

    bool scalingContent = false;
    bool shadowed = false;
    QRect viewSrc{QPoint(-100000, -100000), QPoint(99999, 99999)};
    boost::shared_ptr<service::IRemoteAccessEndpoint> endpoint;
    service::ServiceSelector services;
    QTransform imageToView;
    QTransform viewToImage;
    QPoint lastValidPos;
    QSize viewSize{-1, -1};
    PointerEventSignal pointerEventSignal;
    KeyEventSignal keyEventSignal;
    MouseAction currentMouse;
    std::map<MOUSE_SHAPE_NAME, boost::shared_ptr<Cursor>> cursors;
    boost::shared_ptr<service::remote_control::PlatformKeyAdapter> keyAdapter;
    boost::shared_ptr<OnControlKeyboard> keyReceiver;
    int lastButtons = 0;
    int interactionMode = 2;
    bool remoteKeyControl = false;
    boost::shared_ptr<TrackMouseCommands> trackedCommands;
    unsigned int actionCounter = 0;
};
