#pragma once
// The remote screen that a remote-access object keeps for its whole life, whichever protocol
// the presenting computer uses: from the scheme of each URL it is asked to connect to it
// selects a ZOZ ("zoz") or a VNC ("vnc") endpoint, made on first need by their factory
// services, forwards every operation to the selected one and relays that one's signals and
// change notification, so that a view bound to it keeps working when the selection changes.
// A URL of any other scheme selects nothing. Switching disconnects the other endpoint but keeps
// it. Recording follows the selection: what a VNC endpoint shows is not recorded, and while it
// is selected a recording request is refused (its start answers dl_ServiceNotSupported);
// otherwise the ZOZ endpoint records.
//
// Threads: every operation on the owner thread (the constructing one); the member-signal
// relays run on whatever thread the selected endpoint emits them, the change relay on the
// owner thread.

#include "remote_access/IRemoteAccessEndpoint.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace service {

class ServiceRepository;

class RemoteAccessEndpoint : public IRemoteAccessEndpoint, public hx::delegate::CallBack {
public:
    using EndpointPtr = boost::shared_ptr<IRemoteAccessEndpoint>;

    explicit RemoteAccessEndpoint(ServiceRepository& services);
    ~RemoteAccessEndpoint() override;

    const std::vector<QRect>& monitors() const override;
    const QRect& virtualScreen() const override;
    const QRegion& monitorRgn() const override;
    boost::shared_ptr<QImage> image() const override;

    void connectAppsharing(const sl::Url& appSharing, const sl::Url& remoteControl) override;
    void connectClipboard(const sl::Url& clipboard) override;
    void connectPointerMouse(const sl::Url& pointerMouse) override;
    // Disconnects both endpoints; the selection stays.
    void disconnectAll() override;

    void controlKeyboard(const remote_control::KeyboardAction& action) override;
    void controlMouse(const remote_control::MouseAction& action) override;
    void pointerMouse(const remote_control::MouseAction& action) override;
    void flushState() override;

    bool isRecordable() const override;
    bool isRecording() const override;
    bool isPause() const override;
    void startRecording(const std::string& recordingFile, const std::string& playerFile) override;
    hx::ErrorID recordingStartError() const override { return mRecordingStartError; }
    void pauseRecording() override;
    void resumeRecording() override;
    void stopRecording() override;
    uint32_t getRecordingDurationMs() const override;
    uint32_t getRecordingSizeBytes() const override;

    void snapshotLocalClipboard() override;
    void snapshotRemoteClipboard() override;
    bool hasLocalClipboardChanged() override;
    bool hasRemoteClipboardChanged() override;
    void offerLocalClipboardRemote() override;
    void offerRemoteClipboardLocal() override;

    // By the URL's scheme; see the class comment.
    void selectEndpoint(const sl::Url& url);
    // Makes the endpoint the selected one and announces the switch; the same one changes nothing.
    void selectEndpoint(const EndpointPtr& endpoint);
    void resetEndpoint() { selectEndpoint(EndpointPtr()); }
    bool hasSelectedEndpoint() const { return static_cast<bool>(mSelected); }
    IRemoteAccessEndpoint* selectedEndpoint() const { return mSelected.get(); }
    bool hasZozEndpoint() const { return static_cast<bool>(mZoz); }
    bool hasVncEndpoint() const { return static_cast<bool>(mVnc); }

private:
    void createZozEndpoint();
    void createVncEndpoint();
    EndpointPtr createBy(const char* serviceName);
    void tryDisconnect(const EndpointPtr& endpoint);
    bool isVncSelected() const;
    // The endpoint that records: the ZOZ endpoint, made when `create` is set and no VNC
    // endpoint is selected. While a VNC screen is shown no new recording starts, but one the
    // ZOZ endpoint holds is still paused, resumed, finished and measured.
    IRemoteAccessEndpoint* recordingEndpoint(bool create);
    void connectRelays(IRemoteAccessEndpoint& endpoint);
    void disconnectRelays(IRemoteAccessEndpoint& endpoint);
    void announceSwitch();

    void onGeometryChangedSignal() { geometryChangedSignal(); }
    void onSurfaceChangedSignal(const QRect& rect) { surfaceChangedSignal(rect); }
    void onConnectionStatusChangedSignal() { connectionStatusChangedSignal(); }
    void onMouseEvent(const remote_control::MouseAction& action) { getMouseEvent()(action); }
    void onNotifyChangeSignal() { notifyChange(); }

    ServiceRepository& mServices;
    EndpointPtr mZoz;
    EndpointPtr mVnc;
    EndpointPtr mSelected;
    hx::ErrorID mRecordingStartError = hx::NoError;
    const std::vector<QRect> mNoMonitors;
    const QRect mNoScreen;
    const QRegion mNoRegion;
};

} // namespace service
