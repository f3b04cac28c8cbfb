#include "remote_access/vnc/VncRemoteAccessEndpoint.h"

#include "delegate/QueuedCalls.h"
#include "delegate/Signals.h"
#include "log/FullLog.h"
#include "remote_access/MonitorReach.h"
#include "remote_access/vnc/LocalClipboardChanges.h"
#include "remote_access/vnc/VncConnectionMailbox.h"
#include "service/NetworkConnectionService.h"
#include "service/ServiceRepository.h"
#include "threading/Posting.h"
#include "threading/Threads.h"
#include "transport/Channels/TcpIpConnector.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <utility>

namespace service {

using namespace vncclient;

// The result callbacks of the current connection attempt.
struct VncRemoteAccessEndpoint::Attempt {
    SuccessCallback onSuccess;
    FailureCallback onFailure;
};

namespace {

VncRemoteAccessEndpoint* endpointOf(rfbClient* client)
{
    return static_cast<VncRemoteAccessEndpoint*>(client);
}

// The longest cut text sent to a server: libvncserver (x11vnc) ends the connection at a longer one.
constexpr size_t cLongestCutTextToServer = size_t(1) << 20;

// The client's pixel format (red in the lowest byte) into the picture's 0xffRRGGBB.
inline uint32_t pictureColour(uint32_t pixel)
{
    return 0xFF000000u | (pixel & 0xFFu) << 16 | (pixel & 0xFF00u) | (pixel >> 16 & 0xFFu);
}

// The loop waits this long for the server, its wake pipe or its stop pipe.
const int cLoopWaitMs = 100;

} // namespace

VncRemoteAccessEndpoint::VncRemoteAccessEndpoint(ServiceRepository& repository)
    : vncclient::_rfbClient(), mRepository(repository), mOwner(hx::threading::currentThreadInfo())
{
    // The record stays closed until the first connection: no socket, and an empty supported
    // message set, so that input and clipboard before it send nothing.
    serverSocket = -1;
    interruptFd = -1;
    mConnectedFeedback.connect(this, &VncRemoteAccessEndpoint::onConnected, mOwner);
    mEndedFeedback.connect(this, &VncRemoteAccessEndpoint::onEnded, mOwner);
    mFrameSizeFeedback.connect(this, &VncRemoteAccessEndpoint::onFrameSize, mOwner);
    mMonitorFeedback.connect(this, &VncRemoteAccessEndpoint::onMonitorList, mOwner);
}

VncRemoteAccessEndpoint::~VncRemoteAccessEndpoint()
{
    disconnectAll();
    disconnect_all();
    releaseRecord();
}

boost::shared_ptr<QImage> VncRemoteAccessEndpoint::image() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return mImage;
}

QImage VncRemoteAccessEndpoint::copyOfImage() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return mImage ? mImage->copy() : QImage();
}

void VncRemoteAccessEndpoint::connectAppsharing(const sl::Url& appSharing, const sl::Url&)
{
    connect(appSharing);
}

void VncRemoteAccessEndpoint::disconnectAll()
{
    mUrl.clear();
    leaveScreen();
}

void VncRemoteAccessEndpoint::leaveScreen()
{
    // The screen left would keep the keys and buttons held pressed for its presenter: their
    // releases are the connection's last messages. Without a connection they wait for the next
    // handshake on this screen.
    if (mMailbox)
        mMailbox->leave();
    else
        mHeldInput.letGoAll();
    disconnect();
    // Reports the connection thread posted before it was stopped arrive after this.
    mShownAttempt = 0;
    forgetScreen();
    forgetRemoteClipboard();
}

// Text copied on a screen the view has left, perhaps by an emergency stop, would reach the
// local clipboard at the view's next loss of focus, while another screen or none is shown.
void VncRemoteAccessEndpoint::forgetRemoteClipboard()
{
    std::lock_guard<std::mutex> hold(mLock);
    mRemoteClipboard.clear();
    mRemoteClipboardSnapshot.clear();
}

