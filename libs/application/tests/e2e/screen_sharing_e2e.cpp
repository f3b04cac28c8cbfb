// A screen shared from end to end inside the test connection server, run as its command: the
// customer's side is the VNC server service as the domain model builds it (the real VNC server
// program over x11vnc on an X display of the test's own, published through its server
// connection's remote forwarding) and the OS-session resource that publishes its address; the
// supporter's side is a second server connection of this process whose objects read that
// resource and whose VNC viewer endpoint connects to the address it carries through a local
// forwarding, with the customer's password, as the supporter's viewer does. The endpoint's
// picture equals the customer's screen pixel for pixel, and so does the remote viewer window
// showing it; a change of the screen arrives, the supporter's pointer, clicks and keys (through
// the Linux key adapter) reach the customer's display, and clipboard text crosses both ways.
#include "desktopsharing_views/QTmWidget.h"
#include "desktopsharing_views/RemoteAccessEndpointView.h"
#include "domainmodel/resource/LocalWindowsSessionResource.h"
#include "doubles/PresenterRemoteAccess.h"
#include "e2e/VncViewerOnTheServer.h"
#include "middleware/common/KeyValueService.h"
#include "presentation/UI/ClientRemoteViewer.h"
#include "remote_access/vnc/VncRemoteAccessEndpoint.h"
#include "remote_control/xcb/QtKey2UnicodeAdapter.h"
#include "service/DO_Repository.h"
#include "service/DomainModelBuilder.h"
#include "support/FollowDistributed.h"
#include "support/SettledGrab.h"
#include "support/VncScreenPattern.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>

#include <boost/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using service::remote_control::KeyboardAction;
using service::remote_control::MODIFIERS;
using service::remote_control::MouseAction;
using test_support::pumpUntil;

namespace {

// Where the customer's pointer stands while the picture is compared, and the box around it into
// which x11vnc paints the pointer for a viewer that takes no pointer shapes (over the desktop an
// X of 16 x 16 pixels centred on the pointer's place).
const QPoint cPointer(600, 440);
const QRect cPointerBox(cPointer - QPoint(10, 10), QSize(21, 21));

// The screen as the display shows it, one colour a place.
using Screen = std::function<QRgb(int x, int y)>;

// The checkerboard of test_support::drawPattern: red where ((x / 8) + (y / 8)) is even, blue
// elsewhere.
QRgb checkerboard(int x, int y) { return (x / 8 + y / 8) % 2 == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255); }
QRgb green(int, int) { return qRgb(0, 255, 0); }

// The pixels of the picture outside the pointer's box that differ from the screen; all of them
// when the picture has another size than the display.
int mismatches(const QImage& picture, const Screen& screen)
{
    if (picture.size() != QSize(640, 480))
        return 640 * 480;
    int different = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            different += !cPointerBox.contains(x, y) && (picture.pixel(x, y) & 0xFFFFFF) != (screen(x, y) & 0xFFFFFF);
    return different;
}

// The supporter's key actions go straight to his viewer, as his remote-desktop view sends them.
class ViewerKeys : public service::remote_control::ControlKeyboardInterface {
public:
    explicit ViewerKeys(service::VncRemoteAccessEndpoint& viewer) : mViewer(viewer) {}
    void onKeyEvent(const KeyboardAction& action) override { mViewer.controlKeyboard(action); }

    // One key typed as Qt reports it under xcb: its keysym and its text.
    void type(uint32_t keysym, quint32 scanCode, const QString& text)
    {
        for (const bool pressed : {true, false}) {
            QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, 0, Qt::NoModifier, scanCode, keysym, 0,
                            text);
            mAdapter.KeyEvent(*this, &event, pressed);
        }
    }

private:
    service::VncRemoteAccessEndpoint& mViewer;
    service::remote_control::xcb::QtKey2UnicodeAdapter mAdapter;
};

class ScreenSharingE2E : public test_support::VncViewerOnTheServer {
protected:
    void TearDown() override
    {
        window.reset();
        closeViewer();
        sessionCopy = nullptr;
        publishing = nullptr;
        supporterObjects.reset();
        customerObjects.reset();
        VncViewerOnTheServer::TearDown();
    }

    // The objects of a client over its server connection, with the domain model's types.
    static std::unique_ptr<application::service::DO_Repository> objectsOf(test_support::ServerConnectionRig& client)
    {
        client.services()->registerType<service::KeyValueService>();
        std::unique_ptr<application::service::DO_Repository> objects(
            application::service::DO_Repository::createConnected_Repository(client.services()));
        application::dm::addDefaultClientDM_Objects(objects.get());
        return objects;
    }

