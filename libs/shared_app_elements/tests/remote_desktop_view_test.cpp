// The remote-desktop view: how it places and repaints the remote screen, what it makes of the
// user's mouse, wheel and keys, how it shows the remote pointer, and the facade that puts it into
// a scroll area. The remote screen is a double that reports from a thread of its own.

#include "app_elements/SharedAppElements.h"
#include "desktopsharing_views/QTmPointerEvent.h"
#include "desktopsharing_views/QTmWidget.h"
#include "desktopsharing_views/RemoteAccessEndpointView.h"
#include "desktopsharing_views/TrackMouseCommands.h"
#include "app_elements/WindowDescription.h"
#include "remote_control/xcb/QtKey2UnicodeAdapter.h"
#include "support/OffscreenQt.h"
#include "support/RemoteScreenDouble.h"
#include "tools/TextConversion.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using service::remote_control::KeyboardAction;
using service::remote_control::MouseAction;
using test_support::RemoteScreenDouble;
using test_support::remoteScreenPixel;
namespace rc = service::remote_control;

constexpr service::ServiceSelector cAllServices =
    service::cClipboardService | service::cRemoteControlService | service::cPointerMouseService | service::cScreenViewService;

// A view that remembers what it was asked to paint.
class PaintRecordingView : public QTmWidget {
public:
    using QTmWidget::QTmWidget;
    std::vector<QRect> painted;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        painted.push_back(e->rect());
        QTmWidget::paintEvent(e);
    }
};

MouseAction report(int x, int y, rc::MOUSE_SHAPE_NAME shape, rc::MODIFIERS flags = rc::rfbNone)
{
    MouseAction a(flags, hx::Point(x, y), 0);
    a.update(shape);
    return a;
}

// The pixels of the area (view coordinates) that differ from the remote screen, placed at the
// offset and darkened to shade / 255; one step of rounding is no difference.
int differingPixels(const QImage& shot, const QRect& area, const QPoint& offset, int shade = 255)
{
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor want(remoteScreenPixel(x - offset.x(), y - offset.y()));
            const QColor got(shot.pixel(x, y));
            differing += std::abs(got.red() - want.red() * shade / 255) > 1 ||
                         std::abs(got.green() - want.green() * shade / 255) > 1 ||
                         std::abs(got.blue() - want.blue() * shade / 255) > 1;
        }
    }
    return differing;
}

class RemoteDesktopView : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::guiThreadWithCallQueue();
        app_elements::InitializeSharedAppElements();
    }
    void TearDown() override
    {
        view.reset();
        app_elements::ReleaseSharedAppElements();
    }

    // A shown view of the given size over a remote screen.
    PaintRecordingView& make(const QRect& screen, const QSize& size, bool scaled,
                             service::ServiceSelector services = cAllServices)
    {
        endpoint.reset(new RemoteScreenDouble(screen));
        view.reset(new PaintRecordingView(endpoint, services, nullptr));
        atConstruction = *endpoint;
        view->scaleContent(scaled);
        view->resize(size);
        view->show();
        test_support::serveEvents();
        // A shown window takes the focus; each test gives it as it needs.
        unfocus();
        endpoint->clipboardCalls.clear();
        endpoint->flushes = 0;
        view->painted.clear();
        return *view;
    }

    // The view painted over magenta, which shows wherever it leaves a pixel unpainted.
    QImage shot()
    {
        QImage picture(view->size(), QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        view->render(&picture);
        return picture;
    }

    // Gives the view the keyboard focus as a click into its window does.
    void focus()
    {
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
        view->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test_support::serveEventsUntil([this] { return view->hasFocus(); }));
    }
    void unfocus()
    {
        view->clearFocus();
        test_support::serveEvents();
    }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, pos, button, held, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &e);
    }
    void move(QPoint pos) { mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }
    void wheel(QPoint pos, int delta)
    {
        QWheelEvent e(QPointF(pos), QPointF(view->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &e);
    }
    void key(QEvent::Type type, quint32 scanCode, quint32 keysym, const QString& text)
    {
        QKeyEvent e(type, Qt::Key_A, Qt::NoModifier, scanCode, keysym, 0, text);
        QApplication::sendEvent(view.get(), &e);
    }

    boost::shared_ptr<RemoteScreenDouble> endpoint;
    std::unique_ptr<PaintRecordingView> view;
    // What the endpoint had been asked when the view was made.
    struct {
        std::vector<std::string> clipboardCalls;
        int flushes = 0;
        void operator=(const RemoteScreenDouble& e)
        {
            clipboardCalls = e.clipboardCalls;
            flushes = e.flushes;
        }
    } atConstruction;
};

// ---- placing and painting the remote screen ----

TEST(RemoteDesktopTransform, ScalesAndCentresTheVisibleAreaInTheView)
{
    struct Case {
        QSize view;
        QSize image;
        bool scale;
        qreal s;
        int dx;
        int dy;
    };
    const Case cases[] = {
        {{960, 600}, {1920, 1080}, true, 0.5, 0, 30},     // reduced, bars above and below
        {{960, 600}, {1920, 1080}, false, 1.0, -480, -240}, // larger than the view: cut on both sides
        {{400, 400}, {100, 50}, true, 4.0, 0, 100},        // a small screen is enlarged
        {{500, 300}, {100, 100}, false, 1.0, 200, 100},
        {{960, 600}, {0, 0}, true, 1.0, 0, 0}, // no visible area yet: identity
        {{0, 0}, {1920, 1080}, true, 1.0, 0, 0},   // scaled into no view: identity
    };
    for (const Case& c : cases) {
        const QTransform t = QTmWidget::transformationFromImage2View(c.view, c.image, c.scale);
        SCOPED_TRACE(testing::Message() << c.view.width() << "x" << c.view.height() << " scale " << c.scale);
        EXPECT_DOUBLE_EQ(t.m11(), c.s);
        EXPECT_DOUBLE_EQ(t.m22(), c.s);
        EXPECT_EQ(t.dx(), c.dx);
        EXPECT_EQ(t.dy(), c.dy);
        EXPECT_TRUE(t.isInvertible());
    }
}