// The view stays open for the next connection, often another presenter's screen: it would paint
// this screen's last picture until the next one's first frame, and lay out this screen's monitors
// for good when the next server sends no monitor list.
void VncRemoteAccessEndpoint::forgetScreen()
{
    // Every change notice without a screen disconnects again: the view hears of the first only.
    if (!image() && mMonitors.empty())
        return;
    {
        std::lock_guard<std::mutex> hold(mLock);
        mImage.reset();
        mVirtualTopLeft = QPoint();
    }
    mRemoteMonitors.clear();
    mMonitors.clear();
    mMonitorRgn = QRegion();
    mVirtualScreen = QRect();
    mFrameWidth = 0;
    mFrameHeight = 0;
    geometryChangedSignal();
}

void VncRemoteAccessEndpoint::connect(const sl::Url& url)
{
    if (url.equals(mUrl))
        return;
    // Another screen: the former one's picture and layout would stay until the next one's came.
    // A reconnect to the same screen after its connection ended keeps them meanwhile.
    if (!url.equals(mReportedUrl)) {
        leaveScreen();
        // Another screen holds none of the keys pressed and has a pointer of its own. The same
        // screen, after its connection broke off or was ended, still holds the keys and buttons
        // pressed over it: the keys the view let go meanwhile, and every button, are released
        // as soon as the next handshake is done, the other keys at their key-up or the next flush.
        mHeldInput.forget();
        mLastMouseAction.reset();
    }
    mUrl = url;
    mReportedUrl = url;
    connect(url, hx::delegate::guardedCall(this, &VncRemoteAccessEndpoint::onSuc),
            hx::delegate::guardedCall(this, &VncRemoteAccessEndpoint::onFail));
}

void VncRemoteAccessEndpoint::disconnect()
{
    cleanupConnection();
}

void VncRemoteAccessEndpoint::connect(const sl::Url& url, const SuccessCallback& onSuccess,
                                      const FailureCallback& onFailure)
{
    // A running handshake may still read the password: it ends first.
    cleanupConnection();
    mServerPassword = url.getPassphrase();
    mAttempt.reset(new Attempt{onSuccess, onFailure});
    ++mAttemptNumber;
    mShownAttempt = mAttemptNumber;
    const hx::ErrorID cannotRun = startThreadAndResetMouseStates();
    if (cannotRun != hx::NoError)
        return mEndedFeedback(mAttemptNumber, cannotRun);
    createTunnelViaLocalPortForwarding(url, mAttemptNumber);
}

hx::ErrorID VncRemoteAccessEndpoint::startThreadAndResetMouseStates()
{
    // The attempt begins with no button held: those the screen holds from before go up once
    // its handshake is done.
    mButtonMask = 0;
    mHeldInput.letGoButtons();
    mMailbox = std::make_shared<VncConnectionMailbox>(mHeldInput);
    if (const int error = mMailbox->failure()) {
        // Without its pipes nothing could interrupt the handshake: a disconnect would wait out
        // its 30 s on the owner thread.
        hx::FullLog(hx::LogError) << "the VNC connection cannot begin: its pipes could not be made: "
                                  << std::strerror(error);
        return sl::TcpIpConnector::socketOpenError(boost::system::error_code(error, boost::system::system_category()));
    }
    mThread = SmartPtr<hx::threading::ThreadObj>(new hx::threading::ThreadObj("VncRemoteAccessEndpoint", false, true));
    mThread->Start();
    if (mThread->GetState() == hx::threading::Thread::Finished) {
        // A process limit: the attempt would wait for a thread that never runs it.
        hx::FullLog(hx::LogError) << "the VNC connection cannot begin: its thread could not be made";
        mThread.reset();
        return hx::sl_InsufficientRessources;
    }
    return hx::NoError;
}

void VncRemoteAccessEndpoint::createTunnelViaLocalPortForwarding(const sl::Url& url, uint64_t attempt)
{
    hx::delegate::signal<void(const sl::Url&, uint64_t)> forwarded;
    forwarded.connect(this, &VncRemoteAccessEndpoint::onLocalPortForwarding, mOwner);
    const auto ended = mEndedFeedback;
    const SmartPtr<NetworkConnectionService> network = mRepository.instance<NetworkConnectionService>();
    if (!network) {
        ended(attempt, hx::sl_NotConnectedToServer);
        return;
    }
    network->addLocalPortForwarding(
        url, [forwarded, attempt](const sl::Url& localUrl) { forwarded(localUrl, attempt); },
        [ended, attempt](hx::ErrorID error) { ended(attempt, error); });
}

