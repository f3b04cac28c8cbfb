#include "desktopsharing_views/QTmWidget.h"

#include "desktopsharing_views/QTmPointerEvent.h"
#include "desktopsharing_views/TrackMouseCommands.h"
#include "graphic/CoordinateRange.h"
#include "log/FullLog.h"
#include "threading/Posting.h"
#include "tools/PointsAndRects.h"
#include "tools/TextConversion.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QWheelEvent>

#include <boost/function.hpp>

#include <algorithm>

using service::remote_control::MODIFIERS;

// Hands the keys the adapter translates to the widget, at once on the translating thread.
class OnControlKeyboard : public service::remote_control::ControlKeyboardInterface {
public:
    explicit OnControlKeyboard(const boost::function<void(const service::remote_control::KeyboardAction&)>& receive)
        : mReceive(receive)
    {
    }
    void onKeyEvent(const service::remote_control::KeyboardAction& action) override { mReceive(action); }

private:
    boost::function<void(const service::remote_control::KeyboardAction&)> mReceive;
};

namespace {

enum QTmInteractionMode { qtmRemoteControl = 0, qtmPointerMouse = 1, qtmNoInteraction = 2 };

// The point of a non-empty region nearest to the given one.
QPoint nearestPointOf(const QRegion& region, const QPoint& to)
{
    const auto inside = [&to](const QRect& r) {
        return QPoint(std::clamp(to.x(), r.left(), r.right()), std::clamp(to.y(), r.top(), r.bottom()));
    };
    QPoint best = inside(*region.begin());
    for (const QRect& r : region)
        best = tools::selectNearest(to, best, inside(r));
    return best;
}

} // namespace

QTmWidget::Cursor::Cursor(MOUSE_SHAPE_NAME shape, const QPoint& spot)
    : pixmap(new QPixmap(QString::fromLatin1((":/shared_app_elements/res/" + hx::toString(shape) + ".png").c_str()))),
      hotSpot(spot)
{
    if (pixmap->isNull())
        hx::FullLog(hx::LogError) << "failed to load cursors, forgot to call Q_INIT_RESOURCE(shared_app_elements) ?";
    qCursor.reset(new QCursor(*pixmap, spot.x(), spot.y()));
}

QTmWidget::QTmWidget(const boost::shared_ptr<service::IRemoteAccessEndpoint>& source,
                     service::ServiceSelector selected, QWidget* parent)
    : QWidget(parent),
      endpoint(source),
      services(selected),
      keyAdapter(new service::remote_control::PlatformKeyAdapter),
      keyReceiver(new OnControlKeyboard(hx::delegate::guardedCall(this, &QTmWidget::onKeyEvent))),
      trackedCommands(new TrackMouseCommands)
{
    setFocusPolicy(Qt::WheelFocus);
    setAttribute(Qt::WA_MouseTracking);
    setupCursors();
    interactionMode = qtmNoInteraction;
    disableRemoteKeyControl();
    setBackgroundColorToBlack();
    // The endpoint reports from its own threads; the widget takes the reports on its own.
    const auto home = hx::threading::currentThreadInfo();
    endpoint->surfaceChangedSignal.connect(this, &QTmWidget::onSurfaceChanged, home);
    endpoint->geometryChangedSignal.connect(this, &QTmWidget::onGeometryChanged, home);
    endpoint->getMouseEvent().connect(this, &QTmWidget::onRemoteMouseUpdate, home);
    updateView();
    if (usesService(service::cClipboardService))
        endpoint->snapshotLocalClipboard();
}

QTmWidget::~QTmWidget()
{
    // No endpoint report may reach the widget while its members go.
    disconnect_all();
}

// ---- geometry and painting ----

QRect QTmWidget::visibleArea() const
{
    return endpoint->virtualScreen() & viewSrc;
}

void QTmWidget::scaleContent(bool on)
{
    scalingContent = on;
    updateView();
}

void QTmWidget::setViewSrc(const QRect& r)
{
    viewSrc = r;
    updateView();
}

void QTmWidget::updateView()
{
    keepLastValidPosOnTheMonitors();
    updateMinimumSize();
    updateViewTransformations();
    repaint();
}

void QTmWidget::addShadow()
{
    if (shadowed)
        return;
    shadowed = true;
    repaint();
}

void QTmWidget::removeShadow()
{
    if (!shadowed)
        return;
    shadowed = false;
    repaint();
}