TEST_F(RemoteDesktopView, TakesItsViewSizeFromTheFirstResizeAndFitsTheScreen)
{
    endpoint.reset(new RemoteScreenDouble(QRect(0, 0, 1920, 1080)));
    QTmWidget fresh(endpoint, cAllServices, nullptr);
    EXPECT_EQ(fresh.lastViewSize(), QSize(-1, -1));
    EXPECT_EQ(fresh.minimumSize(), QSize(1920, 1080));
    EXPECT_EQ(fresh.sizeHint(), QSize(1920, 1080));

    make(QRect(0, 0, 1920, 1080), QSize(960, 600), true);
    EXPECT_EQ(view->lastViewSize(), QSize(960, 600));
    EXPECT_EQ(view->minimumSize(), QSize(100, 100));
    EXPECT_EQ(view->imageToViewTransform(), QTransform(0.5, 0, 0, 0.5, 0, 30));
    const QImage picture = shot();
    EXPECT_EQ(picture.pixel(480, 10), qRgb(0, 0, 0));  // the bar above the screen
    EXPECT_EQ(picture.pixel(480, 589), qRgb(0, 0, 0)); // and below
    EXPECT_NE(picture.pixel(480, 300), qRgb(0, 0, 0));
    // The frame stays one whole dark-grey pixel however the screen is scaled.
    for (int y : {29, 570})
        EXPECT_EQ(picture.pixel(480, y), QColor(Qt::darkGray).rgb()) << "row " << y;
    EXPECT_EQ(picture.pixel(480, 28), qRgb(0, 0, 0));
}

TEST_F(RemoteDesktopView, ShowsOnlyThePartOfTheScreenItsViewSourceNames)
{
    make(QRect(-200, 0, 1000, 600), QSize(300, 200), false);
    view->setViewSrc(QRect(0, 100, 200, 100)); // virtual-screen coordinates: image (200, 100)
    view->resize(300, 200);
    test_support::serveEvents();
    ASSERT_EQ(view->imageToViewTransform(), QTransform::fromTranslate(50, 50));
    const QImage picture = shot();
    EXPECT_EQ(picture.pixel(50, 50), remoteScreenPixel(200, 100));
    EXPECT_EQ(picture.pixel(249, 149), remoteScreenPixel(399, 199));
    EXPECT_EQ(picture.pixel(49, 49), QColor(Qt::darkGray).rgb()); // the frame just outside
    EXPECT_EQ(picture.pixel(20, 20), qRgb(0, 0, 0));
}

TEST_F(RemoteDesktopView, RepaintsAChangedRectangleGrownByFivePixels)
{
    make(QRect(0, 0, 400, 300), QSize(400, 300), false);
    endpoint->emitSurfaceChanged(QRect(100, 100, 10, 10));
    ASSERT_TRUE(test_support::serveEventsUntil([this] { return !view->painted.empty(); }));
    EXPECT_EQ(view->painted, std::vector<QRect>{QRect(95, 95, 20, 20)});
}

TEST_F(RemoteDesktopView, TheOverlayDarkensTheScreenHidesThePointerAndKeepsTheFrame)
{
    make(QRect(0, 0, 400, 300), QSize(420, 320), false);
    endpoint->emitPointer(report(100, 100, rc::QX_ARROW));
    ASSERT_TRUE(test_support::serveEventsUntil([this] { return view->currentPointer().shape() == rc::QX_ARROW; }));
    // The arrow's picture: its hot spot (2, 5) on (100, 100) of the screen, offset by (10, 10).
    const QRect arrow(108, 105, 32, 32);
    EXPECT_GT(differingPixels(shot(), arrow, {10, 10}), 20);
    view->painted.clear();

    view->addShadow();
    view->addShadow();
    EXPECT_EQ(view->painted.size(), 1u);
    const QImage dark = shot();
    EXPECT_EQ(differingPixels(dark, QRect(10, 10, 400, 300), {10, 10}, 63), 0);
    EXPECT_EQ(dark.pixel(9, 9), QColor(Qt::darkGray).rgb());
    EXPECT_EQ(dark.pixel(410, 310), QColor(Qt::darkGray).rgb());

    view->painted.clear();
    view->removeShadow();
    view->removeShadow();
    EXPECT_EQ(view->painted.size(), 1u);
}

TEST_F(RemoteDesktopView, WithoutGeometryItPaintsNothingAndRecoversWhenItArrives)
{
    make(QRect(), QSize(300, 200), false);
    EXPECT_TRUE(view->imageToViewTransform().isIdentity());
    const QImage empty = shot();
    EXPECT_EQ(empty.pixel(150, 100), qRgb(0, 0, 0));
    EXPECT_EQ(empty.pixel(0, 0), qRgb(0, 0, 0));

    view->resize(0, 0);
    test_support::serveEvents();
    view->resize(300, 200);
    test_support::serveEvents();
    EXPECT_TRUE(view->imageToViewTransform().isIdentity());
    move(QPoint(10, 10)); // the input path copes with the empty screen as well

    endpoint->setGeometry(QRect(0, 0, 600, 400), QRegion(0, 0, 600, 400));
    endpoint->emitGeometryChanged();
    ASSERT_TRUE(test_support::serveEventsUntil([this] { return view->sizeHint() == QSize(600, 400); }));
    view->scaleContent(true);
    view->resize(300, 200);
    test_support::serveEvents();
    EXPECT_EQ(view->imageToViewTransform(), QTransform(0.5, 0, 0, 0.5, 0, 0));
    EXPECT_EQ(shot().pixel(100, 100), remoteScreenPixel(200, 200));
}

TEST_F(RemoteDesktopView, AnImageSmallerThanItsScreenLeavesTheRestBlack)
{
    make(QRect(0, 0, 400, 300), QSize(400, 300), false);
    endpoint->setImage(endpoint->image()->copy(0, 0, 200, 100));
    const QImage picture = shot();
    EXPECT_EQ(differingPixels(picture, QRect(0, 0, 200, 100), {0, 0}), 0);
    EXPECT_EQ(picture.pixel(300, 50), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(100, 200), qRgb(0, 0, 0));
}

// ---- mouse, wheel and keys ----