void VncRemoteAccessEndpoint::onLocalPortForwarding(const sl::Url& localUrl, uint64_t attempt)
{
    if (!mAttempt || attempt != mAttemptNumber)
        return;
    // Ended while the forwarding was being opened.
    if (!mThread)
        return onEnded(attempt, hx::sl_DisconnectByUser);
    getRfbClientAndSetMethods();
    const std::string address = serverIPAndPortFrom(localUrl);
    const bool queued =
        mThread->post(hx::delegate::makeFunctorBox([this, address, attempt] { runConnection(address, attempt); }))
            .second;
    if (!queued)
        onEnded(attempt, hx::sl_InsufficientRessources);
}

void VncRemoteAccessEndpoint::getRfbClientAndSetMethods()
{
    releaseRecord();
    rfbClient* fresh = rfbGetClient(8, 3, 4);
    if (!fresh)
        return;
    static_cast<vncclient::_rfbClient&>(*this) = *fresh;
    // What the fresh record allocated belongs to this record now.
    free(fresh);
    mDefaultMallocFrameBuffer = mallocFrameBuffer;
    mallocFrameBuffer = &VncRemoteAccessEndpoint::mallocRFBClientFrameBuffer;
    gotFrameBufferUpdate = &VncRemoteAccessEndpoint::gotRFBClientFrameBufferUpdate;
    gotXCutText = &VncRemoteAccessEndpoint::gotRFBXCutText;
    gotMonitorList = &VncRemoteAccessEndpoint::gotRFBMonitorList2;
    handleCursorPos = &VncRemoteAccessEndpoint::handleRFBCursorPos;
    getPassword = &VncRemoteAccessEndpoint::getServerPassword;
    newSizeSupported = 1;
    interruptFd = mMailbox->stopFd();
}

std::string VncRemoteAccessEndpoint::serverIPAndPortFrom(const sl::Url& url)
{
    return url.getServer() + ":" + url.getPort();
}

void VncRemoteAccessEndpoint::runConnection(const std::string& address, uint64_t attempt)
{
    // Host and port go into the record directly: a forwarding's port is a port, never the
    // display number that a short port in an address argument would be taken as.
    const size_t colon = address.rfind(':');
    free(remoteHost);
    remoteHost = strdup(address.substr(0, colon).c_str());
    remotePort = atoi(address.c_str() + colon + 1);
    mRunningAttempt = attempt;
    char program[] = "quvenal";
    char* argv[] = {program, nullptr};
    int argc = 1;
    VncConnectionMailbox* mailbox = mMailbox.get();
    if (!rfbInitClient(this, &argc, argv)) {
        const hx::ErrorID error = mailbox->stopped() ? hx::sl_DisconnectByUser
                                  : passwordRefused   ? hx::sl_ClientWrongPassword
                                                      : hx::sl_InvalidServerAddress;
        releaseRecord();
        mEndedFeedback(attempt, error);
        return;
    }
    mailbox->beginDelivery(this);
    mConnected = true;
    mConnectedFeedback(attempt, width, height);
    SendMonitorListRequest(this);
    const hx::ErrorID result = runMessageLoop();
    // The releases of a screen left.
    mailbox->deliverLast(this);
    mConnected = false;
    releaseRecord();
    mEndedFeedback(attempt, result);
}

hx::ErrorID VncRemoteAccessEndpoint::runMessageLoop()
{
    VncConnectionMailbox& mailbox = *mMailbox;
    hx::threading::ThreadObj* self = hx::threading::ThreadObj::currentThreadObj();
    while (mConnected && !mailbox.stopped() && !(self && self->receivedFinish())) {
        mailbox.deliver(this);
        // Bytes already read ahead form the next message; the socket may stay silent.
        if (readBuffered == 0) {
            struct pollfd fds[3] = {
                {serverSocket, POLLIN, 0}, {mailbox.wakeFd(), POLLIN, 0}, {mailbox.stopFd(), POLLIN, 0}};
            const int ready = poll(fds, 3, cLoopWaitMs);
            if (ready < 0 && errno != EINTR)
                return hx::sl_TimeOut;
            if (ready <= 0 || fds[0].revents == 0)
                continue;
        }
        if (!handleVncServerMessage(this))
            return mailbox.stopped() ? hx::sl_DisconnectByUser : hx::sl_ConnectionClosed;
    }
    return hx::sl_DisconnectByUser;
}