void QTmWidget::setBackgroundColorToBlack()
{
    QPalette black = palette();
    black.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black));
    setAutoFillBackground(true);
    setPalette(black);
    // The paint handler fills the background itself, but not under the opaque image, which
    // covers nearly all of a fitted view: a fill of the whole view first costs about a tenth of
    // a full repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void QTmWidget::updateMinimumSize()
{
    if (scalingContent)
        setMinimumSize(100, 100);
    else
        setMinimumSize(visibleArea().size());
    updateGeometry();
}

QSize QTmWidget::sizeHint() const
{
    return visibleArea().size();
}

QTransform QTmWidget::transformationFromImage2View(QSize view, QSize image, bool scale)
{
    // Without a visible area, or scaled into no view, there is nothing to map: the identity keeps
    // both transforms invertible until the geometry arrives.
    if (image.isEmpty() || (scale && view.isEmpty()))
        return QTransform();
    float s = 1.0f;
    if (scale)
        s = std::min(float(view.width()) / float(image.width()), float(view.height()) / float(image.height()));
    const int dx = static_cast<int>((float(view.width()) - float(image.width()) * s) * 0.5f);
    const int dy = static_cast<int>((float(view.height()) - float(image.height()) * s) * 0.5f);
    QTransform transform;
    transform.translate(dx, dy);
    transform.scale(s, s);
    return transform;
}

void QTmWidget::updateViewTransformations()
{
    imageToView = transformationFromImage2View(viewSize, visibleArea().size(), scalingContent);
    viewToImage = imageToView.inverted();
}

void QTmWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The widget's own size, not the event's: a larger minimum size resizes the widget, and the
    // scroll area, which hears of that resize first, resizes it once more to the screen's new
    // size before this event arrives, carrying the size of the first resize.
    viewSize = size();
    updateViewTransformations();
}

QRect QTmWidget::map_VS_to_IMG(const QRect& r) const
{
    return tools::translate(r, tools::negate(endpoint->virtualScreen().topLeft()));
}

QRect QTmWidget::map_VS_to_VI(const QRect& r) const
{
    return tools::translate(r, tools::negate(visibleArea().topLeft()));
}

void QTmWidget::onSurfaceChanged(const QRect& r)
{
    const QPoint visibleOffset = visibleArea().topLeft() - endpoint->virtualScreen().topLeft();
    const QRect inVisibleImage = tools::translate(tools::enlarge(r, 5), tools::negate(visibleOffset));
    update(imageToView.mapRect(inVisibleImage));
}

void QTmWidget::onGeometryChanged()
{
    updateView();
}

// A screen that shrank or lost a monitor, or a smaller view source, may no longer reach the
// pointer's last valid place, which a move beside the picture falls back on: the remote pointer
// would be sent beyond the part shown, where the old one reached.
void QTmWidget::keepLastValidPosOnTheMonitors()
{
    const QRegion valid = endpoint->monitorRgn() & visibleArea();
    if (!valid.isEmpty() && !valid.contains(lastValidPos))
        lastValidPos = nearestPointOf(valid, lastValidPos);
}

void QTmWidget::paintEvent(QPaintEvent* e)
{
    if (!isVisible())
        return;
    QPainter painter(this);
    const QRect visible = visibleArea();
    // Until the geometry arrives there is no image to place; the background shows.
    const boost::shared_ptr<QImage> image = visible.isEmpty() ? nullptr : endpoint->image();
    const QRect visibleInImage = tools::translate(visible, tools::negate(endpoint->virtualScreen().topLeft()));
    fillBackground(painter, e->region(), image ? coveredByImage(*image, visibleInImage) : QRect());
    if (visible.isEmpty())
        return;
    painter.setTransform(imageToView, false);
    const QRect exposed = viewToImage.mapRect(e->rect()) & QRect(QPoint(0, 0), visible.size());
    const QRect target = tools::enlarge(exposed, 1);
    const QRect source = tools::translate(target, visibleInImage.topLeft());
    if (scalingContent)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image) {
        painter.drawImage(QRectF(target), *image, QRectF(source));
        if (shadowed)
            painter.fillRect(target, QColor(0, 0, 0, 192));
    }
    if (!shadowed)
        drawMouse(painter, target);
    drawBounds(painter, visible.size());
}

