// The remote viewer window on an X display of its own under openbox: its form and menu, fit to
// window and full screen through the two actions, control or pointer and the title following the
// remote-access object, Tab and Shift+Tab reaching a controlled screen, focus loss releasing held
// input, the live-viewer check at release, the missing close button, and screenshots of a known
// remote picture scaled into it (centred, framed, overlaid, with the remote pointer). A child run
// of the program plays the window on the parent's display. Part of the generic dialog's program,
// whose environment makes the Qt application and loads the shared resource bundle.
#include "LibraryLifetime.h"
#include "command_line/CommandLine.h"
#include "desktopsharing_views/QTmWidget.h"
#include "desktopsharing_views/RemoteAccessEndpointView.h"
#include "doubles/PresenterRemoteAccess.h"
#include "presentation/UI/ClientRemoteViewer.h"
#include "private/PerformSleep.h"
#include "support/RemoteScreenDouble.h"
#include "support/SettledGrab.h"
#include "support/WindowManagerRerun.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const cViewerChild = "MELKO_REMOTE_VIEWER_CHILD";

// The presentation as the viewer follows it: who controls and what the title says are the
// test's to change, announced like the real object does.
class ViewerRemoteAccess : public test_support::PresenterRemoteAccess {
public:
    using PresenterRemoteAccess::PresenterRemoteAccess;

    void change(bool controller, const std::string& text)
    {
        iControl = controller;
        mInfo = text;
        notifyChange();
    }
    std::string info() const override { return mInfo; }
    bool iAmControler() const override { return iControl; }

private:
    bool iControl = true;
    std::string mInfo = "Jürgen Maier";
};

class RemoteViewerChild : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv(cViewerChild))
            GTEST_SKIP() << "runs as a child only";
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        // Errors to the console, where the release check's line is read; the log starts with
        // its first line and reads the command line then.
        hx::commandLineInterface::globalInstance("--enableLog 4 1");
        screen.reset(new test_support::RemoteScreenDouble(QRect(0, 0, 1920, 1080)));
        access = new ViewerRemoteAccess(screen);
        viewer = std::make_unique<ClientRemoteViewer>(nullptr, nullptr, nullptr, access);
    }
    void TearDown() override
    {
        viewer.reset();
        test_support::serveEvents();
    }

    QTmWidget* view() const { return viewer->view()->getView(); }
    QAction* action(const char* name) const { return viewer->findChild<QAction*>(name); }

    void showAndWait()
    {
        viewer->showMainWindow();
        viewer->activateWindow();
        ASSERT_TRUE(test_support::serveEventsUntil(
            [this] { return viewer->windowHandle() && viewer->windowHandle()->isExposed() && viewer->isActiveWindow(); }));
    }

    // A mouse move over the middle of the remote screen view.
    void moveOverView()
    {
        const QPoint middle = view()->rect().center();
        QMouseEvent move(QEvent::MouseMove, middle, view()->mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view(), &move);
    }

    boost::shared_ptr<test_support::RemoteScreenDouble> screen;
    SmartPtr<ViewerRemoteAccess> access;
    std::unique_ptr<ClientRemoteViewer> viewer;
};

TEST_F(RemoteViewerChild, StartsAsAnUnclosable800x600WindowFittingTheScreenIntoIt)
{
    EXPECT_EQ(viewer->size(), QSize(800, 600));
    EXPECT_EQ(viewer->objectName(), "ClientRemoteViewer");
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), QString::fromUtf8("Jürgen Maier")) << "the title is info(), read as UTF-8";
    EXPECT_EQ(viewer->title(), viewer->windowTitle());
    EXPECT_FALSE(viewer->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(viewer->windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_TRUE(viewer->windowFlags() & Qt::WindowTitleHint) << "the title bar stays";
    EXPECT_EQ(viewer->centralWidget(), viewer->view()->getWidget());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(viewer->findChild<QWidget*>("centralwidget"), nullptr) << "the placeholder was replaced";

    auto* menu = viewer->findChild<QMenu*>("menuView");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Ansicht");
    ASSERT_EQ(viewer->menuBar()->actions().size(), 1);
    EXPECT_EQ(viewer->menuBar()->actions().front(), menu->menuAction());
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], action("actionScaleToFitWindowSize"));
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2], action("actionFullscreen"));
    EXPECT_EQ(entries[0]->text(), "In Fenster einpassen");
    EXPECT_EQ(entries[2]->text(), "Vollbild an / aus");
    EXPECT_EQ(entries[2]->toolTip(), "Vollbild");
    EXPECT_FALSE(entries[2]->isCheckable());

    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_TRUE(viewer->view()->isScalingContent());
    entries[0]->trigger();
    EXPECT_FALSE(viewer->view()->isScalingContent()) << "unchecked shows the screen pixel for pixel";
    entries[0]->trigger();
    EXPECT_TRUE(viewer->view()->isScalingContent());
}