TEST_F(RemoteDesktopView, ButtonsAreReportedHeldAndReleasedInEveryAction)
{
    make(QRect(0, 0, 400, 300), QSize(400, 300), false);
    view->enableRemoteControl();
    focus();
    struct Listener : hx::delegate::CallBack {
        std::vector<std::pair<QPoint, unsigned>> seen;
        void onPointer(QTmPointerEvent* e) { seen.emplace_back(e->point(), e->pressed()); }
        ~Listener() override { disconnect_all(); }
    } listener;
    view->pointerEvent().connect(&listener, &Listener::onPointer);

    mouse(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonPress, {10, 20}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    mouse(QEvent::MouseMove, {30, 40}, Qt::NoButton, Qt::RightButton | Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {30, 40}, Qt::LeftButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, {30, 40}, Qt::RightButton, Qt::NoButton);
    wheel({50, 60}, 120);

    struct Expected {
        uint32_t flags;
        QPoint at;
        int wheel;
    };
    const Expected expected[] = {
        {0x10, {10, 20}, 0}, {0x50, {10, 20}, 0}, {0x0, {30, 40}, 0},
        {0x41, {30, 40}, 0}, {0x4, {30, 40}, 0},  {0x0, {50, 60}, 120},
    };
    ASSERT_EQ(endpoint->controlled.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const MouseAction& a = endpoint->controlled[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<uint32_t>(a.flags()), expected[i].flags);
        EXPECT_EQ(QPoint(a.position().x, a.position().y), expected[i].at);
        EXPECT_EQ(a.wheel(), expected[i].wheel);
        EXPECT_EQ(a.getComment(), std::to_string(i));
    }
    // Presses and moves report 1, releases 0; the wheel reports nothing.
    const std::vector<std::pair<QPoint, unsigned>> seen{
        {{10, 20}, 1}, {{10, 20}, 1}, {{30, 40}, 1}, {{30, 40}, 0}, {{30, 40}, 0}};
    EXPECT_EQ(listener.seen, seen);
    EXPECT_TRUE(endpoint->pointed.empty());
}

TEST_F(RemoteDesktopView, RemoteControlNeedsTheFocusAndLeavingReleasesHeldInput)
{
    make(QRect(0, 0, 400, 300), QSize(400, 300), false);
    EXPECT_EQ(atConstruction.flushes, 1);

    view->enableRemoteControl();
    mouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    key(QEvent::KeyPress, 38, 0x61, "a");
    EXPECT_TRUE(endpoint->controlled.empty());
    EXPECT_TRUE(endpoint->keys.empty());
    EXPECT_FALSE(view->isRemoteControlActive());

    focus();
    EXPECT_TRUE(view->isRemoteControlActive());
    mouse(QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    key(QEvent::KeyRelease, 38, 0x61, "a");
    EXPECT_EQ(endpoint->controlled.size(), 1u);
    EXPECT_EQ(endpoint->keys, std::vector<KeyboardAction>{KeyboardAction(0x61, 'a', false)});
    EXPECT_EQ(view->trackedMouseCommands().size(), 1u);

    unfocus();
    EXPECT_FALSE(view->isRemoteControlActive());
    EXPECT_EQ(endpoint->flushes, 1);
    EXPECT_EQ(view->trackedMouseCommands().size(), 0u);
}

// The view never hears the key-up of a key let go after the focus went elsewhere: that key's
// next press may name another keysym (AltGr+q after q), and the remote side must not be left
// holding it. A key without a keysym (one Qt is given no native key for) is told by its
// character.
TEST_F(RemoteDesktopView, AKeyPressedAgainAfterAMissedReleaseLeavesNothingHeld)
{
    const struct {
        const char* what;
        quint32 firstKeysym, againKeysym;
        const char *first, *again;
    } cases[] = {
        {"another keysym", 0x71, 0x40, "q", "@"},
        {"another character without a keysym", 0, 0, "q", "Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make(QRect(0, 0, 400, 300), QSize(400, 300), false);
        view->enableRemoteControl();
        focus();
        key(QEvent::KeyPress, 24, c.firstKeysym, c.first);
        unfocus();
        focus();
        key(QEvent::KeyPress, 24, c.againKeysym, c.again);
        key(QEvent::KeyPress, 24, c.againKeysym, c.again); // auto-repeat
        key(QEvent::KeyRelease, 24, c.againKeysym, c.again);
        // Without a keysym the key goes as its (Latin-1) character's.
        const auto keysym = [](quint32 given, const char* text) { return given != 0 ? given : uint32_t(*text); };
        const uint32_t first = keysym(c.firstKeysym, c.first), again = keysym(c.againKeysym, c.again);
        const std::vector<KeyboardAction> expected{{first, uint32_t(*c.first), true},
                                                   {first, uint32_t(*c.first), false},
                                                   {again, uint32_t(*c.again), true},
                                                   {again, uint32_t(*c.again), true},
                                                   {again, uint32_t(*c.again), false}};
        EXPECT_EQ(endpoint->keys, expected);
    }
}

// The remote viewer window has a menu bar, which takes the keyboard at a tap of Alt alone, and
// a window may have shortcuts: while the view controls the remote screen, that tap, the keys
// after it and a shortcut's keys are the remote desktop's; without control they are the window's.
TEST_F(RemoteDesktopView, KeysWhileControllingGoToTheRemoteScreenNotToTheWindowsMenuOrShortcuts)
{
    endpoint.reset(new RemoteScreenDouble(QRect(0, 0, 400, 300)));
    QMainWindow window;
    QMenu* menu = window.menuBar()->addMenu("Ansicht");
    int quits = 0;
    menu->addAction("Beenden", [&quits] { ++quits; }, QKeySequence(Qt::CTRL | Qt::Key_Q));
    auto* shown = new PaintRecordingView(endpoint, cAllServices, &window);
    window.setCentralWidget(shown);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    shown->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test_support::serveEventsUntil([shown] { return shown->hasFocus(); }));
    shown->enableRemoteControl();
    const int flushes = endpoint->flushes;
    const auto typeA = [shown] {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, "a");
            QApplication::sendEvent(shown, &e);
        }
    };

    QTest::keyPress(shown, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(shown, Qt::Key_Alt);
    test_support::serveEvents();
    typeA();
    QTest::keyClick(shown, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(shown->hasFocus());
    EXPECT_TRUE(shown->isRemoteControlActive());
    EXPECT_EQ(endpoint->flushes, flushes);
    // QTest's keys carry no keysym: the Q with Ctrl goes as the letter Qt names it by.
    const std::vector<KeyboardAction> sent{{0x61, 'a', true}, {0x61, 'a', false}, {0x71, 'q', true}, {0x71, 'q', false}};
    EXPECT_EQ(endpoint->keys, sent);
    EXPECT_EQ(quits, 0);

    shown->disableInteraction();
    QTest::keyClick(shown, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    QTest::keyPress(shown, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(shown, Qt::Key_Alt);
    test_support::serveEvents();
    EXPECT_FALSE(shown->hasFocus()) << "the menu bar takes the keyboard";
}

TEST_F(RemoteDesktopView, PointerModeShowsThePointerWithOrWithoutFocusAndTracksNothing)
{
    make(QRect(0, 0, 400, 300), QSize(400, 300), false);
    view->enablePointerMouse();
    move({7, 8});
    focus();
    move({9, 10});
    EXPECT_EQ(endpoint->pointed.size(), 2u);
    EXPECT_TRUE(endpoint->controlled.empty());
    EXPECT_EQ(view->trackedMouseCommands().size(), 0u);

    // Without the pointer service nothing goes.
    make(QRect(0, 0, 400, 300), QSize(400, 300), false, service::cRemoteControlService);
    view->enablePointerMouse();
    move({7, 8});
    EXPECT_TRUE(endpoint->pointed.empty());
}

TEST_F(RemoteDesktopView, ThePointerStaysOnTheRemoteMonitors)
{
    // A 1920 x 1080 monitor with a smaller one of 1280 x 720 right of it: a gap below the latter.
    make(QRect(0, 0, 3200, 1080), QSize(3200, 1080), false);
    endpoint->setGeometry(QRect(0, 0, 3200, 1080), QRegion(0, 0, 1920, 1080) | QRegion(1920, 0, 1280, 720));
    view->enablePointerMouse();
    move({2000, 700});
    move({2000, 900}); // below the smaller monitor
    move({2100, 1000});
    ASSERT_EQ(endpoint->pointed.size(), 3u);
    EXPECT_EQ(endpoint->pointed[1].position(), hx::Point(2000, 719));
    // The box from (2000, 719) to (2100, 1000) meets the small monitor's bottom edge only.
    EXPECT_EQ(endpoint->pointed[2].position(), hx::Point(2100, 719));

    const QRegion monitors = QRegion(0, 0, 1920, 1080) | QRegion(1920, 0, 1280, 720);
    EXPECT_EQ(QTmWidget::findNearestValidPos(monitors, {1900, 1000}, {2500, 1000}), QPoint(1919, 1000));
    EXPECT_EQ(QTmWidget::findNearestValidPos(QRegion(0, 0, 10, 10), {5, 5}, {50, 50}), QPoint(9, 9));
    EXPECT_EQ(QTmWidget::findNearestValidPos(QRegion(), {5, 5}, {50, 50}), QPoint(5, 5));

    // One pixel past a monitor's left or top edge, the box between the two positions still
    // spans both columns or rows, so the pointer slides along the edge instead of sticking.
    const QRegion smallLeft = QRegion(0, 0, 1280, 720) | QRegion(1280, 0, 1920, 1080);
    EXPECT_EQ(QTmWidget::findNearestValidPos(smallLeft, {1280, 800}, {1279, 1000}), QPoint(1280, 1000));
    const QRegion lowLeft = QRegion(0, 360, 1280, 720) | QRegion(1280, 0, 1920, 1080);
    EXPECT_EQ(QTmWidget::findNearestValidPos(lowLeft, {1000, 360}, {600, 359}), QPoint(600, 360));
    // Moved up and left from inside the larger monitor into the gap above the smaller one: the
    // pointer follows the larger monitor's left edge up.
    EXPECT_EQ(QTmWidget::findNearestValidPos(lowLeft, {1300, 500}, {1200, 100}), QPoint(1280, 100));
}

// The remote screen shrinks, or loses the monitor the pointer stood on, while the pointer rests
// where the screen no longer reaches: the next position beside the picture stays on the screen
// left, at its edge nearest to where the pointer goes.
TEST_F(RemoteDesktopView, ThePointerStaysOnTheMonitorsLeftAfterTheScreenShrinks)
{
    struct Case {
        const char* what;
        QRect before;
        QRegion monitorsBefore;
        QSize view;
        bool scaled;
        QPoint rest;
        QRect after;
        QPoint next;
        QPoint expected;
    };
    const QRegion twoMonitors = QRegion(0, 0, 1920, 1080) | QRegion(1920, 0, 1280, 1024);
    const Case cases[] = {
        // Fitted into the window, the smaller screen leaves bars left and right; (790, 490) lies
        // in the right one.
        {"a smaller size", QRect(0, 0, 1920, 1200), QRegion(0, 0, 1920, 1200), {800, 500}, true, {790, 490},
         QRect(0, 0, 1024, 768), {790, 490}, {1023, 753}},
        // Unscaled, the one monitor left lies in the middle of the view, 640 pixels from its left.
        {"the second monitor gone", QRect(0, 0, 3200, 1080), twoMonitors, {3200, 1080}, false, {2500, 500},
         QRect(0, 0, 1920, 1080), {2700, 500}, {1919, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.before, c.view, c.scaled);
        endpoint->setGeometry(c.before, c.monitorsBefore);
        endpoint->emitGeometryChanged();
        test_support::serveEvents();
        view->enablePointerMouse();
        move(c.rest);
        endpoint->setGeometry(c.after, QRegion(c.after));
        endpoint->emitGeometryChanged();
        test_support::serveEvents();
        move(c.next);
        ASSERT_EQ(endpoint->pointed.size(), 2u);
        EXPECT_EQ(endpoint->pointed[1].position(), hx::Point(c.expected.x(), c.expected.y()));
    }
}

// The view source shrinks to a part of the screen the pointer's last place lies beyond: the next
// position beside the picture stays on the part shown, at its edge nearest to where it was.
TEST_F(RemoteDesktopView, ThePointerStaysOnThePartShownAfterTheViewSourceShrinks)
{
    make(QRect(0, 0, 400, 300), QSize(400, 300), false);
    view->enablePointerMouse();
    move({390, 290});
    view->setViewSrc(QRect(0, 0, 200, 150));
    test_support::serveEvents();
    ASSERT_EQ(view->imageToViewTransform(), QTransform::fromTranslate(100, 75));
    move({390, 290});
    ASSERT_EQ(endpoint->pointed.size(), 2u);
    EXPECT_EQ(endpoint->pointed[1].position(), hx::Point(199, 149));
}

TEST_F(RemoteDesktopView, ClipboardsAreExchangedOnFocusChangesWithTheClipboardServiceOnly)
{
    make(QRect(0, 0, 400, 300), QSize(400, 300), false);
    EXPECT_EQ(atConstruction.clipboardCalls, std::vector<std::string>{"snapshotLocal"});
    endpoint->localClipboardChanged = true;
    endpoint->remoteClipboardChanged = true;
    focus();
    unfocus();
    EXPECT_EQ(endpoint->clipboardCalls,
              (std::vector<std::string>{"snapshotRemote", "offerLocal", "snapshotLocal", "offerRemote"}));

    make(QRect(0, 0, 400, 300), QSize(400, 300), false, service::cRemoteControlService);
    endpoint->localClipboardChanged = true;
    focus();
    unfocus();
    EXPECT_TRUE(endpoint->clipboardCalls.empty());
    EXPECT_TRUE(atConstruction.clipboardCalls.empty());
}

TEST(RemoteDesktopKeys, AReleaseRepeatsWhatItsPressProduced)
{
    struct Receiver : rc::ControlKeyboardInterface {
        std::vector<KeyboardAction> got;
        void onKeyEvent(const KeyboardAction& a) override { got.push_back(a); }
    } receiver;
    rc::xcb::QtKey2UnicodeAdapter adapter;
    const auto send = [&](QEvent::Type type, quint32 scan, quint32 keysym, const QString& text) {
        QKeyEvent e(type, Qt::Key_A, Qt::NoModifier, scan, keysym, 0, text);
        adapter.KeyEvent(receiver, &e, type == QEvent::KeyPress);
    };
    send(QEvent::KeyPress, 50, 0xffe1, "");   // shift: a keysym, no character
    send(QEvent::KeyPress, 38, 0x41, "A");
    send(QEvent::KeyRelease, 50, 0xffe1, ""); // shift let go first
    send(QEvent::KeyRelease, 38, 0x61, "a");  // the letter's release still names "A"
    send(QEvent::KeyPress, 99, 0, "");        // neither keysym nor character: nothing
    send(QEvent::KeyPress, 40, 0, QString::fromUtf8("\xc3\xa4")); // no keysym: its character's
    const std::vector<KeyboardAction> expected{
        {0xffe1, 0xffff, true}, {0x41, 'A', true}, {0xffe1, 0xffff, false}, {0x41, 'A', false}, {0xe4, 0xe4, true}};
    EXPECT_EQ(receiver.got, expected);
}

// Values as Qt reports them under xcb for the key of A/ф on a Russian and English layout, its
// Cyrillic level active, and on a Russian layout alone (no Latin letter for Qt to name it by):
// a letter with Ctrl goes as the Latin letter Qt names it by, and so does a sign.
TEST(RemoteDesktopKeys, KeysGoAsTheKeysymsTheRemoteSideKnowsThemBy)
{
    const struct {
        const char* name;
        int qtKey;
        quint32 keysym;
        Qt::KeyboardModifiers modifiers;
        quint32 sent;
        QString text;
    } rows[] = {
        {"Ctrl", Qt::Key_A, 0x6c6, Qt::ControlModifier, 0x61, {}},
        {"Ctrl and Shift", Qt::Key_A, 0x6e6, Qt::ControlModifier | Qt::ShiftModifier, 0x41, {}},
        {"no Latin letter", 0x424, 0x6c6, Qt::ControlModifier, 0x6c6, {}},
        {"Alt on a Cyrillic level", 0x424, 0x6c6, Qt::AltModifier, 0x6c6, {}},
        {"Alt with Caps Lock", Qt::Key_F, 0x46, Qt::AltModifier, 0x66, {}},
        {"Super with Caps Lock", Qt::Key_L, 0x4c, Qt::MetaModifier, 0x6c, {}},
        {"Alt and Shift", Qt::Key_F, 0x46, Qt::AltModifier | Qt::ShiftModifier, 0x46, {}},
        {"a Ctrl digit", Qt::Key_1, 0xffb1, Qt::ControlModifier | Qt::KeypadModifier, 0xffb1, {}},
        // A key of signs on the Latin layout, Cyrillic х/Х on the active one: with Ctrl Qt names
        // the Latin sign, also with Shift; with Alt alone the key goes as its keysym; the
        // keypad's signs stay keypad keys.
        {"Ctrl and a sign", Qt::Key_BracketLeft, 0x6c8, Qt::ControlModifier, 0x5b, QString("\x1b")},
        {"Ctrl, Shift and a sign", Qt::Key_BraceLeft, 0x6e8, Qt::ControlModifier | Qt::ShiftModifier, 0x7b, {}},
        {"a Ctrl keypad sign", Qt::Key_Plus, 0xffab, Qt::ControlModifier | Qt::KeypadModifier, 0xffab, QString("+")},
        {"Ctrl and the last sign", Qt::Key_AsciiTilde, 0x6b3, Qt::ControlModifier | Qt::ShiftModifier, 0x7e, {}},
        {"Alt and a sign", Qt::Key_BracketLeft, 0x6c8, Qt::AltModifier, 0x6c8, {}},
        // Without a keysym from Qt: the character's, Latin-1 as itself, any other character
        // above 0x01000000, a character that prints nothing as none.
        {"the last Latin-1 character", Qt::Key_ydiaeresis, 0, Qt::NoModifier, 0xff, QString::fromUtf8("\xc3\xbf")},
        {"the first beyond Latin-1", Qt::Key_unknown, 0, Qt::NoModifier, 0x1000100, QString::fromUtf8("\xc4\x80")},
        {"a control character", Qt::Key_Escape, 0, Qt::NoModifier, 0xffffff, QString("\x1b")},
        // The keypad's cursor keys with the supporter's Num Lock off: the keys beside it.
        {"keypad Begin", Qt::Key_Clear, 0xff9d, Qt::KeypadModifier, 0xff58, {}},
        {"keypad Home", Qt::Key_Home, 0xff95, Qt::KeypadModifier, 0xff50, {}},
        {"keypad Insert", Qt::Key_Insert, 0xff9e, Qt::KeypadModifier, 0xff63, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        struct Receiver : rc::ControlKeyboardInterface {
            std::vector<quint32> keysyms;
            void onKeyEvent(const KeyboardAction& a) override { keysyms.push_back(a.keysym()); }
        } receiver;
        rc::xcb::QtKey2UnicodeAdapter adapter;
        for (const bool pressed : {true, false}) {
            QKeyEvent e(pressed ? QEvent::KeyPress : QEvent::KeyRelease, row.qtKey, row.modifiers, 38, row.keysym, 0,
                        row.text);
            adapter.KeyEvent(receiver, &e, pressed);
        }
        EXPECT_EQ(receiver.keysyms, std::vector<quint32>(2, row.sent));
    }
}

TEST(RemoteDesktopEchoes, AnEchoResolvesItsCommandAndEveryOlderOne)
{
    TrackMouseCommands tracked;
    tracked.track(MouseAction(rc::rfbButton1MaskDown, {10, 10}, 0));
    tracked.track(MouseAction(rc::rfbNone, {20, 20}, 0));
    EXPECT_TRUE(tracked.resolve(report(20, 20, rc::QX_ARROW)));
    EXPECT_EQ(tracked.size(), 0u);
    EXPECT_FALSE(tracked.resolve(report(10, 10, rc::QX_ARROW)));

    // A peer that never echoes: the oldest commands give way, the newer ones are still known.
    for (int i = 0; i < 300; ++i)
        tracked.track(MouseAction(rc::rfbNone, {i, 0}, 0));
    EXPECT_EQ(tracked.size(), TrackMouseCommands::cMaximumTracked);
    EXPECT_FALSE(tracked.resolve(report(43, 0, rc::QX_ARROW)));
    EXPECT_TRUE(tracked.resolve(report(44, 0, rc::QX_ARROW)));
    EXPECT_EQ(tracked.size(), 255u);
    EXPECT_TRUE(tracked.resolve(report(299, 0, rc::QX_ARROW)));
}

// ---- the remote pointer ----

TEST_F(RemoteDesktopView, PointerPicturesCoverTheirHotSpotAndNoneIsDrawnForNone)
{
    make(QRect(0, 0, 400, 300), QSize(400, 300), false);
    EXPECT_EQ(view->mouseRectOnVS(report(100, 100, rc::QX_ARROW)), QRect(QPoint(98, 95), QPoint(129, 126)));
    EXPECT_EQ(view->mouseRectOnVS(report(100, 100, rc::QX_NONE)), QRect());
    EXPECT_EQ(view->cursor(rc::QX_HAND)->hotSpot, QPoint(9, 2));

    endpoint->emitPointer(report(100, 100, rc::QX_NONE, rc::rfbButton1MaskDown));
    ASSERT_TRUE(test_support::serveEventsUntil([this] { return view->currentPointer().flags() != rc::rfbNone; }));
    EXPECT_EQ(differingPixels(shot(), QRect(80, 80, 60, 60), {0, 0}), 0);

    // Only the shape changes: the arrow shows at once, over the screen.
    endpoint->emitPointer(report(100, 100, rc::QX_ARROW, rc::rfbButton1MaskDown));
    ASSERT_TRUE(test_support::serveEventsUntil([this] { return view->currentPointer().shape() == rc::QX_ARROW; }));
    const QImage picture = shot();
    EXPECT_GT(differingPixels(picture, QRect(98, 95, 32, 32), {0, 0}), 20);
    EXPECT_EQ(differingPixels(picture, QRect(130, 130, 40, 40), {0, 0}), 0);
}

// The remote side tells the pointer's place as it likes: one at the far ends of the coordinate
// range is kept, repainted around and drawn nowhere on the screen, without any sum wrapping,
// also where the screen's corner is no origin and the view's places are moved against it.
TEST_F(RemoteDesktopView, APointerToldAtTheEndsOfTheCoordinateRangeIsDrawnNowhere)
{
    constexpr int cLeast = std::numeric_limits<int>::min();
    constexpr int cMost = std::numeric_limits<int>::max();
    for (const QRect screen : {QRect(0, 0, 400, 300), QRect(-400, -300, 400, 300)}) {
        make(screen, QSize(400, 300), false);
        for (const QPoint far : {QPoint(cLeast, cLeast), QPoint(cMost, cMost), QPoint(cLeast, cMost), QPoint(cMost, 5)}) {
            SCOPED_TRACE(std::to_string(screen.x()) + ": " + std::to_string(far.x()));
            const MouseAction told = report(far.x(), far.y(), rc::QX_ARROW);
            endpoint->emitPointer(told);
            ASSERT_TRUE(test_support::serveEventsUntil(
                [&] { return view->currentPointer().position() == hx::Point(far.x(), far.y()); }));
            EXPECT_FALSE(view->mouseRectOnVS(told).intersects(screen));
            EXPECT_EQ(differingPixels(shot(), QRect(0, 0, 400, 300), {0, 0}), 0);
        }
    }
}

TEST_F(RemoteDesktopView, AnEchoOfTheUsersCommandBecomesTheWidgetsOwnCursor)
{
    make(QRect(0, 0, 400, 300), QSize(400, 300), false);
    view->enableRemoteControl();
    focus();
    move({50, 60});
    endpoint->emitPointer(report(50, 60, rc::QX_HAND));
    ASSERT_TRUE(test_support::serveEventsUntil([this] { return view->currentPointer().shape() == rc::QX_HAND; }));
    EXPECT_TRUE(view->currentPointer().isSynthetic());
    EXPECT_EQ(view->QWidget::cursor().hotSpot(), QPoint(9, 2));
    EXPECT_EQ(view->QWidget::cursor().pixmap().size(), QSize(32, 32));
    // Shown by the local cursor, not painted into the screen.
    EXPECT_EQ(differingPixels(shot(), QRect(30, 40, 60, 60), {0, 0}), 0);

    // A new shape told on its own at that place echoes nothing: the pointer is still the
    // user's, in the new shape, and no second one is painted under it.
    endpoint->emitPointer(report(50, 60, rc::QX_IBEAM));
    ASSERT_TRUE(test_support::serveEventsUntil([this] { return view->currentPointer().shape() == rc::QX_IBEAM; }));
    EXPECT_TRUE(view->currentPointer().isSynthetic());
    EXPECT_EQ(view->QWidget::cursor().hotSpot(), QPoint(12, 13));
    EXPECT_EQ(differingPixels(shot(), QRect(30, 40, 60, 60), {0, 0}), 0);

    // A report where the user sent nothing is painted and leaves the widget's cursor alone.
    endpoint->emitPointer(report(200, 150, rc::QX_HAND));
    ASSERT_TRUE(test_support::serveEventsUntil([this] { return view->currentPointer().position() == hx::Point(200, 150); }));
    EXPECT_FALSE(view->currentPointer().isSynthetic());
    EXPECT_EQ(view->QWidget::cursor().hotSpot(), QPoint(12, 13));
    EXPECT_GT(differingPixels(shot(), QRect(191, 148, 32, 32), {0, 0}), 10);

    // A command at the spot where the pointer already is (a wheel turn there) leaves it there:
    // it is the user's at once, nothing is queued for an echo that need not come, and a new shape
    // told on its own keeps it his.
    wheel({200, 150}, 120);
    EXPECT_EQ(view->trackedMouseCommands().size(), 0u);
    EXPECT_TRUE(view->currentPointer().isSynthetic());
    EXPECT_EQ(view->QWidget::cursor().hotSpot(), QPoint(9, 2));
    EXPECT_EQ(differingPixels(shot(), QRect(180, 130, 60, 60), {0, 0}), 0);
    endpoint->emitPointer(report(200, 150, rc::QX_IBEAM));
    ASSERT_TRUE(test_support::serveEventsUntil([this] { return view->currentPointer().shape() == rc::QX_IBEAM; }));
    EXPECT_TRUE(view->currentPointer().isSynthetic());
}

// Steps of the user's commands and the remote pointer's reports; after each report the pointer
// is the user's own exactly when the report is where his commands put it. A command that does
// not move the pointer on from where the commands before it leave it gets no report of its own
// from a remote side that tells positions only, and one that tells button states tells it at
// that same spot.
TEST_F(RemoteDesktopView, OnlyTheUsersOwnCommandsMakeThePointerHis)
{
    enum Kind { Move, Click, Wheel, Report };
    struct Step {
        Kind kind;
        QPoint at;
        rc::MOUSE_SHAPE_NAME shape = rc::QX_ARROW;
        rc::MODIFIERS flags = rc::rfbNone;
        bool his = false; // after a report
    };
    const QPoint p(50, 60), q(80, 90), r(120, 40);
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"away and back, a new shape told before the remote side took the way",
         {{Move, p}, {Report, p, rc::QX_ARROW, rc::rfbNone, true}, {Move, q}, {Move, p},
          {Report, p, rc::QX_IBEAM, rc::rfbNone, true}, {Report, q, rc::QX_IBEAM, rc::rfbNone, true},
          {Report, p, rc::QX_IBEAM, rc::rfbNone, true}}},
        {"a wheel turn where the pointer is, then the customer's move away and back",
         {{Move, p}, {Report, p, rc::QX_ARROW, rc::rfbNone, true}, {Wheel, p}, {Report, r}, {Report, p}}},
        {"a click there, then the customer's move away and back",
         {{Move, p}, {Report, p, rc::QX_ARROW, rc::rfbNone, true}, {Click, p}, {Report, r}, {Report, p}}},
        {"a click at the spot of a move not yet reported",
         {{Move, q}, {Move, p}, {Click, p}, {Report, q, rc::QX_ARROW, rc::rfbNone, true},
          {Report, p, rc::QX_ARROW, rc::rfbNone, true}, {Report, r}, {Report, p}}},
        {"a click told with its button at that spot",
         {{Move, p}, {Report, p, rc::QX_ARROW, rc::rfbNone, true}, {Click, p},
          {Report, p, rc::QX_ARROW, rc::rfbButton1MaskDown, true}, {Report, p, rc::QX_ARROW, rc::rfbButton1MaskUp, true},
          {Report, r}}},
        {"a wheel turn where the customer's pointer is, then his move away and back",
         {{Report, r}, {Wheel, r}, {Report, r, rc::QX_IBEAM, rc::rfbNone, true}, {Report, q}, {Report, r}}},
        {"a new shape told where the customer's pointer is", {{Report, r}, {Report, r, rc::QX_IBEAM}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(QRect(0, 0, 400, 300), QSize(400, 300), false);
        view->enableRemoteControl();
        focus();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE(i);
            if (s.kind == Move) {
                move(s.at);
            } else if (s.kind == Wheel) {
                wheel(s.at, 120);
            } else if (s.kind == Click) {
                mouse(QEvent::MouseButtonPress, s.at, Qt::LeftButton, Qt::LeftButton);
                mouse(QEvent::MouseButtonRelease, s.at, Qt::LeftButton, Qt::NoButton);
            } else {
                endpoint->emitPointer(report(s.at.x(), s.at.y(), s.shape, s.flags));
                ASSERT_TRUE(test_support::serveEventsUntil([this, &s] {
                    const MouseAction& shown = view->currentPointer();
                    return shown.position() == hx::Point(s.at.x(), s.at.y()) && shown.shape() == s.shape &&
                           shown.flags() == s.flags;
                }));
                EXPECT_EQ(view->currentPointer().isSynthetic(), s.his);
            }
        }
    }
}

// ---- the facade ----

TEST_F(RemoteDesktopView, TheFacadeScrollsTheFullScreenOrFitsItIntoTheViewport)
{
    endpoint.reset(new RemoteScreenDouble(QRect(0, 0, 1920, 1080)));
    app_elements::window::RemoteAccessEndpointView facade(endpoint, cAllServices, nullptr);
    QWidget* scroller = facade.getWidget();
    EXPECT_EQ(scroller->objectName(), "RemoteAccessEndpointViewScroller");
    EXPECT_EQ(scroller->styleSheet(), "#RemoteAccessEndpointViewScroller{background-color: grey;}");
    EXPECT_EQ(facade.getSurface(), endpoint.get());
    EXPECT_EQ(facade.getView()->parentWidget(), facade.getViewPort());
    EXPECT_FALSE(facade.isScalingContent());
    auto* area = static_cast<QScrollArea*>(scroller);
    area->resize(800, 600);
    area->show();
    test_support::serveEvents();
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(facade.getView()->size(), QSize(1920, 1080));

    facade.scaleContent(true);
    test_support::serveEvents();
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(facade.getView()->size(), facade.getViewPort()->size());
    const QRectF shown = facade.getView()->imageToViewTransform().mapRect(QRectF(0, 0, 1920, 1080));
    EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(facade.getView()->size())).contains(shown.adjusted(0.5, 0.5, -0.5, -0.5)));
    EXPECT_LT(shown.width(), 1920);
}

// Unscaled, the scrolled view takes the remote screen's size as the screen changes, also when
// one side grows and the other shrinks, and places the picture for the size it has.
TEST_F(RemoteDesktopView, TheScrolledViewFollowsTheScreensNewSize)
{
    endpoint.reset(new RemoteScreenDouble(QRect(0, 0, 640, 480)));
    app_elements::window::RemoteAccessEndpointView facade(endpoint, cAllServices, nullptr);
    auto* area = static_cast<QScrollArea*>(facade.getWidget());
    area->resize(800, 600);
    area->show();
    test_support::serveEvents();
    ASSERT_EQ(facade.getView()->size(), facade.getViewPort()->size());
    const QSize sizes[] = {{1024, 768}, {1100, 700}, {900, 560}, {1280, 1024}, {700, 900}};
    for (const QSize& size : sizes) {
        endpoint->setGeometry(QRect(QPoint(0, 0), size), QRegion(0, 0, size.width(), size.height()));
        endpoint->emitGeometryChanged();
        test_support::serveEvents();
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QSize shown = facade.getView()->size();
        EXPECT_EQ(shown, size.expandedTo(facade.getViewPort()->size()));
        // The picture lies where the view's size places it, and so do the pointer's positions.
        const QTransform expected = QTmWidget::transformationFromImage2View(shown, size, false);
        EXPECT_EQ(facade.getView()->imageToViewTransform().dx(), expected.dx());
        EXPECT_EQ(facade.getView()->imageToViewTransform().dy(), expected.dy());
    }
}

TEST_F(RemoteDesktopView, TheFacadeAndTheEmbeddingWindowMayGoInEitherOrder)
{
    endpoint.reset(new RemoteScreenDouble(QRect(0, 0, 640, 480)));
    {
        auto window = std::make_unique<QWidget>();
        auto facade = std::make_unique<app_elements::window::RemoteAccessEndpointView>(endpoint, cAllServices, window.get());
        QPointer<QWidget> scroller = facade->getWidget();
        facade.reset();
        EXPECT_TRUE(scroller.isNull());
        EXPECT_TRUE(window->children().isEmpty());
    }
    {
        auto window = std::make_unique<QWidget>();
        app_elements::window::RemoteAccessEndpointView facade(endpoint, cAllServices, window.get());
        window.reset();
        EXPECT_EQ(facade.getWidget(), nullptr);
        EXPECT_EQ(facade.getView(), nullptr);
        facade.scaleContent(true); // nothing left to forward to
        EXPECT_FALSE(facade.isScalingContent());
        endpoint->emitSurfaceChanged(QRect(0, 0, 10, 10)); // nobody listens any more
        test_support::serveEvents();
    }
    EXPECT_EQ(endpoint.use_count(), 1);
}

TEST(RemoteDesktopNames, WindowDescriptionsPrintAndReadTheirNames)
{
    using app_elements::window::CHROME;
    using app_elements::window::STATE;
    EXPECT_EQ(hx::toString(STATE(4)), "IS_MAXIMIZED");
    EXPECT_EQ(hx::toString(STATE(1)), "IS_HIDDEN");
    EXPECT_EQ(hx::toString(app_elements::window::PRESERVE), "PRESERVE");
    EXPECT_EQ(hx::toString(STATE(16)), "unknown STATE id (16)");
    EXPECT_EQ(hx::toString(STATE(2 + 512)), "unknown STATE id (514)");
    EXPECT_EQ(hx::toString(CHROME(1)), "MAXIMIZABLE");
    EXPECT_EQ(hx::toString(CHROME(3)), "unknown CHROME id (3)");
    EXPECT_EQ(hx::toString(rc::QX_HELP), "QX_HELP");
    EXPECT_EQ(hx::toString(rc::MOUSE_SHAPE_NAME(16)), "unknown MOUSE_SHAPE_NAME id (16)");

    struct Read {
        std::string word;
        bool ok;
        int value;
    };
    for (const Read& r : {Read{"TOP_MOST", true, 8}, Read{"top_most", false, 0}, Read{"NOT_CLICKABLE", true, 512}}) {
        std::istringstream in(r.word);
        CHROME chrome = app_elements::window::NONE;
        in >> chrome;
        EXPECT_EQ(!in.fail(), r.ok) << r.word;
        EXPECT_EQ(static_cast<int>(chrome), r.value) << r.word;
    }
    for (const Read& r : {Read{"IS_NORMAL", true, 8}, Read{"SHOW_NORMAL", false, 0}, Read{"PRESERVE", true, INT32_MIN}}) {
        std::istringstream in(r.word);
        STATE state = app_elements::window::IS_DEFAULT;
        in >> state;
        EXPECT_EQ(!in.fail(), r.ok) << r.word;
        EXPECT_EQ(static_cast<int>(state), r.value) << r.word;
    }
    EXPECT_STREQ(app_elements::window::TYPE::NORMAL, "NORMAL");
}

} // namespace