QRect QTmWidget::coveredByImage(const QImage& image, const QRect& visibleInImage) const
{
    // An image with alpha, or one smaller than the screen it stands for, leaves pixels unpainted.
    if (image.hasAlphaChannel() || !image.rect().contains(visibleInImage))
        return QRect();
    // Only whole pixels inside the scaled image's edges: the edges themselves are blended.
    const QRectF shown(QPointF(0, 0), QSizeF(visibleInImage.size()));
    return imageToView.mapRect(shown).toAlignedRect().adjusted(1, 1, -1, -1);
}

void QTmWidget::fillBackground(QPainter& painter, const QRegion& exposed, const QRect& covered) const
{
    for (const QRect& r : exposed - QRegion(covered))
        painter.fillRect(r, palette().brush(QPalette::Window));
}

void QTmWidget::drawBounds(QPainter& painter, const QSize& visible) const
{
    // In view pixels with a cosmetic pen: drawn through the scaling, a pen of one image pixel
    // would come out thinner than a pixel and blended into the background.
    const QRect shown = imageToView.mapRect(QRectF(QPointF(0, 0), QSizeF(visible))).toAlignedRect();
    painter.save();
    painter.resetTransform();
    QPen pen(Qt::darkGray, 0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A rectangle's outline covers its right and bottom edge plus one pixel.
    painter.drawRect(QRect(shown.topLeft() - QPoint(1, 1), shown.bottomRight()));
    painter.restore();
}

// ---- input ----

void QTmWidget::enableRemoteControl()
{
    interactionMode = qtmRemoteControl;
    updateRemoteControlState();
}

void QTmWidget::enablePointerMouse()
{
    interactionMode = qtmPointerMouse;
    updateRemoteControlState();
}

void QTmWidget::disableInteraction()
{
    interactionMode = qtmNoInteraction;
    updateRemoteControlState();
}

bool QTmWidget::fulfillRemoteControlRequirements() const
{
    return interactionMode == qtmRemoteControl && hasFocus();
}

void QTmWidget::updateRemoteControlState()
{
    if (fulfillRemoteControlRequirements() == remoteKeyControl)
        return;
    if (remoteKeyControl)
        disableRemoteKeyControl();
    else
        remoteKeyControl = true;
}

void QTmWidget::disableRemoteKeyControl()
{
    // The remote side releases whatever this side held pressed.
    remoteKeyControl = false;
    trackedCommands->clear();
    endpoint->flushState();
}

void QTmWidget::focusInEvent(QFocusEvent*)
{
    updateRemoteControlState();
    // Without the clipboard service the endpoint's clipboard is not even asked.
    if (!usesService(service::cClipboardService))
        return;
    endpoint->snapshotRemoteClipboard();
    if (endpoint->hasLocalClipboardChanged())
        endpoint->offerLocalClipboardRemote();
}

void QTmWidget::focusOutEvent(QFocusEvent*)
{
    updateRemoteControlState();
    if (!usesService(service::cClipboardService))
        return;
    endpoint->snapshotLocalClipboard();
    if (endpoint->hasRemoteClipboardChanged())
        endpoint->offerRemoteClipboardLocal();
}

// While the user controls the remote screen, Tab and Shift+Tab are keys of the remote desktop:
// they reach keyPressEvent instead of moving the focus on, which would also end the control.
bool QTmWidget::focusNextPrevChild(bool next)
{
    return !remoteKeyControl && QWidget::focusNextPrevChild(next);
}

// Likewise every other key: one the view does not claim before Qt's shortcut handling goes to
// its window's shortcuts and menu bar first, and the menu bar takes the keyboard at a tap of Alt
// alone, which would end the control and send the keys after it into the window's own menu.
bool QTmWidget::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride && remoteKeyControl) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

QPoint QTmWidget::map_to_VS(const QPoint& viewPos)
{
    const QRect visible = visibleArea();
    const QPoint candidate = viewToImage.map(viewPos) + visible.topLeft();
    const QRegion valid = endpoint->monitorRgn() & visible;
    lastValidPos = valid.contains(candidate) ? candidate : findNearestValidPos(valid, lastValidPos, candidate);
    return lastValidPos;
}

QPoint QTmWidget::findNearestValidPos(const QRegion& region, const QPoint& from, const QPoint& to)
{
    QPoint best = from;
    // Built from the smaller and larger coordinates: QRect::normalized leaves a box empty whose
    // second corner lies one pixel left of or above its first.
    const QRect box(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                    QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y())));
    const QRegion inBox = region & box;
    for (const QRect& r : inBox) {
        for (const QPoint& corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            best = tools::selectNearest(to, best, corner);
    }
    return best;
}