TEST_F(RemoteViewerChild, FullScreenActionTogglesAndAnnouncesEachTime)
{
    showAndWait();
    const QRect normal = viewer->geometry();
    std::vector<ClientRemoteViewer*> requests;
    QObject::connect(viewer.get(), &ClientRemoteViewer::toggleFullscreenRequest,
                     [&](ClientRemoteViewer* v) { requests.push_back(v); });
    QAction* fullscreen = action("actionFullscreen");
    const QSize screenSize = viewer->screen()->size();

    fullscreen->trigger();
    EXPECT_TRUE(viewer->isFullScreen());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front(), viewer.get());
    EXPECT_TRUE(test_support::serveEventsUntil([&] { return viewer->size() == screenSize; }))
        << "the window manager gave " << viewer->width() << "x" << viewer->height();

    fullscreen->trigger();
    EXPECT_FALSE(viewer->isFullScreen());
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_TRUE(test_support::serveEventsUntil([&] { return viewer->size() == normal.size(); }))
        << "back to " << viewer->width() << "x" << viewer->height();
}

TEST_F(RemoteViewerChild, FollowsControlAndTitleOfTheRemoteAccessObject)
{
    showAndWait();
    view()->setFocus();
    ASSERT_TRUE(test_support::serveEventsUntil([this] { return view()->hasFocus(); }));
    EXPECT_TRUE(view()->isRemoteControlActive()) << "the controller gets remote control";
    moveOverView();
    EXPECT_EQ(screen->controlled.size(), 1u);
    EXPECT_TRUE(screen->pointed.empty());

    access->change(false, "Präsentation von Petra");
    EXPECT_TRUE(test_support::serveEventsUntil(
        [this] { return viewer->windowTitle() == QString::fromUtf8("Präsentation von Petra"); }));
    EXPECT_FALSE(view()->isRemoteControlActive()) << "control taken away";
    moveOverView();
    EXPECT_EQ(screen->controlled.size(), 1u);
    EXPECT_EQ(screen->pointed.size(), 1u) << "the pointer alone";

    // Another remote-access object: the old one no longer decides.
    SmartPtr<ViewerRemoteAccess> other = new ViewerRemoteAccess(screen);
    viewer->set(other);
    EXPECT_EQ(viewer->resource(), other);
    EXPECT_EQ(viewer->windowTitle(), QString::fromUtf8("Jürgen Maier"));
    access->change(false, "veraltet");
    other->change(true, "Zweite Präsentation");
    EXPECT_TRUE(test_support::serveEventsUntil(
        [this] { return viewer->windowTitle() == QString::fromUtf8("Zweite Präsentation"); }));
    test_support::serveEvents();
    EXPECT_EQ(viewer->windowTitle(), QString::fromUtf8("Zweite Präsentation")) << "the old object is not followed";
}

// The window holds more than the screen view (its scroll area takes the focus too): while the
// user controls the remote screen, Tab and Shift+Tab are keys of the remote desktop, as they
// are for a form filled in there, and the view keeps the focus and with it the control.
// Without control they move the focus as anywhere else.
TEST_F(RemoteViewerChild, TabAndShiftTabReachTheControlledScreenAndKeepTheControl)
{
    showAndWait();
    const auto send = [this](QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 keysym,
                             const QString& text) {
        QKeyEvent event(type, key, modifiers, 23, keysym, 0, text);
        QApplication::sendEvent(view(), &event);
    };
    const auto press = [&send](Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 keysym, const QString& text) {
        send(QEvent::KeyPress, key, modifiers, keysym, text);
    };
    view()->setFocus();
    ASSERT_TRUE(test_support::serveEventsUntil([this] { return view()->hasFocus(); }));
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        quint32 keysym;
        QString text;
    } keys[] = {{"Tab", Qt::Key_Tab, Qt::NoModifier, 0xff09, "\t"},
                {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 0xfe20, QString()}};
    size_t sent = 0;
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        press(k.key, k.modifiers, k.keysym, k.text);
        EXPECT_EQ(screen->keys.size(), ++sent) << "the key went to the remote side";
        EXPECT_TRUE(view()->hasFocus());
        EXPECT_TRUE(view()->isRemoteControlActive());
        // Let go before the next key, which comes on the same key with another keysym.
        send(QEvent::KeyRelease, k.key, k.modifiers, k.keysym, k.text);
        EXPECT_EQ(screen->keys.size(), ++sent);
    }

    access->change(false, "Präsentation von Petra");
    ASSERT_TRUE(test_support::serveEventsUntil([this] { return !view()->isRemoteControlActive(); }));
    press(Qt::Key_Tab, Qt::NoModifier, 0xff09, "\t");
    EXPECT_FALSE(view()->hasFocus()) << "the pointer alone: Tab moves the focus on";
    EXPECT_EQ(screen->keys.size(), sent);
}

