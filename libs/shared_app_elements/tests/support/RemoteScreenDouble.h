#pragma once
// A remote screen for the view's tests: a picture with its virtual screen and monitors, the calls
// the view makes recorded in order, and its geometry, surface and pointer reports emitted from a
// thread of its own, as a real endpoint does. The GUI thread needs a call queue served by Qt's
// event loop (guiThreadWithCallQueue of OffscreenQt.h, or the program's own application), so
// those reports reach the view as they do in the program. This file holds no sanitizer hooks,
// so test programs of other libraries may link it beside their own.

#include "remote_access/UnrecordedRemoteAccessEndpoint.h"
#include "support/Worker.h"

#include <QImage>
#include <QRegion>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace test_support {

// Serves Qt events until the condition holds, for at most five seconds; answers the condition.
bool serveEventsUntil(const boost::function<bool()>& condition);
// Serves the events already posted.
void serveEvents();

class RemoteScreenDouble : public service::UnrecordedRemoteAccessEndpoint {
public:
    using MouseAction = service::remote_control::MouseAction;

    // A picture of the given size whose pixels tell their own position, on one monitor.
    explicit RemoteScreenDouble(const QRect& screen);

    // Replaces the layout; the caller reports it with emitGeometryChanged.
    void setGeometry(const QRect& screen, const QRegion& monitors);
    // Replaces the picture alone, so that it may disagree with the layout.
    void setImage(const QImage& picture) { mImage.reset(new QImage(picture)); }

    const QRect& virtualScreen() const override { return mScreen; }
    const QRegion& monitorRgn() const override { return mMonitors; }
    boost::shared_ptr<QImage> image() const override { return mImage; }

    void controlMouse(const MouseAction& a) override { controlled.push_back(a); }
    void pointerMouse(const MouseAction& a) override { pointed.push_back(a); }
    void controlKeyboard(const service::remote_control::KeyboardAction& k) override { keys.push_back(k); }
    void flushState() override { ++flushes; }
    void snapshotLocalClipboard() override { clipboardCalls.push_back("snapshotLocal"); }
    void snapshotRemoteClipboard() override { clipboardCalls.push_back("snapshotRemote"); }
    bool hasLocalClipboardChanged() override { return localClipboardChanged; }
    bool hasRemoteClipboardChanged() override { return remoteClipboardChanged; }
    void offerLocalClipboardRemote() override { clipboardCalls.push_back("offerLocal"); }
    void offerRemoteClipboardLocal() override { clipboardCalls.push_back("offerRemote"); }

    void connectAppsharing(const sl::Url&, const sl::Url&) override {}
    void connectClipboard(const sl::Url&) override {}
    void connectPointerMouse(const sl::Url&) override {}
    void disconnectAll() override {}

    // Each emits on the endpoint's own thread and returns once it has.
    void emitGeometryChanged();
    void emitSurfaceChanged(const QRect& r);
    void emitPointer(const MouseAction& report);

    std::vector<MouseAction> controlled;
    std::vector<MouseAction> pointed;
    std::vector<service::remote_control::KeyboardAction> keys;
    std::vector<std::string> clipboardCalls;
    int flushes = 0;
    bool localClipboardChanged = false;
    bool remoteClipboardChanged = false;

private:
    QRect mScreen;
    QRegion mMonitors;
    boost::shared_ptr<QImage> mImage;
    Worker mOwnThread{"remote screen"};
};

// The colour the double's picture has at an image position.
QRgb remoteScreenPixel(int x, int y);

} // namespace test_support