    // The customer's services share his screen and his OS-session resource publishes where; the
    // supporter's objects read that resource. The address the supporter takes from it: the
    // server side's, with the VNC password.
    sl::Url shareCustomerScreen()
    {
        startServices();
        customerObjects = objectsOf(customer);
        publishing = customerObjects->instance<application::dm::LocalWindowsSessionResource>();
        if (!publishing || !publishing->resource())
            return sharingFailed("the customer has no OS-session resource");
        // Its address names the home that the customer's RPC binds after the connection stands,
        // which takes retries while an earlier test's connections still hold the first names:
        // the address is read once the home is bound.
        const auto resource = publishing->resource();
        if (!pumpUntil([&] { return customer.rpc()->isConnected(); }, 60))
            return sharingFailed("the customer's RPC never bound its home");
        supporterObjects = objectsOf(supporter);
        sessionCopy = test_support::followDistributed(supporterObjects.get(), resource->getAddr(),
                                                      [](const auto& found) { return pumpUntil(found, 60); });
        auto* session = dynamic_cast<application::dm::WindowsSessionResource*>(sessionCopy.get());
        if (!session)
            return sharingFailed("the supporter never found " + resource->getAddr());
        if (!pumpUntil([&] { return !session->vncUrl().remote().getServer().empty(); }, 60))
            return sharingFailed("the resource never carried the VNC server's address");
        sl::Url published = session->vncUrl().remote();
        published.setPassphrase(session->vncUrl().local().getPassphrase());
        return published;
    }

    sl::Url sharingFailed(const std::string& why)
    {
        sharingFailure = why;
        return sl::Url();
    }

    // The customer's screen shown by the supporter's viewer, connected to the address the
    // customer's OS-session resource publishes.
    void viewTheCustomersScreen()
    {
        ASSERT_TRUE(test_support::drawPattern(app));
        ASSERT_EQ(0, test_support::runCommand("xdotool mousemove " + std::to_string(cPointer.x()) + " "
                                              + std::to_string(cPointer.y())));
        ASSERT_TRUE(pumpUntil([&] { return pointerAt(cPointer.x(), cPointer.y()); }, 20));
        ASSERT_EQ(customer.connect(server.sshPort()), hx::NoError);
        ASSERT_EQ(supporter.connect(server.sshPort()), hx::NoError);
        const sl::Url published = shareCustomerScreen();
        ASSERT_FALSE(published.getServer().empty()) << sharingFailure << "; the VNC service's error "
                                                    << vnc->lastError();
        EXPECT_EQ(published.getPort(), vnc->serverUrl().getPort()) << "the resource carries the service's address";
        ASSERT_TRUE(connectViewer(published)) << viewerError;
        ASSERT_TRUE(pictureShows(checkerboard)) << mismatchesNow(checkerboard)
                                                << " pixels differ from the checkerboard";
    }

    // Until the viewer's picture shows the screen.
    bool pictureShows(const Screen& screen)
    {
        return pumpUntil([&] { return mismatchesNow(screen) == 0; }, 30);
    }
    int mismatchesNow(const Screen& screen) const
    {
        const boost::shared_ptr<QImage> picture = viewer->image();
        return picture ? mismatches(*picture, screen) : -1;
    }

    // The supporter's remote viewer window over the endpoint, showing the screen pixel for pixel.
    void openViewerWindow()
    {
        access = new test_support::PresenterRemoteAccess(viewer);
        window = std::make_unique<ClientRemoteViewer>(nullptr, nullptr, nullptr, access);
        window->findChild<QAction*>("actionScaleToFitWindowSize")->trigger();
        window->showMainWindow();
    }
    // Where the picture lies in the window.
    QRect pictureInWindow() const
    {
        QTmWidget* screen = window->view()->getView();
        return QRect(screen->mapTo(window.get(), screen->imageToViewTransform().map(QPoint(0, 0))), QSize(640, 480));
    }

    // What an X client on the customer's display says.
    std::string onDisplay(const std::string& command) const
    {
        const std::string output = app / "output";
        test_support::runCommand(command + " > '" + output + "' 2>&1");
        return test_support::readFile(output);
    }
    bool pointerAt(int x, int y) const
    {
        const std::string place = "x:" + std::to_string(x) + " y:" + std::to_string(y) + " ";
        return onDisplay("xdotool getmouselocation").rfind(place, 0) == 0;
    }
    static QClipboard& supportersClipboard() { return *QGuiApplication::clipboard(); }