QTmWidget::MouseAction QTmWidget::numbered(MouseAction action)
{
    action.setComment(hx::toString(actionCounter++));
    return action;
}

QTmWidget::MouseAction QTmWidget::createMouseAction(QMouseEvent* e)
{
    struct ButtonFlags {
        Qt::MouseButton button;
        uint32_t down;
        uint32_t up;
    };
    static constexpr ButtonFlags buttonFlags[] = {
        {Qt::LeftButton, service::remote_control::rfbButton1MaskDown, service::remote_control::rfbButton1MaskUp},
        {Qt::MiddleButton, service::remote_control::rfbButton2MaskDown, service::remote_control::rfbButton2MaskUp},
        {Qt::RightButton, service::remote_control::rfbButton3MaskDown, service::remote_control::rfbButton3MaskUp},
    };
    const int held = static_cast<int>(e->buttons());
    const int released = lastButtons & ~held;
    lastButtons = held;
    uint32_t flags = service::remote_control::rfbNone;
    for (const ButtonFlags& b : buttonFlags) {
        if (held & b.button)
            flags |= b.down;
        if (released & b.button)
            flags |= b.up;
    }
    const QPoint pos = map_to_VS(e->pos());
    return numbered(MouseAction(static_cast<MODIFIERS>(flags), hx::Point(pos.x(), pos.y()), 0));
}

QTmWidget::MouseAction QTmWidget::createMouseActionWoButtons(const QPoint& viewPos, int wheel)
{
    const QPoint pos = map_to_VS(viewPos);
    return numbered(MouseAction(service::remote_control::rfbNone, hx::Point(pos.x(), pos.y()), wheel));
}

void QTmWidget::tryControlRemoteMouse(const MouseAction& a)
{
    if (remoteKeyControl && usesService(service::cRemoteControlService)) {
        trackCommand(a);
        endpoint->controlMouse(a);
    } else if (interactionMode == qtmPointerMouse && usesService(service::cPointerMouseService)) {
        endpoint->pointerMouse(a);
    }
}

// A command that leaves the pointer where it was last told to be, with none of the user's other
// commands still on their way, gets no report of its own from a remote side that tells positions
// alone (a click or wheel turn there): it makes the pointer his at once instead of waiting in the
// queue, where it would take a later move of the customer's to that spot for his own.
void QTmWidget::trackCommand(const MouseAction& a)
{
    if (trackedCommands->size() == 0 && a.position() == currentMouse.position())
        takePointerAsOwn();
    else
        trackedCommands->track(a);
}

void QTmWidget::takePointerAsOwn()
{
    if (currentMouse.isSynthetic())
        return;
    MouseAction own(currentMouse);
    own.setSynthetic(true);
    setCurrentPointer(own);
    redrawRemoteMouseAsOwnCursor();
}

void QTmWidget::fireMouseEvent(QMouseEvent* e, bool pressed)
{
    QTmPointerEvent event(map_to_VS(e->pos()), pressed ? 1 : 0);
    pointerEventSignal(&event);
}

void QTmWidget::mousePressEvent(QMouseEvent* e)
{
    fireMouseEvent(e, true);
    tryControlRemoteMouse(createMouseAction(e));
    QWidget::mousePressEvent(e);
}

void QTmWidget::mouseReleaseEvent(QMouseEvent* e)
{
    fireMouseEvent(e, false);
    tryControlRemoteMouse(createMouseAction(e));
    QWidget::mouseReleaseEvent(e);
}

void QTmWidget::mouseMoveEvent(QMouseEvent* e)
{
    fireMouseEvent(e, true);
    tryControlRemoteMouse(createMouseActionWoButtons(e->pos(), 0));
    QWidget::mouseMoveEvent(e);
}

void QTmWidget::wheelEvent(QWheelEvent* e)
{
    tryControlRemoteMouse(createMouseActionWoButtons(e->position().toPoint(), e->angleDelta().y()));
    QWidget::wheelEvent(e);
}

void QTmWidget::keyPressEvent(QKeyEvent* e)
{
    // Accepted also while nothing is sent, so keys never travel to the parent widgets.
    keyAdapter->KeyEvent(*keyReceiver, e, true);
    e->accept();
}

void QTmWidget::keyReleaseEvent(QKeyEvent* e)
{
    keyAdapter->KeyEvent(*keyReceiver, e, false);
    e->accept();
}

