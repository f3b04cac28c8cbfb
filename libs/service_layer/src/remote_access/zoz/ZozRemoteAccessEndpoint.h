#pragma once
// The remote screen over ZOZ, the system's remote-object protocol: it shows the shared screen
// of a computer that publishes its window model, input control, pointer and clipboard as
// remote objects, sends keyboard, mouse and pointer input to them and exchanges clipboards by
// reference. It owns a private ZOZ stack: its own RPC server and type registry, a hub for the
// framed channels and one logical connection per server host and port, shared by the three
// service groups (app sharing, clipboard, pointer) whose URLs name that host and port.
//
// A group connected once to a URL does nothing when asked again for the same URL while that
// request stands; a group whose connection failed or closed forgets its URL, so the same URL
// connects again. Only the connection of the URL a group stands on acts on its objects: the
// report of an earlier one, left for another URL, is dropped, and so is a success that comes
// after the group was disconnected. A connection a disconnect closes is left: an ask for its
// address waits until its close has come back and then gets a connection of its own, and the
// left connection's failure does not undo a group asked for its URL again. A group's report of
// the URL it stands on, success or failure, also leaves every connection no group stands on
// any more: the former one of a group moved straight to another URL. For the same reason the
// asks that waited for a left close connect only while a group still stands on that address.
// The former connection of a screen moved to an address not reached yet is spared until the
// screen's own report, as the screen shows it live meanwhile, unless it closed: a connection
// that gets its channel's number later is not spared.
// A new connection whose URL names the presenter's node that the URL of another connection,
// left or not, names too (the same presenter reached at another address) waits until that one's
// close has come back, and the other one is left once no group stands on it: beside it the
// node's name would be taken and the new connection's objects unreachable. Until then the
// screen shows what the former connection brought. An ask for the address of a connection that
// has closed waits, too, until that close has been reported, and then gets a connection of its
// own. A group has one waiting ask at most: asked for elsewhere, it drops the one it left.
//
// Threads: made, used and destroyed on one thread with a call queue (the owner); every answer
// of a connection and every window-manager signal reaches it there as a queued call.

#include "remote_access/IRemoteAccessEndpoint.h"
#include "remote_access/zoz/ClipboardState.h"
#include "remote_access/zoz/ZozConnection.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace hx {
class Region;
}

namespace sl {
class RPC_Server;
class TypeRepository;
class ZozHub;
} // namespace sl

namespace service {

class LocalWindowManagerInterface;
class ServiceRepository;
namespace recording {
class FlashRecorderServer;
}
namespace remote_control {
class LocalInputControlInterface;
class PointerMouseRMI;
} // namespace remote_control

class ZozRemoteAccessEndpoint : public IRemoteAccessEndpoint, public hx::delegate::CallBack {
public:
    using ClipboardState = zoz::ClipboardState;
    using Connections = std::map<std::string, SmartPtr<ZozConnection>>;

    explicit ZozRemoteAccessEndpoint(ServiceRepository& services);
    ~ZozRemoteAccessEndpoint() override;

    const std::vector<QRect>& monitors() const override { return mMonitors; }
    const QRect& virtualScreen() const override { return mVirtualScreen; }
    const QRegion& monitorRgn() const override { return mMonitorRgn; }
    // Over the painting bitmap's own pixels, holding the bitmap: a view keeps a valid picture
    // when a resize replaces the bitmap.
    boost::shared_ptr<QImage> image() const override;

    void connectAppsharing(const sl::Url& appSharing, const sl::Url& remoteControl) override;
    void connectClipboard(const sl::Url& clipboard) override;
    void connectPointerMouse(const sl::Url& pointerMouse) override;
    // Also forgets the screen's picture and monitor layout: nothing is shown until the window
    // manager reaches a home again.
    void disconnectAll() override;

    // The input-control object's signal: every pointer report of the remote computer.
    MouseEventSignal& getMouseEvent() override;
    void controlKeyboard(const remote_control::KeyboardAction& action) override;
    void controlMouse(const remote_control::MouseAction& action) override;
    void pointerMouse(const remote_control::MouseAction& action) override;
    void flushState() override;

    bool isRecordable() const override { return true; }
    bool isRecording() const override;
    bool isPause() const override;
    void startRecording(const std::string& recordingFile, const std::string& playerFile) override;
    hx::ErrorID recordingStartError() const override { return mRecordingStartError; }
    void pauseRecording() override;
    void resumeRecording() override;
    void stopRecording() override;
    uint32_t getRecordingDurationMs() const override;
    uint32_t getRecordingSizeBytes() const override;

