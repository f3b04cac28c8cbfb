#include "remote_access/RemoteAccessEndpoint.h"

#include "log/FullLog.h"
#include "remote_access/EndpointFactoryServices.h"
#include "service/ServiceRepository.h"

namespace service {

RemoteAccessEndpoint::RemoteAccessEndpoint(ServiceRepository& services) : mServices(services) {}

RemoteAccessEndpoint::~RemoteAccessEndpoint()
{
    if (mSelected)
        disconnectRelays(*mSelected);
    hx::delegate::CallBack::disconnect_all();
    mZoz.reset();
    mVnc.reset();
    mSelected.reset();
}

const std::vector<QRect>& RemoteAccessEndpoint::monitors() const
{
    return mSelected ? mSelected->monitors() : mNoMonitors;
}

const QRect& RemoteAccessEndpoint::virtualScreen() const
{
    return mSelected ? mSelected->virtualScreen() : mNoScreen;
}

const QRegion& RemoteAccessEndpoint::monitorRgn() const
{
    return mSelected ? mSelected->monitorRgn() : mNoRegion;
}

boost::shared_ptr<QImage> RemoteAccessEndpoint::image() const
{
    return mSelected ? mSelected->image() : boost::shared_ptr<QImage>();
}

void RemoteAccessEndpoint::connectAppsharing(const sl::Url& appSharing, const sl::Url& remoteControl)
{
    selectEndpoint(appSharing);
    if (mSelected)
        mSelected->connectAppsharing(appSharing, remoteControl);
}

void RemoteAccessEndpoint::connectClipboard(const sl::Url& clipboard)
{
    selectEndpoint(clipboard);
    if (mSelected)
        mSelected->connectClipboard(clipboard);
}

void RemoteAccessEndpoint::connectPointerMouse(const sl::Url& pointerMouse)
{
    selectEndpoint(pointerMouse);
    if (mSelected)
        mSelected->connectPointerMouse(pointerMouse);
}

void RemoteAccessEndpoint::disconnectAll()
{
    tryDisconnect(mZoz);
    tryDisconnect(mVnc);
}

void RemoteAccessEndpoint::tryDisconnect(const EndpointPtr& endpoint)
{
    if (endpoint)
        endpoint->disconnectAll();
}

// Input and clipboards go to the selected endpoint; with none they are dropped.

void RemoteAccessEndpoint::controlKeyboard(const remote_control::KeyboardAction& action)
{
    if (mSelected)
        mSelected->controlKeyboard(action);
}

void RemoteAccessEndpoint::controlMouse(const remote_control::MouseAction& action)
{
    if (mSelected)
        mSelected->controlMouse(action);
}

void RemoteAccessEndpoint::pointerMouse(const remote_control::MouseAction& action)
{
    if (mSelected)
        mSelected->pointerMouse(action);
}

void RemoteAccessEndpoint::flushState()
{
    if (mSelected)
        mSelected->flushState();
}

void RemoteAccessEndpoint::snapshotLocalClipboard()
{
    if (mSelected)
        mSelected->snapshotLocalClipboard();
}

void RemoteAccessEndpoint::snapshotRemoteClipboard()
{
    if (mSelected)
        mSelected->snapshotRemoteClipboard();
}

bool RemoteAccessEndpoint::hasLocalClipboardChanged()
{
    return mSelected && mSelected->hasLocalClipboardChanged();
}

bool RemoteAccessEndpoint::hasRemoteClipboardChanged()
{
    return mSelected && mSelected->hasRemoteClipboardChanged();
}

void RemoteAccessEndpoint::offerLocalClipboardRemote()
{
    if (mSelected)
        mSelected->offerLocalClipboardRemote();
}

void RemoteAccessEndpoint::offerRemoteClipboardLocal()
{
    if (mSelected)
        mSelected->offerRemoteClipboardLocal();
}

// Recording ------------------------------------------------------------------------------------

bool RemoteAccessEndpoint::isVncSelected() const
{
    return mSelected && mSelected == mVnc;
}

IRemoteAccessEndpoint* RemoteAccessEndpoint::recordingEndpoint(bool create)
{
    if (!mZoz && create && !isVncSelected())
        createZozEndpoint();
    return mZoz.get();
}

bool RemoteAccessEndpoint::isRecordable() const
{
    return mSelected && mSelected->isRecordable();
}

bool RemoteAccessEndpoint::isRecording() const
{
    return mSelected && mSelected->isRecording();
}

bool RemoteAccessEndpoint::isPause() const
{
    return mSelected && mSelected->isPause();
}

void RemoteAccessEndpoint::startRecording(const std::string& recordingFile, const std::string& playerFile)
{
    if (isVncSelected()) {
        hx::FullLog(hx::LogWarning) << "recording refused: " << hx::dl_ServiceNotSupported
                                    << ", a VNC screen is not recorded";
        mRecordingStartError = hx::dl_ServiceNotSupported;
        return;
    }
    IRemoteAccessEndpoint* recorder = recordingEndpoint(true);
    if (recorder)
        recorder->startRecording(recordingFile, playerFile);
    mRecordingStartError = recorder ? recorder->recordingStartError() : hx::dl_ServiceNotSupported;
}

void RemoteAccessEndpoint::pauseRecording()
{
    if (IRemoteAccessEndpoint* recorder = recordingEndpoint(true))
        recorder->pauseRecording();
}

void RemoteAccessEndpoint::resumeRecording()
{
    if (IRemoteAccessEndpoint* recorder = recordingEndpoint(true))
        recorder->resumeRecording();
}

void RemoteAccessEndpoint::stopRecording()
{
    if (IRemoteAccessEndpoint* recorder = recordingEndpoint(true))
        recorder->stopRecording();
}

uint32_t RemoteAccessEndpoint::getRecordingDurationMs() const
{
    const IRemoteAccessEndpoint* recorder = const_cast<RemoteAccessEndpoint*>(this)->recordingEndpoint(false);
    return recorder ? recorder->getRecordingDurationMs() : 0;
}

uint32_t RemoteAccessEndpoint::getRecordingSizeBytes() const
{
    const IRemoteAccessEndpoint* recorder = const_cast<RemoteAccessEndpoint*>(this)->recordingEndpoint(false);
    return recorder ? recorder->getRecordingSizeBytes() : 0;
}

// Selection ------------------------------------------------------------------------------------

void RemoteAccessEndpoint::selectEndpoint(const sl::Url& url)
{
    switch (url.getScheme()) {
    case sl::URL_SCHEME_VNC:
        tryDisconnect(mZoz);
        if (!mVnc)
            createVncEndpoint();
        return selectEndpoint(mVnc);
    case sl::URL_SCHEME_ZOZ:
        tryDisconnect(mVnc);
        if (!mZoz)
            createZozEndpoint();
        return selectEndpoint(mZoz);
    default:
        tryDisconnect(mVnc);
        tryDisconnect(mZoz);
        return resetEndpoint();
    }
}

void RemoteAccessEndpoint::selectEndpoint(const EndpointPtr& endpoint)
{
    if (endpoint == mSelected)
        return;
    if (mSelected)
        disconnectRelays(*mSelected);
    mSelected = endpoint;
    if (mSelected) {
        connectRelays(*mSelected);
        mSelected->notifyChange();
    }
    announceSwitch();
}

void RemoteAccessEndpoint::connectRelays(IRemoteAccessEndpoint& endpoint)
{
    endpoint.geometryChangedSignal.connect(this, &RemoteAccessEndpoint::onGeometryChangedSignal);
    endpoint.surfaceChangedSignal.connect(this, &RemoteAccessEndpoint::onSurfaceChangedSignal);
    endpoint.connectionStatusChangedSignal.connect(this, &RemoteAccessEndpoint::onConnectionStatusChangedSignal);
    endpoint.getMouseEvent().connect(this, &RemoteAccessEndpoint::onMouseEvent);
    endpoint.getChangeEvent().connect(this, &RemoteAccessEndpoint::onNotifyChangeSignal,
                                      ownerThread()->GetThreadInfo());
}

void RemoteAccessEndpoint::disconnectRelays(IRemoteAccessEndpoint& endpoint)
{
    endpoint.geometryChangedSignal.disconnect(this);
    endpoint.surfaceChangedSignal.disconnect(this);
    endpoint.connectionStatusChangedSignal.disconnect(this);
    endpoint.getMouseEvent().disconnect(this);
    endpoint.getChangeEvent().disconnect(this);
}

void RemoteAccessEndpoint::announceSwitch()
{
    geometryChangedSignal();
    surfaceChangedSignal(virtualScreen());
    connectionStatusChangedSignal();
    // Views reset the pointer they show.
    getMouseEvent()(remote_control::MouseAction());
    connectionStatusChangedSignal();
    notifyChange();
}

void RemoteAccessEndpoint::createZozEndpoint()
{
    mZoz = createBy(ZozClientService::cTypeName);
}

void RemoteAccessEndpoint::createVncEndpoint()
{
    mVnc = createBy(VncClientService::cTypeName);
}

RemoteAccessEndpoint::EndpointPtr RemoteAccessEndpoint::createBy(const char* serviceName)
{
    const SmartPtr<Service> service = mServices.instance(serviceName);
    auto* factory = dynamic_cast<ViewerEndpointService*>(service.get());
    if (!factory) {
        hx::FullLog(hx::LogError) << serviceName << " is not available: no endpoint of its kind";
        return EndpointPtr();
    }
    return factory->createRemoteAccessEndpoint();
}

} // namespace service