void QTmWidget::onKeyEvent(const KeyboardAction& action)
{
    if (remoteKeyControl)
        endpoint->controlKeyboard(action);
}

// ---- remote pointer ----

void QTmWidget::setupCursors()
{
    using namespace service::remote_control;
    add(QX_ARROW, 2, 5);
    add(QX_IBEAM, 12, 13);
    add(QX_WAIT, 11, 11);
    add(QX_CROSS, 12, 11);
    add(QX_UPARROW, 11, 12);
    add(QX_SIZEALL, 12, 12);
    add(QX_APPSTARTING, 2, 5);
    add(QX_SIZENWSE, 12, 11);
    add(QX_SIZENESW, 11, 11);
    add(QX_SIZEWE, 12, 11);
    add(QX_SIZENS, 12, 11);
    add(QX_SIZE, 4, 4);
    add(QX_ICON, 11, 11);
    add(QX_HAND, 9, 2);
    add(QX_HELP, 2, 5);
}

void QTmWidget::add(MOUSE_SHAPE_NAME shape, int x, int y)
{
    if (cursors.count(shape) == 0)
        cursors.emplace(shape, boost::shared_ptr<Cursor>(new Cursor(shape, QPoint(x, y))));
}

const QTmWidget::Cursor* QTmWidget::cursor(MOUSE_SHAPE_NAME shape) const
{
    const auto found = cursors.find(shape);
    return found == cursors.end() ? nullptr : found->second.get();
}

QRect QTmWidget::mouseRectOnVS(const MouseAction& a) const
{
    const Cursor* c = cursor(a.shape());
    if (!c)
        return QRect();
    // The place comes from the remote side: the picture's edges are worked out wide and kept in
    // the coordinate range, so that a pointer told at its far end never wraps round.
    using hx::graphic::clampToCoordinate;
    const int64_t left = int64_t{a.position().x} - c->hotSpot.x();
    const int64_t top = int64_t{a.position().y} - c->hotSpot.y();
    const QSize size = c->pixmap->size();
    if (size.isEmpty()) // a picture that failed to load covers nothing
        return QRect();
    return QRect(QPoint(clampToCoordinate(left), clampToCoordinate(top)),
                 QPoint(clampToCoordinate(left + size.width() - 1), clampToCoordinate(top + size.height() - 1)));
}

void QTmWidget::onRemoteMouseUpdate(const MouseAction& report)
{
    // The shape counts too: a pointer that only changes its shape shows the new one at once.
    if (report.equals(currentMouse) && report.shape() == currentMouse.shape())
        return;
    MouseAction copy(report);
    // A report in the pointer's place, of a new shape or button state alone, echoes nothing and
    // leaves the pointer whose it was: the user's commands to that place are not queued, and
    // those queued for other places are still to come.
    const bool inPlace = report.position() == currentMouse.position();
    copy.setSynthetic(inPlace ? currentMouse.isSynthetic() : trackedCommands->resolve(report));
    setCurrentPointer(copy);
    if (remoteKeyControl && copy.isSynthetic())
        redrawRemoteMouseAsOwnCursor();
}

void QTmWidget::setCurrentPointer(const MouseAction& a)
{
    refresh(currentMouse);
    currentMouse = a;
    refresh(currentMouse);
}

void QTmWidget::refresh(const MouseAction& a)
{
    // Only the part on the screen needs painting again; one far beside it is not moved about.
    const QRect area = mouseRectOnVS(a) & endpoint->virtualScreen();
    if (!area.isEmpty())
        onSurfaceChanged(map_VS_to_IMG(area));
}

bool QTmWidget::shouldShowMouseAsOwnCursor() const
{
    return remoteKeyControl && currentMouse.isSynthetic();
}

void QTmWidget::redrawRemoteMouseAsOwnCursor()
{
    if (const Cursor* c = cursor(currentMouse.shape()))
        setCursor(*c->qCursor);
    else
        unsetCursor();
}

void QTmWidget::drawMouse(QPainter& painter, const QRect& clip)
{
    if (shouldShowMouseAsOwnCursor())
        return;
    const Cursor* c = cursor(currentMouse.shape());
    if (!c || c->pixmap->isNull())
        return;
    const QRect area = mouseRectOnVS(currentMouse);
    if (!area.intersects(visibleArea()))
        return;
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.drawPixmap(QPointF(map_VS_to_VI(area).topLeft()), *c->pixmap);
    painter.restore();
}