    void snapshotLocalClipboard() override { mLocalClipboardState->makeSnapshot(); }
    void snapshotRemoteClipboard() override { mRemoteClipboardState->makeSnapshot(); }
    bool hasLocalClipboardChanged() override { return mLocalClipboardState->hasClipboardChanged(); }
    bool hasRemoteClipboardChanged() override { return mRemoteClipboardState->hasClipboardChanged(); }
    void offerLocalClipboardRemote() override { mRemoteClipboardState->setClipboardRef(*mLocalClipboardState); }
    void offerRemoteClipboardLocal() override { mLocalClipboardState->setClipboardRef(*mRemoteClipboardState); }

    sl::RPC_Server* rpcServer() const { return mRpcServer; }
    sl::TypeRepository& typeRepository() const;
    // The logical connections by host ":" port.
    const Connections& connections() const { return mZozConnections; }
    // The connections a disconnect left, by host ":" port, until their close has come back.
    const Connections& leftConnections() const { return mLeftConnections; }
    // How many asks wait for a connection's close.
    std::size_t waitingAsks() const { return mAsksAfterLeave.size(); }
    // The local objects, for whoever drives the view.
    const SmartPtr<sl::IExternizable>& windowManager() const { return mWindowManager; }
    const SmartPtr<sl::IExternizable>& inputControl() const { return mInputControl; }
    const SmartPtr<remote_control::PointerMouseRMI>& pointerMouseProxy() const { return mPointerMouse; }
    const SmartPtr<recording::FlashRecorderServer>& recorder() const { return mRecorder; }
    ClipboardState& localClipboardState() { return *mLocalClipboardState; }
    ClipboardState& remoteClipboardState() { return *mRemoteClipboardState; }

    static std::string serverIPAndPortFrom(const sl::Url& url);

private:
    using SuccessCallback = ZozConnection::SuccessCallback;
    // A group hears of a failure, and whether it came from a connection left by a disconnect.
    using GroupFailureCallback = boost::function<void(hx::ErrorID, bool)>;
    // An ask that waits for the close of a connection that would take its presenter's name.
    struct WaitingAsk {
        sl::Url url;
        // The URL the asking group remembers, which tells the group: it has one ask at most.
        const sl::Url* group;
        SuccessCallback onSuccess;
        GroupFailureCallback onFailure;
        SmartPtr<ZozConnection> after;
        bool waitsFor(const SmartPtr<ZozConnection>& connection) const { return after.get() == connection.get(); }
    };

    void onCreationDone();
    void onShutdownBegin();
    void configureDefaultZozTypes();
    void setupClipboardEndpoints();
    void setupAppSharingClient();
    void setupPointerMouseClient();
    void setupRecording();
    // The object the RPC server creates for the type name and behaviour; empty when refused.
    SmartPtr<sl::IExternizable> createLocal(const std::string& name, const std::string& xmlType, int behaviour);

    // Remembers the group's URL and connects, unless the group stands on that URL already.
    void connectGroup(sl::Url& remembered, const sl::Url& url, const SuccessCallback& onSuccess,
                      const GroupFailureCallback& onFailure);
    static void forgetFailed(sl::Url& remembered, const sl::Url& url);
    // Whether a report of the connection of `url` acts on the group's objects: not when the
    // group was asked for another URL since, nor a success after it was disconnected, nor the
    // failure of a `left` connection when the group was asked for its URL again. A report that
    // does not is dropped with a log record.
    static bool isSuccessWanted(const sl::Url& remembered, const sl::Url& url);
    static bool isFailureOwn(const sl::Url& remembered, const sl::Url& url, bool left);
    static bool dropReport(const sl::Url& url);
    // Starts or joins the logical connection for the URL's host and port, or waits while the
    // connection left or closed there, or another one of the node the URL names, is still there.
    // `group` is the URL the asking group remembers; an ask of it still waiting is dropped.
    void connect(const sl::Url& url, const sl::Url& group, const SuccessCallback& onSuccess,
                 const GroupFailureCallback& onFailure);
    // The connection whose close an ask for the URL waits for; null when none.
    SmartPtr<ZozConnection> closingBefore(const sl::Url& url) const;
    // The presenter's node the URL's path begins with, as "name/"; empty when it names none.
    static std::string nodeOf(const sl::Url& url);
    void onZozConnectionClosed(hx::ErrorID error, const GroupFailureCallback& onFailure,
                               const SmartPtr<ZozConnection>& connection);
    void forgetClosed(const SmartPtr<ZozConnection>& connection);
    bool isLeft(const SmartPtr<ZozConnection>& connection) const;
    bool isWaitedFor(const SmartPtr<ZozConnection>& connection) const;
    // The closed connection goes if it was left, and the asks that waited for its close connect
    // while a group still stands on their address.
    void releaseClosed(const SmartPtr<ZozConnection>& connection);
    ZozConnection* instanceOfZozConnection(const sl::Url& url);
    // Closes the connection; one whose channel has joined leaves the table until its close has
    // come back. The entry after it.
    Connections::iterator leave(Connections::iterator entry);
    // Whether a group's URL names the host ":" port.
    bool isStoodOn(const std::string& at) const;
    // Leaves every connection no group stands on but the one the screen still shows.
    void leaveUnused();
    // Whether the screen, moved to an address not reached yet, still shows what the connection
    // brings, the window manager's home being on its channel: it stays until the screen's own
    // report, unless an ask waits for its close.
    bool isScreenStillShownOver(const SmartPtr<ZozConnection>& connection) const;
    // Leaves the connection an ask waits for when it is still open and no group stands on it.
    void leaveIfUnused(const SmartPtr<ZozConnection>& connection);