void VncRemoteAccessEndpoint::releaseRecord()
{
    rfbClientCleanup(this);
    free(frameBuffer);
    frameBuffer = nullptr;
    free(cursorSource);
    cursorSource = nullptr;
    free(cursorMask);
    cursorMask = nullptr;
    interruptFd = -1;
}

void VncRemoteAccessEndpoint::cleanupConnection()
{
    if (mMailbox)
        mMailbox->stop();
    mConnected = false;
    if (mThread) {
        mThread->FinishThread();
        mThread.reset();
    }
    // The connection's thread is done: what the screen holds now is the next attempt's to release.
    if (mMailbox)
        mHeldInput = mMailbox->held();
    mMailbox.reset();
}

void VncRemoteAccessEndpoint::onConnected(uint64_t attempt, int frameWidth, int frameHeight)
{
    if (!mAttempt || attempt != mAttemptNumber)
        return;
    if (attempt == mShownAttempt) {
        mFrameWidth = frameWidth;
        mFrameHeight = frameHeight;
        updateGeometry();
    }
    if (mAttempt->onSuccess)
        mAttempt->onSuccess();
}

void VncRemoteAccessEndpoint::onEnded(uint64_t attempt, hx::ErrorID error)
{
    if (!mAttempt || attempt != mAttemptNumber)
        return;
    const FailureCallback onFailure = mAttempt->onFailure;
    mAttempt.reset();
    cleanupConnection();
    if (onFailure)
        onFailure(error);
}

void VncRemoteAccessEndpoint::onSuc()
{
    hx::FullLog(hx::LogProfile) << "Connection to server " << mReportedUrl.toString() << " established";
}

void VncRemoteAccessEndpoint::onFail(hx::ErrorID error)
{
    cleanupConnection();
    hx::FullLog(hx::LogProfile) << "Connection to address " << mReportedUrl.toString() << " failed due to " << error;
    // A connection that has ended leaves no URL behind, so connecting to it again tries again.
    mUrl.clear();
}

void VncRemoteAccessEndpoint::onFrameSize(uint64_t attempt, int frameWidth, int frameHeight)
{
    if (attempt != mShownAttempt)
        return;
    mFrameWidth = frameWidth;
    mFrameHeight = frameHeight;
    updateGeometry();
}

void VncRemoteAccessEndpoint::onMonitorList(uint64_t attempt, const std::vector<_rfbRect>& monitors)
{
    if (attempt != mShownAttempt)
        return;
    std::cout << "gotRFBMonitorList" << std::endl;
    mRemoteMonitors = monitors;
    updateGeometry();
}

void VncRemoteAccessEndpoint::updateGeometry()
{
    mMonitors.clear();
    mMonitorRgn = QRegion();
    if (mRemoteMonitors.empty()) {
        mMonitors.push_back(QRect(0, 0, mFrameWidth, mFrameHeight));
    } else {
        for (const _rfbRect& record : mRemoteMonitors) {
            if (!remote_access::withinDesktopReach(record.left, record.top, record.right, record.bottom)) {
                mMonitors.push_back(QRect());
                continue;
            }
            const int w = record.right - record.left;
            const int h = record.bottom - record.top;
            const bool empty = w <= 0 || h <= 0;
            mMonitors.push_back(empty ? QRect(record.left, record.top, 0, 0) : QRect(record.left, record.top, w, h));
        }
    }
    for (const QRect& monitor : mMonitors)
        mMonitorRgn += monitor;
    mVirtualScreen = mMonitorRgn.boundingRect();
    if (mRemoteMonitors.empty())
        mVirtualScreen = mMonitors.front();
    {
        std::lock_guard<std::mutex> hold(mLock);
        mVirtualTopLeft = mVirtualScreen.topLeft();
    }
    geometryChangedSignal();
}