    // The customer's server connection is the fixture's; the supporter has one of his own.
    test_support::ServerConnectionRig& customer = rig;
    std::unique_ptr<application::service::DO_Repository> customerObjects;
    std::unique_ptr<application::service::DO_Repository> supporterObjects;
    std::string sharingFailure;
    SmartPtr<application::dm::LocalWindowsSessionResource> publishing;
    SmartPtr<application::dm::DomainObject> sessionCopy;
    SmartPtr<test_support::PresenterRemoteAccess> access;
    std::unique_ptr<ClientRemoteViewer> window;
};

} // namespace

TEST_F(ScreenSharingE2E, TheSupportersViewerShowsTheCustomersScreenAndControlsIt)
{
    viewTheCustomersScreen();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(viewer->virtualScreen(), QRect(0, 0, 640, 480));

    // The supporter's remote viewer window shows the same picture.
    openViewerWindow();
    const QImage shot = test_support::settledGrab(window.get(), [&](const QImage& image) {
        return mismatches(image.copy(pictureInWindow()), checkerboard) == 0;
    });
    const QString folder = QCoreApplication::applicationDirPath() + "/dialog_screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/screen_sharing_viewer.png"));
    EXPECT_EQ(mismatches(shot.copy(pictureInWindow()), checkerboard), 0) << "in the window";
    window.reset();

    // A change of the customer's screen arrives as an update.
    ASSERT_EQ(0, test_support::runCommand("xsetroot -solid '#00ff00'"));
    EXPECT_TRUE(pictureShows(green)) << mismatchesNow(green) << " pixels are not green";

    // The pointer and its clicks, and keys typed on the supporter's side, reach the display: an
    // X client on it logs them.
    const std::string events = app / "events";
    ASSERT_EQ(0, test_support::runCommand("timeout 120 xev -root -event keyboard -event button > '" + events
                                          + "' 2>&1 &"));
    const auto logged = [&](const std::string& line) {
        return test_support::readFile(events).find(line) != std::string::npos;
    };
    // The recorder listens once it logs a key typed on the display itself.
    ASSERT_TRUE(pumpUntil(
        [&] { return test_support::runCommand("xdotool key F12") == 0 && logged("(keysym 0xffc9, F12)"); }, 20));
    viewer->controlMouse(MouseAction(MODIFIERS(0), hx::Point(123, 45), 0));
    EXPECT_TRUE(pumpUntil([&] { return pointerAt(123, 45); }, 20)) << onDisplay("xdotool getmouselocation");
    viewer->controlMouse(MouseAction(service::remote_control::rfbButton1MaskDown, hx::Point(200, 100), 0));
    viewer->controlMouse(MouseAction(service::remote_control::rfbButton1MaskUp, hx::Point(200, 100), 0));
    ViewerKeys keys(*viewer);
    keys.type(0x61, 38, "a");
    keys.type(0x35, 14, "5");
    EXPECT_TRUE(pumpUntil([&] { return logged("(keysym 0x35, 5)"); }, 20)) << test_support::readFile(events);
    EXPECT_TRUE(logged("(keysym 0x61, a)"));
    EXPECT_TRUE(logged("ButtonPress event") && logged("ButtonRelease event") && logged("button 1,"));
    EXPECT_TRUE(logged("root:(200,100)")) << "the click's place";
}

TEST_F(ScreenSharingE2E, CutTextCrossesBothWaysThroughTheCustomersCutBuffer)
{
    viewTheCustomersScreen();
    if (HasFatalFailure())
        return;

    // Text put on the customer's display reaches the supporter's clipboard, and the supporter's
    // reaches the customer's display. x11vnc exchanges the root window's cut buffer: what a
    // viewer sends lands there, and a change there is sent to the viewers (its PRIMARY and
    // CLIPBOARD watching stays idle on this display).
    viewer->snapshotRemoteClipboard();
    ASSERT_EQ(0, test_support::runCommand("printf 'from the customer' | xclip -selection buffer-cut"));
    EXPECT_TRUE(pumpUntil([&] { return viewer->hasRemoteClipboardChanged(); }, 30)) << "no cut text arrived";
    viewer->offerRemoteClipboardLocal();
    EXPECT_EQ(supportersClipboard().text(), "from the customer");
    supportersClipboard().setText("from the supporter");
    viewer->offerLocalClipboardRemote();
    EXPECT_TRUE(pumpUntil([&] { return onDisplay("xclip -o -selection buffer-cut") == "from the supporter"; }, 30))
        << onDisplay("xclip -o -selection buffer-cut");
}