    void onLogicalConnectAppsharing(int channel, const sl::Url& appSharing, const sl::Url& remoteControl);
    void onLogicalConnectAppsharingFailed(hx::ErrorID error, bool left, const sl::Url& url);
    void onLogicalConnectClipboard(int channel, const sl::Url& url);
    void onLogicalConnectClipboardFailed(hx::ErrorID error, bool left, const sl::Url& url);
    void onLogicalConnectPointerMouse(int channel, const sl::Url& url);
    void onLogicalConnectPointerMouseFailed(hx::ErrorID error, bool left, const sl::Url& url);
    void disconnectAppsharingServices();
    void disconnectClipboardServices();
    void connectRecorderServices(const sl::Url& appSharing, const sl::Url& remoteControl);
    // Binds the object to the host object the URL's path names and subscribes it on the channel.
    void subscribe(int channel, const sl::Url& url, const SmartPtr<sl::IExternizable>& object);
    static void unsubscribe(const SmartPtr<sl::IExternizable>& object);

    void leaveScreen();
    void updateGeometry();
    void onInvalidRegionEvent(const SmartPtr<hx::Region>& region);
    void onChangedViewEvent();
    void onSubscribtionStateChangeEvent();
    bool isWindowManagerConnected() const;
    void updateRecorder();

    ServiceRepository& mRepository;
    sl::RPC_Server* mRpcServer = nullptr;
    boost::shared_ptr<sl::ZozHub> mHub;
    Connections mZozConnections;
    // Closed by a disconnect while their channel was joined, by host ":" port, until their close
    // has come back: until then this node still knows the presenter's node by its name on that
    // channel, and refuses his name on a new channel beside it, which would leave the new
    // connection's objects unreachable.
    Connections mLeftConnections;
    // Asks that wait for a close: of a left or closed connection at their address, or of a
    // connection of their presenter's node at another address.
    std::vector<WaitingAsk> mAsksAfterLeave;
    sl::Url mAppSharingUrl;
    sl::Url mClipboardUrl;
    sl::Url mPointerMouseUrl;
    SmartPtr<sl::IExternizable> mWindowManager;
    SmartPtr<LocalWindowManagerInterface> mLocalWindowManager;
    SmartPtr<sl::IExternizable> mInputControl;
    SmartPtr<remote_control::LocalInputControlInterface> mLocalInputControl;
    SmartPtr<remote_control::PointerMouseRMI> mPointerMouse;
    SmartPtr<recording::FlashRecorderServer> mRecorder;
    bool mRecordingWanted = false;
    hx::ErrorID mRecordingStartError = hx::NoError;
    boost::shared_ptr<ClipboardState> mLocalClipboardState;
    boost::shared_ptr<ClipboardState> mRemoteClipboardState;
    std::vector<QRect> mMonitors;
    QRect mVirtualScreen;
    QRegion mMonitorRgn;
    // Left by disconnectAll until the window manager reaches a home again: no picture, no monitors.
    bool mScreenLeft = false;
    // The channel the window manager was last subscribed on, none since the screen was left:
    // only a home reached over it shows again.
    int mScreenChannel = ZozConnection::cNoConnector;
};

} // namespace service
