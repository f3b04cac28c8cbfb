#pragma once
// The remote screen of a computer that shares it over VNC: its picture and monitor layout, the
// local user's keys, pointer and wheel, and clipboard text both ways. The VNC server is reached
// only through a local port forwarding that the network connection service opens through the
// server connection; the RFB client runs against the forwarding's local end.
//
// Threads: every operation is called on the owner thread (the one that created the endpoint),
// where the results and the geometry changes arrive. Each connection attempt has its own
// connection thread "VncRemoteAccessEndpoint": it connects (10 s), runs the handshake (30 s per
// read), the message loop, decodes and paints into the picture, and is the only writer to the
// RFB socket: the owner's input and clipboard messages are queued to it. The picture and the
// server's clipboard text are guarded by one lock; the geometry is the owner thread's own,
// updated there from what the connection thread reports. The owner never waits for the server.
//
// The endpoint is itself the RFB client record: the library's callbacks get the record and turn
// it back into the endpoint, so a callback always reaches its own endpoint.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "remote_access/UnrecordedRemoteAccessEndpoint.h"
#include "remote_access/vnc/VncHeldInput.h"
#include "remote_access/vnc/VncInput.h"
#include "rfb/rfbclient.h"
#include "smart_ptr/SmartPtr.h"
#include "transport/Url.h"

#include <boost/function.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hx::threading {
class ThreadInfo;
class ThreadObj;
} // namespace hx::threading