TEST_F(RemoteViewerChild, LosingTheFocusReleasesHeldInputOnce)
{
    const int before = screen->flushes;
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(viewer.get(), &in);
    EXPECT_EQ(screen->flushes, before);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(viewer.get(), &out);
    EXPECT_EQ(screen->flushes, before + 1);
}

TEST_F(RemoteViewerChild, ReleaseCheckNamesTheLiveViewersOnce)
{
    const auto releaseLines = [] {
        testing::internal::CaptureStdout();
        hx::getManagerLifetimeEvent()(hx::LAYER_RELEASING);
        const std::string out = testing::internal::GetCapturedStdout();
        std::vector<std::string> lines;
        size_t at = 0;
        while ((at = out.find("active instances.", at)) != std::string::npos) {
            const size_t head = out.rfind('\n', at);
            const size_t begin = head == std::string::npos ? 0 : head + 1;
            lines.push_back(out.substr(begin, out.find('\n', at) - begin));
            at += 1;
        }
        return lines;
    };
    auto second = std::make_unique<ClientRemoteViewer>(nullptr, nullptr, nullptr, access);
    std::vector<std::string> lines = releaseLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().find("LogError"), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find("still 2 active instances."), std::string::npos) << lines.front();
    second.reset();
    viewer.reset();
    EXPECT_TRUE(releaseLines().empty()) << "no viewer alive";
}

// ---- screenshots ----

// The window's picture once the X server has drawn it all.
QImage viewerShot(QWidget* window)
{
    test_support::serveEvents();
    return test_support::settledGrab(window, [](const QImage&) { return true; });
}

void saveShot(const QImage& shot, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + "/remote_viewer_screenshots";
    QDir().mkpath(folder);
    ASSERT_TRUE(shot.save(folder + "/" + name + ".png"));
}

bool near(const QColor& got, QRgb want, int tolerance)
{
    return std::abs(got.red() - qRed(want)) <= tolerance && std::abs(got.green() - qGreen(want)) <= tolerance &&
           std::abs(got.blue() - qBlue(want)) <= tolerance;
}

// A remote pixel darkened by the overlay RGBA(0, 0, 0, 192).
QRgb shadowed(QRgb c)
{
    const auto dark = [](int v) { return v * 63 / 255; };
    return qRgb(dark(qRed(c)), dark(qGreen(c)), dark(qBlue(c)));
}

TEST_F(RemoteViewerChild, ScreenshotShowsTheRemotePictureCentredFramedAndOverlaid)
{
    access->change(false, "Bildschirm von Petra");
    showAndWait();
    QTmWidget* widget = view();
    const QPoint origin = widget->mapTo(viewer.get(), QPoint());
    const QImage shot = viewerShot(viewer.get());
    saveShot(shot, "scaled");
    ASSERT_EQ(shot.size(), viewer->size());

    // 1920 x 1080 scaled into the view, centred: equal margins on either side.
    const QTransform toView = widget->imageToViewTransform();
    const QRect placed = toView.mapRect(QRectF(0, 0, 1920, 1080)).toAlignedRect();
    ASSERT_LT(placed.width(), 1920) << "scaled down";
    EXPECT_LE(std::abs(placed.left() - (widget->width() - placed.right() - 1)), 1) << "centred across";
    EXPECT_LE(std::abs(placed.top() - (widget->height() - placed.bottom() - 1)), 1) << "centred down";
    ASSERT_TRUE(placed.top() > 0 || placed.left() > 0) << "a margin shows the frame";

    // Samples of the picture, away from where its colour channels wrap at 256.
    const QTransform toImage = toView.inverted();
    int samples = 0;
    for (int y = placed.top() + 8; y < placed.bottom() - 8; y += 23) {
        for (int x = placed.left() + 8; x < placed.right() - 8; x += 29) {
            const QPoint remote = toImage.map(QPointF(x + 0.5, y + 0.5)).toPoint();
            if (remote.x() % 256 < 8 || remote.x() % 256 > 247 || remote.y() % 256 < 8 || remote.y() % 256 > 247)
                continue;
            ++samples;
            EXPECT_TRUE(near(shot.pixelColor(origin + QPoint(x, y)), test_support::remoteScreenPixel(remote.x(), remote.y()), 5))
                << "view (" << x << ", " << y << ") shows remote (" << remote.x() << ", " << remote.y() << ")";
        }
    }
    EXPECT_GT(samples, 100);

    // The one-pixel dark-grey frame just outside the picture, on the sides with a margin.
    const QColor frame(Qt::darkGray);
    const QPoint mid = placed.center();
    if (placed.top() > 0) {
        EXPECT_EQ(shot.pixelColor(origin + QPoint(mid.x(), placed.top() - 1)), frame);
        EXPECT_EQ(shot.pixelColor(origin + QPoint(mid.x(), placed.bottom() + 1)), frame);
        EXPECT_NE(shot.pixelColor(origin + QPoint(mid.x(), placed.top() - 2)), frame) << "one pixel only";
    }
    if (placed.left() > 0) {
        EXPECT_EQ(shot.pixelColor(origin + QPoint(placed.left() - 1, mid.y())), frame);
        EXPECT_EQ(shot.pixelColor(origin + QPoint(placed.right() + 1, mid.y())), frame);
        EXPECT_NE(shot.pixelColor(origin + QPoint(placed.left() - 2, mid.y())), frame) << "one pixel only";
    }

    viewer->view()->addShadow();
    const QImage dark = viewerShot(viewer.get());
    saveShot(dark, "scaled_shadow");
    const QPoint probe(placed.left() + placed.width() / 3, placed.top() + placed.height() / 3);
    const QPoint remote = toImage.map(QPointF(probe) + QPointF(0.5, 0.5)).toPoint();
    const QColor before = shot.pixelColor(origin + probe);
    EXPECT_TRUE(near(dark.pixelColor(origin + probe), shadowed(before.rgb()), 2))
        << "remote (" << remote.x() << ", " << remote.y() << ") under RGBA(0, 0, 0, 192)";
}