void VncRemoteAccessEndpoint::sendToServer(VncInput input)
{
    // The frame's size is known, and shown, before the handshake has ended: what is given
    // meanwhile waits in the attempt's mailbox, which the message loop empties first, and goes
    // with the attempt when the handshake fails. Without a connection only what the view meant
    // by it is kept.
    if (mMailbox)
        mMailbox->send(std::move(input));
    else
        input.drop(mHeldInput);
}

QPoint VncRemoteAccessEndpoint::toFrameBuffer(int x, int y) const
{
    // The picture's pixel (0, 0) is the virtual screen's top-left corner.
    return QPoint(x, y) - mVirtualScreen.topLeft();
}

void VncRemoteAccessEndpoint::sendPointer(int x, int y, int mask)
{
    const QPoint at = toFrameBuffer(x, y);
    sendToServer(VncInput::pointer(at.x(), at.y(), mask));
}

void VncRemoteAccessEndpoint::controlKeyboard(const remote_control::KeyboardAction& action)
{
    const uint32_t key = action.keysym();
    sendToServer(VncInput::key(key, action.isPressed()));
}

void VncRemoteAccessEndpoint::controlMouse(const remote_control::MouseAction& action)
{
    mLastMouseAction = action;
    const int x = action.position().x;
    const int y = action.position().y;
    // A wheel step is its button alone; the held buttons that follow release it.
    if (action.wheel() > 0)
        sendPointer(x, y, 8);
    else if (action.wheel() < 0)
        sendPointer(x, y, 16);
    const uint32_t flags = action.flags();
    // A button both pressed and released in one action ends up released.
    mButtonMask = int((uint32_t(mButtonMask) | ((flags >> 4) & 0xF)) & ~(flags & 0xF));
    sendPointer(x, y, mButtonMask);
}

// A VNC server releases nothing by itself: a key whose release the view never saw (the focus
// went elsewhere with it held) would stay pressed on the presenter's display.
void VncRemoteAccessEndpoint::flushState()
{
    // The pointer's event without buttons goes where the view's pointer last stood; a pointer
    // never given on this screen stays where it is.
    std::optional<std::pair<int, int>> pointerAt;
    if (mLastMouseAction) {
        const QPoint at = toFrameBuffer(mLastMouseAction->position().x, mLastMouseAction->position().y);
        pointerAt.emplace(at.x(), at.y());
    }
    sendToServer(VncInput::flush(pointerAt));
}

std::string VncRemoteAccessEndpoint::currentLocalClipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::string();
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8().toStdString();
}

void VncRemoteAccessEndpoint::snapshotLocalClipboard()
{
    mLocalClipboardSnapshot = LocalClipboardChanges::count();
}

void VncRemoteAccessEndpoint::snapshotRemoteClipboard()
{
    std::lock_guard<std::mutex> hold(mLock);
    mRemoteClipboardSnapshot = mRemoteClipboard;
}

// Text a view took from any screen is no change of the local user's: offered on, it would go to
// the screen shown now, another presenter's too.
bool VncRemoteAccessEndpoint::hasLocalClipboardChanged()
{
    const std::optional<uint64_t> now = LocalClipboardChanges::count();
    if (!now || LocalClipboardChanges::holdsScreenText())
        return false;
    // Without a snapshot yet, what the user copied before the view opened goes at his first click.
    return !mLocalClipboardSnapshot || now != mLocalClipboardSnapshot;
}

bool VncRemoteAccessEndpoint::hasRemoteClipboardChanged()
{
    std::lock_guard<std::mutex> hold(mLock);
    return mRemoteClipboardSnapshot != mRemoteClipboard;
}

void VncRemoteAccessEndpoint::offerLocalClipboardRemote()
{
    // Read once: an owner of the clipboard that does not answer holds this thread at every read.
    const std::string text = currentLocalClipboard();
    // Only text crosses: a clipboard without any (a picture, another program's own format, nothing)
    // would offer an empty text, which empties the screen's clipboard.
    if (text.empty())
        return;
    if (text.size() > cLongestCutTextToServer) {
        hx::FullLog(hx::LogWarning) << "clipboard text of " << text.size()
                                    << " bytes is not sent to the VNC screen: it takes " << cLongestCutTextToServer
                                    << " bytes at most";
        return;
    }
    sendToServer(VncInput::plain([text](rfbClient* client) {
        return SendClientCutText(client, text.data(), int(text.size())) != rfbFalse;
    }));
}