namespace service {

class ServiceRepository;
class VncConnectionMailbox;

class VncRemoteAccessEndpoint : public UnrecordedRemoteAccessEndpoint,
                                public hx::delegate::CallBack,
                                public vncclient::_rfbClient {
public:
    using SuccessCallback = boost::function<void()>;
    using FailureCallback = boost::function<void(hx::ErrorID)>;

    explicit VncRemoteAccessEndpoint(ServiceRepository& repository);
    ~VncRemoteAccessEndpoint() override;

    const std::vector<QRect>& monitors() const override { return mMonitors; }
    const QRect& virtualScreen() const override { return mVirtualScreen; }
    const QRegion& monitorRgn() const override { return mMonitorRgn; }
    boost::shared_ptr<QImage> image() const override;
    // A deep copy of the picture, taken under the lock the connection thread paints under, so
    // that it holds whole updates only; null while there is none. Any thread may call it.
    QImage copyOfImage() const;

    // The first URL is the VNC server's; the second is not used.
    void connectAppsharing(const sl::Url& appSharing, const sl::Url& remoteControl) override;
    void connectClipboard(const sl::Url&) override {}
    void connectPointerMouse(const sl::Url&) override {}
    // Ends the connection and forgets its URL, so the same URL connects again, and its picture,
    // monitor layout and clipboard text, so that nothing of it is shown or taken until the next
    // connection's.
    void disconnectAll() override;

    void controlKeyboard(const remote_control::KeyboardAction& action) override;
    void controlMouse(const remote_control::MouseAction& action) override;
    // Releases the keys held and the pointer's buttons on the screen, the buttons where the
    // pointer last stood on it; without a connection, once a reconnect to the same screen has
    // done its handshake, the buttons where the last pointer event that reached it stood.
    void flushState() override;

    void snapshotLocalClipboard() override;
    void snapshotRemoteClipboard() override;
    // Whether the user changed the local clipboard since the snapshot; without one, any change.
    bool hasLocalClipboardChanged() override;
    bool hasRemoteClipboardChanged() override;
    // Sends the local text as cut text; nothing without a text, and one longer than a server
    // takes stays here, logged.
    void offerLocalClipboardRemote() override;
    // The server's text becomes the local clipboard's: put there by a view, it counts as no
    // change of the local user's at any endpoint until he copies something himself.
    void offerRemoteClipboardLocal() override;

    // Connects unless the URL is the one connected or being connected; the outcome is logged.
    // Another URL than the last forgets the former screen's picture, layout and clipboard text first.
    virtual void connect(const sl::Url& url);
    // Ends the connection (reported as sl_DisconnectByUser); the URL stays.
    virtual void disconnect();

    // One connection attempt, the URL's passphrase as the VNC password. onSuccess follows a
    // completed handshake; onFailure reports a failed forwarding (the service's error), a refused
    // password (sl_ClientWrongPassword), any other failed handshake (sl_InvalidServerAddress),
    // and the end of a running connection (sl_ConnectionClosed, sl_TimeOut, sl_DisconnectByUser);
    // an attempt that cannot have its thread or the descriptors to stop it fails at once with
    // sl_InsufficientRessources.
    // Both run on the owner thread; an attempt replaced by a newer one reports nothing more.
    void connect(const sl::Url& url, const SuccessCallback& onSuccess, const FailureCallback& onFailure);

    void onSuc();
    void onFail(hx::ErrorID error);

private:
    struct Attempt;

    // NoError, or why the attempt cannot run: sl_InsufficientRessources without a thread, or
    // its mailbox's pipes, made as a socket is (hx_UnknownOsNetworkError for another failure).
    hx::ErrorID startThreadAndResetMouseStates();
    void createTunnelViaLocalPortForwarding(const sl::Url& url, uint64_t attempt);
    void onLocalPortForwarding(const sl::Url& localUrl, uint64_t attempt);
    void getRfbClientAndSetMethods();
    static std::string serverIPAndPortFrom(const sl::Url& url);
    // Connection thread: connect, handshake, message loop, release; the outcome is posted.
    void runConnection(const std::string& address, uint64_t attempt);
    hx::ErrorID runMessageLoop();
    void releaseRecord();
    void cleanupConnection();

    // Owner thread: what the connection thread reports.
    void onConnected(uint64_t attempt, int width, int height);
    void onEnded(uint64_t attempt, hx::ErrorID error);
    void onFrameSize(uint64_t attempt, int width, int height);
    void onMonitorList(uint64_t attempt, const std::vector<vncclient::_rfbRect>& monitors);
    void updateGeometry();
    // Releases the keys held there, ends the connection and forgets its screen and its clipboard
    // text, dropping the reports still on their way.
    void leaveScreen();
    void forgetScreen();
    void forgetRemoteClipboard();
    void setOwnerFeedback();

    // Queues input for the connection thread while a connection runs or is being opened.
    void sendToServer(VncInput input);
    // A pointer position on the virtual screen in frame-buffer pixels.
    QPoint toFrameBuffer(int x, int y) const;
    void sendPointer(int x, int y, int mask);
    static std::string currentLocalClipboard();

    // A new picture of the frame buffer's size; false when it cannot be had.
    bool initImageAndPainter();

    // Record callbacks, on the connection thread.
    static vncclient::rfbBool mallocRFBClientFrameBuffer(vncclient::rfbClient* client);
    static void gotRFBClientFrameBufferUpdate(vncclient::rfbClient* client, int x, int y, int w, int h);
    static void gotRFBXCutText(vncclient::rfbClient* client, const char* text, int length);
    static void gotRFBMonitorList2(vncclient::rfbClient* client, int count, vncclient::_rfbRect* records);
    static vncclient::rfbBool handleRFBCursorPos(vncclient::rfbClient* client, int x, int y);
    static char* getServerPassword(vncclient::rfbClient* client);

    ServiceRepository& mRepository;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
    SmartPtr<hx::threading::ThreadObj> mThread;
    std::shared_ptr<VncConnectionMailbox> mMailbox;
    std::unique_ptr<Attempt> mAttempt;
    uint64_t mAttemptNumber = 0;
    // The attempt whose frame size and monitor reports lay out the screen; none once
    // disconnectAll has forgotten it.
    uint64_t mShownAttempt = 0;
    sl::Url mUrl;
    // The URL the result lines name: that of the latest connect(url), kept when mUrl is
    // cleared before the end of its connection is reported.
    sl::Url mReportedUrl;
    std::string mServerPassword;

    // The picture, the server's clipboard text and the virtual screen's corner that the
    // connection thread reads are guarded by mLock.
    mutable std::mutex mLock;
    boost::shared_ptr<QImage> mImage;
    std::string mRemoteClipboard;
    QPoint mVirtualTopLeft;

    // Owner thread only.
    std::string mRemoteClipboardSnapshot;
    // The local clipboard's change count at the last snapshot; none before the first.
    std::optional<uint64_t> mLocalClipboardSnapshot;
    std::vector<QRect> mMonitors;
    QRect mVirtualScreen;
    QRegion mMonitorRgn;
    std::vector<vncclient::_rfbRect> mRemoteMonitors;
    int mFrameWidth = 0;
    int mFrameHeight = 0;
    // The latest pointer action on the screen shown; none before its first.
    std::optional<remote_control::MouseAction> mLastMouseAction;
    int mButtonMask = 0;
    // What the input holds pressed on the screen shown, also over a connection to it that broke
    // off, as of the end of the last attempt: the running attempt's mailbox keeps it meanwhile.
    VncHeldInput mHeldInput;

    // Connection thread only. The attempt it runs, which its layout reports carry.
    uint64_t mRunningAttempt = 0;
    remote_control::MouseAction mCursorAction;
    vncclient::MallocFrameBufferProc mDefaultMallocFrameBuffer = nullptr;

    // Set by the connection thread once the handshake is done, cleared when the connection ends.
    std::atomic<bool> mConnected{false};

    // Deliveries from the connection thread to the owner thread, bound to this endpoint.
    hx::delegate::signal<void(uint64_t, int, int)> mConnectedFeedback;
    hx::delegate::signal<void(uint64_t, hx::ErrorID)> mEndedFeedback;
    hx::delegate::signal<void(uint64_t, int, int)> mFrameSizeFeedback;
    hx::delegate::signal<void(uint64_t, const std::vector<vncclient::_rfbRect>&)> mMonitorFeedback;
};

} // namespace service