TEST_F(RemoteViewerChild, ScreenshotShowsTheRemotePointerAtItsPositionLessTheHotSpot)
{
    access->change(false, "Bildschirm von Petra");
    // Pixel for pixel, so the pointer picture shows unscaled.
    screen->setGeometry(QRect(0, 0, 400, 300), QRegion(0, 0, 400, 300));
    screen->emitGeometryChanged();
    action("actionScaleToFitWindowSize")->trigger();
    showAndWait();
    const service::remote_control::MouseAction arrow = [] {
        service::remote_control::MouseAction a(service::remote_control::rfbNone, hx::Point(200, 150), 0);
        a.update(service::remote_control::QX_ARROW);
        return a;
    }();
    screen->emitPointer(arrow);
    QTmWidget* widget = view();
    ASSERT_TRUE(test_support::serveEventsUntil([&] { return widget->currentPointer().shape() == service::remote_control::QX_ARROW; }));
    const QTmWidget::Cursor* picture = widget->cursor(service::remote_control::QX_ARROW);
    ASSERT_NE(picture, nullptr);
    const QImage pointer = picture->pixmap->toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(pointer.isNull());

    const QImage shot = viewerShot(viewer.get());
    saveShot(shot, "pointer");
    const QPoint corner = widget->mapTo(viewer.get(), widget->imageToViewTransform().map(QPoint(200, 150) - picture->hotSpot));
    int opaque = 0;
    for (int y = 0; y < pointer.height(); ++y) {
        for (int x = 0; x < pointer.width(); ++x) {
            const QRgb p = pointer.pixel(x, y);
            if (qAlpha(p) != 255)
                continue;
            ++opaque;
            EXPECT_EQ(shot.pixelColor(corner + QPoint(x, y)), QColor(p)) << "pointer pixel (" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(opaque, 20) << "the arrow has a body";
    // Beside the picture the remote screen shows.
    const QPoint beside = QPoint(200, 150) - picture->hotSpot + QPoint(pointer.width() + 3, 0);
    EXPECT_TRUE(near(shot.pixelColor(widget->mapTo(viewer.get(), widget->imageToViewTransform().map(beside))),
                     test_support::remoteScreenPixel(beside.x(), beside.y()), 0));
}

// The window manager draws the title as given: a presenter's name that holds U+202E must not
// turn the rest around there ("rechnung", U+202E, "fdp.exe" read as a PDF file), so the title
// names the control instead.
TEST_F(RemoteViewerChild, TitleShowsTheControlsThatTurnAPresentersNameAround)
{
    access->change(false, QString::fromUtf8("rechnung\u202Efdp.exe \u0645\u0631\u062D\u0628\u0627").toStdString());
    showAndWait();
    const QString shown = QString::fromUtf8("rechnung[U+202E]fdp.exe \u0645\u0631\u062D\u0628\u0627");
    EXPECT_EQ(viewer->windowTitle(), shown);
    EXPECT_EQ(viewer->view()->getWidget()->accessibleName(), shown);
    test_support::serveEvents();
    saveShot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "title_with_override");
}

TEST(RemoteViewerWindow, UnderAWindowManager)
{
    if (std::getenv(cViewerChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager("RemoteViewerChild.*", cViewerChild), 0);
}

} // namespace