void VncRemoteAccessEndpoint::offerRemoteClipboardLocal()
{
    std::string text;
    {
        std::lock_guard<std::mutex> hold(mLock);
        text = mRemoteClipboard.substr(0, mRemoteClipboard.find('\0'));
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QString local = QString::fromUtf8(text.data(), int(text.size()));
    QGuiApplication::clipboard()->setText(local, QClipboard::Clipboard);
    LocalClipboardChanges::markScreenText(local);
}

bool VncRemoteAccessEndpoint::initImageAndPainter()
{
    boost::shared_ptr<QImage> picture(new QImage(width, height, QImage::Format_RGB32));
    if (width > 0 && height > 0 && picture->isNull())
        return false;
    picture->fill(Qt::black);
    // A view that still holds the previous picture keeps it until it lets go.
    std::lock_guard<std::mutex> hold(mLock);
    mImage = picture;
    return true;
}

rfbBool VncRemoteAccessEndpoint::mallocRFBClientFrameBuffer(rfbClient* client)
{
    VncRemoteAccessEndpoint* self = endpointOf(client);
    if (!self->mDefaultMallocFrameBuffer || !self->mDefaultMallocFrameBuffer(client))
        return rfbFalse;
    // A picture that cannot be had ends the connection like a frame buffer that cannot.
    if (!self->initImageAndPainter())
        return rfbFalse;
    self->mFrameSizeFeedback(self->mRunningAttempt, client->width, client->height);
    return rfbTrue;
}

void VncRemoteAccessEndpoint::gotRFBClientFrameBufferUpdate(rfbClient* client, int x, int y, int w, int h)
{
    VncRemoteAccessEndpoint* self = endpointOf(client);
    QRect changed;
    {
        std::lock_guard<std::mutex> hold(self->mLock);
        QImage* picture = self->mImage.get();
        if (!picture || !client->frameBuffer)
            return;
        // Only what lies inside both the frame buffer and the picture is copied.
        changed = QRect(x, y, w, h) & QRect(0, 0, std::min(client->width, picture->width()),
                                            std::min(client->height, picture->height()));
        if (changed.isEmpty())
            return;
        const auto* frame = reinterpret_cast<const uint32_t*>(client->frameBuffer);
        for (int row = changed.top(); row <= changed.bottom(); ++row) {
            const uint32_t* from = frame + size_t(row) * size_t(client->width) + size_t(changed.left());
            auto* to = reinterpret_cast<uint32_t*>(picture->scanLine(row)) + changed.left();
            for (int column = 0; column < changed.width(); ++column)
                to[column] = pictureColour(from[column]);
        }
    }
    self->surfaceChangedSignal(changed);
}

void VncRemoteAccessEndpoint::gotRFBXCutText(rfbClient* client, const char* text, int length)
{
    VncRemoteAccessEndpoint* self = endpointOf(client);
    std::lock_guard<std::mutex> hold(self->mLock);
    self->mRemoteClipboard.assign(text, length > 0 ? size_t(length) : 0);
}

void VncRemoteAccessEndpoint::gotRFBMonitorList2(rfbClient* client, int count, _rfbRect* records)
{
    // The array is handed over with the call.
    std::vector<_rfbRect> monitors(records, records + (count > 0 && records ? count : 0));
    delete[] records;
    VncRemoteAccessEndpoint* self = endpointOf(client);
    self->mMonitorFeedback(self->mRunningAttempt, monitors);
}

rfbBool VncRemoteAccessEndpoint::handleRFBCursorPos(rfbClient* client, int x, int y)
{
    VncRemoteAccessEndpoint* self = endpointOf(client);
    QPoint corner;
    {
        std::lock_guard<std::mutex> hold(self->mLock);
        corner = self->mVirtualTopLeft;
    }
    self->mCursorAction.update(hx::Point(x + corner.x(), y + corner.y()));
    self->mCursorAction.update(remote_control::QX_ARROW);
    self->getMouseEvent()(self->mCursorAction);
    return rfbTrue;
}

char* VncRemoteAccessEndpoint::getServerPassword(rfbClient* client)
{
    return strdup(endpointOf(client)->mServerPassword.c_str());
}

} // namespace service
