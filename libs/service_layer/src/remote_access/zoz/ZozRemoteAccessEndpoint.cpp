#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"

#include "applicationsharing/LocalWindowManagerInterface.h"
#include "applicationsharing/WindowTypeStoreRegistry.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/TypeRepository.h"
#include "remote_access/MonitorReach.h"
#include "recording/flash/FlashRecorderServer.h"
#include "remote_control/InputControlClientProxy.h"
#include "remote_control/PointerMouseClientProxy.h"
#include "rpc/RPC_Server.h"
#include "tools/RandomPatterns.h"
#include "transport/ZozHub.h"
#include "unix/basic_service_unix.h"

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <iterator>

#include <unistd.h>

namespace service {

using remote_control::InputControlClientProxy;
using remote_control::LocalInputControlInterface;
using remote_control::PointerMouseClientProxy;
using remote_control::PointerMouseRMI;

namespace {

// The entry of a connection in a table of them, or the table's end.
template <typename Table>
auto entryOf(Table& table, const SmartPtr<service::ZozConnection>& connection)
{
    return std::find_if(table.begin(), table.end(),
                        [&connection](const auto& entry) { return entry.second.get() == connection.get(); });
}

// A call of the endpoint's member on its owner thread while the endpoint keeps its
// connections; after its shutdown began the call does nothing.
template <class X, class... A>
boost::function<void(A...)> onOwner(X* receiver, void (X::*member)(A...),
                                    const SmartPtr<hx::threading::ThreadInfo>& owner)
{
    hx::delegate::signal<void(A...)> call;
    call.connect(receiver, member, owner);
    return call;
}

// The local interface an object created by type name hands out through its private method.
template <class Interface>
SmartPtr<Interface> localInterfaceOf(const SmartPtr<sl::IExternizable>& object, void (Interface::*getter)(Interface**))
{
    if (!object)
        return SmartPtr<Interface>();
    Interface* found = nullptr;
    Interface** out = &found;
    sl::ArgContainer args;
    args.mArgs[args.mCount++] = &out;
    const auto address = sl::MethodAddress::of(getter);
    const std::string& name =
        Interface::getStaticTypeInfo()->GetMethodNameHelper_w_Message(address.data(), sl::MethodAddress::cSize);
    object->rawInvoke(name, args);
    return SmartPtr<Interface>(found);
}

std::string rpcServerName()
{
    return hx::basic_service::GetHostName() + "_client_pid_" + std::to_string(::getpid()) +
           std::createUID("_rnd_id_~~~~");
}

} // namespace

ZozRemoteAccessEndpoint::ZozRemoteAccessEndpoint(ServiceRepository& services) : mRepository(services)
{
    onCreationDone();
}

ZozRemoteAccessEndpoint::~ZozRemoteAccessEndpoint()
{
    onShutdownBegin();
}

void ZozRemoteAccessEndpoint::onCreationDone()
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    mRpcServer = sl::RPC_Server::Create(
        rpcServerName(), false, true, false, types,
        sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, sl::RPC_Server::cChannelName, ownerThread()->GetThreadInfo()});
    mHub.reset(new sl::ZozHub(*mRpcServer));
    configureDefaultZozTypes();
    setupClipboardEndpoints();
    setupAppSharingClient();
    setupPointerMouseClient();
    setupRecording();
}

void ZozRemoteAccessEndpoint::onShutdownBegin()
{
    hx::delegate::CallBack::disconnect_all();
    disconnectAll();
    mWindowManager.reset();
    mLocalWindowManager.reset();
    mInputControl.reset();
    mLocalInputControl.reset();
    mPointerMouse.reset();
    mRecorder.reset();
    mLocalClipboardState->reset();
    mRemoteClipboardState->reset();
    // The channels go before the connections, whose factories run their sockets.
    mHub->exit();
    mHub.reset();
    for (auto& entry : mZozConnections)
        entry.second->exit();
    mZozConnections.clear();
    for (auto& entry : mLeftConnections)
        entry.second->exit();
    mLeftConnections.clear();
    sl::RPC_Server::Destroy(mRpcServer);
    mRpcServer = nullptr;
}

sl::TypeRepository& ZozRemoteAccessEndpoint::typeRepository() const
{
    return *mRpcServer->getTypeRepository();
}

void ZozRemoteAccessEndpoint::configureDefaultZozTypes()
{
    sl::TypeRepository& types = typeRepository();
    ClipboardServer::configureTypeRepository(types);
    ClipboardClient::configureTypeRepository(types);
    types.SetType(InputControlClientProxy::getStaticTypeInfo());
    types.SetType(WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo(),
                  static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));
    types.SetType(recording::FlashRecorderServer::getStaticTypeInfo());
    types.SetType(PointerMouseClientProxy::getStaticTypeInfo());
}

SmartPtr<sl::IExternizable> ZozRemoteAccessEndpoint::createLocal(const std::string& name, const std::string& xmlType,
                                                                 int behaviour)
{
    hx::ErrorID error = hx::NoError;
    return mRpcServer->Create(&error, name, xmlType, static_cast<sl::BehaviourTraitsConstants>(behaviour),
                              sl::LifeCycleCfg());
}

void ZozRemoteAccessEndpoint::setupClipboardEndpoints()
{
    const auto clipboard = [this](const char* name, int behaviour) {
        const SmartPtr<sl::IExternizable> object = createLocal(name, "ZozClipboard", behaviour);
        return SmartPtr<ClipboardRMI>(dynamic_cast<ClipboardRMI*>(object.get()));
    };
    mLocalClipboardState.reset(new ClipboardState(clipboard(ClipboardRMI::cSystemClipboardName, sl::IS_SERVER)));
    mRemoteClipboardState.reset(new ClipboardState(clipboard("ClipboardClient", sl::IS_CLIENT)));
}

void ZozRemoteAccessEndpoint::setupAppSharingClient()
{
    const SmartPtr<hx::threading::ThreadInfo> owner = ownerThread()->GetThreadInfo();
    mWindowManager = createLocal("zozWndMngr", "WindowManager", sl::IS_PROXY | sl::IS_CLIENT);
    mLocalWindowManager =
        SmartPtr<LocalWindowManagerInterface>(LocalWindowManagerInterface::getLocalWindowManagerInterface(mWindowManager.get()));
    if (mLocalWindowManager) {
        mLocalWindowManager->GetInvalidRegionEvent().connect(this, &ZozRemoteAccessEndpoint::onInvalidRegionEvent,
                                                             owner);
        mLocalWindowManager->getChangedViewEvent().connect(this, &ZozRemoteAccessEndpoint::onChangedViewEvent, owner);
        mLocalWindowManager->getSubscribtionStateChangeEvent().connect(
            this, &ZozRemoteAccessEndpoint::onSubscribtionStateChangeEvent, owner);
    }
    mInputControl = createLocal("zozInputControl", "InputControl", sl::IS_PROXY | sl::IS_CLIENT);
    mLocalInputControl =
        localInterfaceOf(mInputControl, &LocalInputControlInterface::getLocalInputControlInterface);
    updateGeometry();
}

void ZozRemoteAccessEndpoint::setupPointerMouseClient()
{
    // The proxy is known under its type name here, not under the name it is constructed with.
    const SmartPtr<sl::IExternizable> object =
        createLocal("PointerMouse", PointerMouseRMI::getStaticTypeInfo()->GetXmlName(), sl::IS_CLIENT);
    mPointerMouse = SmartPtr<PointerMouseRMI>(dynamic_cast<PointerMouseRMI*>(object.get()));
}

void ZozRemoteAccessEndpoint::setupRecording()
{
    mRecordingWanted = false;
    const SmartPtr<sl::IExternizable> object =
        createLocal("Recorder", recording::RecorderRMI::getStaticTypeInfo()->GetXmlName(), sl::IS_SERVER);
    mRecorder = SmartPtr<recording::FlashRecorderServer>(dynamic_cast<recording::FlashRecorderServer*>(object.get()));
    if (!mRecorder)
        return;
    mRecorder->getChangeEvent().connect(this, &ZozRemoteAccessEndpoint::notifyChange,
                                        ownerThread()->GetThreadInfo());
    mRecorder->notifyChange();
}

// Connecting -------------------------------------------------------------------------------

std::string ZozRemoteAccessEndpoint::serverIPAndPortFrom(const sl::Url& url)
{
    return url.getServer() + ":" + url.getPort();
}

void ZozRemoteAccessEndpoint::connectAppsharing(const sl::Url& appSharing, const sl::Url& remoteControl)
{
    const SmartPtr<hx::threading::ThreadInfo> owner = ownerThread()->GetThreadInfo();
    const auto success = onOwner(this, &ZozRemoteAccessEndpoint::onLogicalConnectAppsharing, owner);
    const auto failure = onOwner(this, &ZozRemoteAccessEndpoint::onLogicalConnectAppsharingFailed, owner);
    connectGroup(mAppSharingUrl, appSharing, boost::bind(success, boost::placeholders::_1, appSharing, remoteControl),
                 boost::bind(failure, boost::placeholders::_1, boost::placeholders::_2, appSharing));
}

void ZozRemoteAccessEndpoint::connectClipboard(const sl::Url& clipboard)
{
    const SmartPtr<hx::threading::ThreadInfo> owner = ownerThread()->GetThreadInfo();
    const auto success = onOwner(this, &ZozRemoteAccessEndpoint::onLogicalConnectClipboard, owner);
    const auto failure = onOwner(this, &ZozRemoteAccessEndpoint::onLogicalConnectClipboardFailed, owner);
    connectGroup(mClipboardUrl, clipboard, boost::bind(success, boost::placeholders::_1, clipboard),
                 boost::bind(failure, boost::placeholders::_1, boost::placeholders::_2, clipboard));
}

void ZozRemoteAccessEndpoint::connectPointerMouse(const sl::Url& pointerMouse)
{
    const SmartPtr<hx::threading::ThreadInfo> owner = ownerThread()->GetThreadInfo();
    const auto success = onOwner(this, &ZozRemoteAccessEndpoint::onLogicalConnectPointerMouse, owner);
    const auto failure = onOwner(this, &ZozRemoteAccessEndpoint::onLogicalConnectPointerMouseFailed, owner);
    connectGroup(mPointerMouseUrl, pointerMouse, boost::bind(success, boost::placeholders::_1, pointerMouse),
                 boost::bind(failure, boost::placeholders::_1, boost::placeholders::_2, pointerMouse));
}

void ZozRemoteAccessEndpoint::connectGroup(sl::Url& remembered, const sl::Url& url, const SuccessCallback& onSuccess,
                                           const GroupFailureCallback& onFailure)
{
    // A request for the URL the group stands on changes nothing.
    if (url.equals(remembered))
        return;
    remembered = url;
    connect(url, remembered, onSuccess, onFailure);
}

void ZozRemoteAccessEndpoint::forgetFailed(sl::Url& remembered, const sl::Url& url)
{
    // A failed group connects again when asked for the same URL.
    if (url.equals(remembered))
        remembered.clear();
}

bool ZozRemoteAccessEndpoint::isSuccessWanted(const sl::Url& remembered, const sl::Url& url)
{
    return url.equals(remembered) || dropReport(url);
}

bool ZozRemoteAccessEndpoint::isFailureOwn(const sl::Url& remembered, const sl::Url& url, bool left)
{
    // A group disconnected since still holds what the connection brought: the failure undoes it.
    // Asked for the same URL again since, it waits for or stands on a connection of its own.
    if (remembered.equals(sl::Url()))
        return true;
    return (url.equals(remembered) && !left) || dropReport(url);
}

bool ZozRemoteAccessEndpoint::dropReport(const sl::Url& url)
{
    hx::FullLog(hx::LogProfile) << "report of " << url.toString() << " dropped: the group has left that connection";
    return false;
}

void ZozRemoteAccessEndpoint::connect(const sl::Url& url, const sl::Url& group, const SuccessCallback& onSuccess,
                                      const GroupFailureCallback& onFailure)
{
    // The group moved on: what it asked for before and still waits would connect it twice once
    // it is back there, or open a connection it no longer wants.
    const auto earlier = [&group](const WaitingAsk& ask) { return ask.group == &group; };
    mAsksAfterLeave.erase(std::remove_if(mAsksAfterLeave.begin(), mAsksAfterLeave.end(), earlier),
                          mAsksAfterLeave.end());
    if (!url.isValidAddress()) {
        ownerThread()->post(hx::delegate::makeFunctorBox(boost::bind(onFailure, hx::sl_InvalidServerAddress, false)));
        return;
    }
    if (const SmartPtr<ZozConnection> closing = closingBefore(url)) {
        mAsksAfterLeave.push_back({url, &group, onSuccess, onFailure, closing});
        // The group that asked may have been the last on a connection another ask waits for:
        // every waited-for connection is checked, or that ask would wait for ever.
        std::vector<SmartPtr<ZozConnection>> waitedFor;
        for (const WaitingAsk& waiting : mAsksAfterLeave)
            waitedFor.push_back(waiting.after);
        for (const SmartPtr<ZozConnection>& connection : waitedFor)
            leaveIfUnused(connection);
        return;
    }
    const SmartPtr<ZozConnection> connection(instanceOfZozConnection(url));
    const auto closed = onOwner(this, &ZozRemoteAccessEndpoint::onZozConnectionClosed, ownerThread()->GetThreadInfo());
    connection->connect(url, onSuccess, boost::bind(closed, boost::placeholders::_1, onFailure, connection));
}

SmartPtr<ZozConnection> ZozRemoteAccessEndpoint::closingBefore(const sl::Url& url) const
{
    const std::string at = serverIPAndPortFrom(url);
    const auto left = mLeftConnections.find(at);
    if (left != mLeftConnections.end())
        return left->second;
    // One closed whose report has not come back yet refuses every caller; it leaves the table
    // with that report.
    const auto own = mZozConnections.find(at);
    if (own != mZozConnections.end())
        return own->second->isClosed() ? own->second : SmartPtr<ZozConnection>();
    // A new connection: the node its URL names must not be taken on another channel.
    const std::string node = nodeOf(url);
    if (node.empty())
        return {};
    for (const Connections* connections : {&mLeftConnections, &mZozConnections})
        for (const auto& entry : *connections)
            if (nodeOf(entry.second->url()) == node)
                return entry.second;
    return {};
}

std::string ZozRemoteAccessEndpoint::nodeOf(const sl::Url& url)
{
    return sl::AddressLabel::GetFirstPathSegment(url.getPath());
}

ZozConnection* ZozRemoteAccessEndpoint::instanceOfZozConnection(const sl::Url& url)
{
    SmartPtr<ZozConnection>& entry = mZozConnections[serverIPAndPortFrom(url)];
    if (!entry)
        entry = SmartPtr<ZozConnection>(new ZozConnection(mRepository, *mRpcServer, *mHub));
    return entry.get();
}

void ZozRemoteAccessEndpoint::onZozConnectionClosed(hx::ErrorID error, const GroupFailureCallback& onFailure,
                                                    const SmartPtr<ZozConnection>& connection)
{
    const bool left = isLeft(connection);
    if (connection->isClosed())
        forgetClosed(connection);
    onFailure(error, left);
}

void ZozRemoteAccessEndpoint::forgetClosed(const SmartPtr<ZozConnection>& connection)
{
    const auto entry = entryOf(mZozConnections, connection);
    if (entry != mZozConnections.end())
        mZozConnections.erase(entry);
    // Every caller's report of the close was queued at once: the release queued now runs after
    // the last of them, and the asks it connects never meet this connection's failure.
    if (isLeft(connection) || isWaitedFor(connection)) {
        const auto release = onOwner(this, &ZozRemoteAccessEndpoint::releaseClosed, ownerThread()->GetThreadInfo());
        ownerThread()->post(hx::delegate::makeFunctorBox(boost::bind(release, connection)));
    }
}

bool ZozRemoteAccessEndpoint::isWaitedFor(const SmartPtr<ZozConnection>& connection) const
{
    return std::any_of(mAsksAfterLeave.begin(), mAsksAfterLeave.end(),
                       [&connection](const WaitingAsk& ask) { return ask.waitsFor(connection); });
}

bool ZozRemoteAccessEndpoint::isLeft(const SmartPtr<ZozConnection>& connection) const
{
    return entryOf(mLeftConnections, connection) != mLeftConnections.end();
}

void ZozRemoteAccessEndpoint::releaseClosed(const SmartPtr<ZozConnection>& connection)
{
    const auto entry = entryOf(mLeftConnections, connection);
    if (entry != mLeftConnections.end())
        mLeftConnections.erase(entry);
    std::vector<WaitingAsk> waited;
    const auto waits = [&connection](const WaitingAsk& ask) { return ask.waitsFor(connection); };
    std::copy_if(mAsksAfterLeave.begin(), mAsksAfterLeave.end(), std::back_inserter(waited), waits);
    mAsksAfterLeave.erase(std::remove_if(mAsksAfterLeave.begin(), mAsksAfterLeave.end(), waits),
                          mAsksAfterLeave.end());
    // Asks whose groups all moved on meanwhile would open a connection no group stands on.
    for (const WaitingAsk& ask : waited)
        if (isStoodOn(serverIPAndPortFrom(ask.url)))
            connect(ask.url, *ask.group, ask.onSuccess, ask.onFailure);
}

ZozRemoteAccessEndpoint::Connections::iterator ZozRemoteAccessEndpoint::leave(Connections::iterator entry)
{
    entry->second->close();
    // One still being made is closed as it comes up, before its channel joins this node, and
    // stays for an ask before that.
    if (entry->second->is(ZozConnection::RAW_CONNECTING))
        return ++entry;
    mLeftConnections[entry->first] = entry->second;
    return mZozConnections.erase(entry);
}

bool ZozRemoteAccessEndpoint::isStoodOn(const std::string& at) const
{
    for (const sl::Url* url : {&mAppSharingUrl, &mClipboardUrl, &mPointerMouseUrl})
        if (!url->equals(sl::Url()) && serverIPAndPortFrom(*url) == at)
            return true;
    return false;
}

void ZozRemoteAccessEndpoint::leaveUnused()
{
    for (auto entry = mZozConnections.begin(); entry != mZozConnections.end();)
        entry = isStoodOn(entry->first) || isScreenStillShownOver(entry->second) ? std::next(entry) : leave(entry);
}

bool ZozRemoteAccessEndpoint::isScreenStillShownOver(const SmartPtr<ZozConnection>& connection) const
{
    // The screen's own report moves its channel or forgets its URL; an ask waiting for this close
    // would wait for ever beside it. Only while the window manager's home is still there: once the
    // screen's channel has closed, its number comes back for other connections.
    const int channel = connection->getConnectorId();
    return channel != ZozConnection::cNoConnector && channel == mScreenChannel && mWindowManager &&
           mWindowManager->getHomeChannel() == channel && !mAppSharingUrl.equals(sl::Url()) &&
           !isWaitedFor(connection);
}

void ZozRemoteAccessEndpoint::leaveIfUnused(const SmartPtr<ZozConnection>& connection)
{
    // Only the presenter's connection at another address is still in the table: a left one is
    // closing already, and one closed at the ask's own address is stood on by the asking group.
    // Other connections no group stands on stay until a report of their groups, as a screen
    // moved elsewhere shows the former address until the new one is reached.
    const auto entry = entryOf(mZozConnections, connection);
    if (entry != mZozConnections.end() && !isStoodOn(entry->first))
        leave(entry);
}

void ZozRemoteAccessEndpoint::disconnectAll()
{
    // The groups that asked are disconnected now.
    mAsksAfterLeave.clear();
    for (auto entry = mZozConnections.begin(); entry != mZozConnections.end();)
        entry = leave(entry);
    mAppSharingUrl.clear();
    mClipboardUrl.clear();
    mPointerMouseUrl.clear();
    leaveScreen();
}

// The window manager keeps the desktops of a home it lost until it reaches a home again, as a
// break of the connection wants: left on purpose, the screen would go on being painted and laid
// out in the view, which stays for the next presenter's screen or none.
void ZozRemoteAccessEndpoint::leaveScreen()
{
    // Also when left before: a subscription made since is left with it.
    mScreenChannel = ZozConnection::cNoConnector;
    // Every change notice without a screen disconnects again: the view hears of the first only.
    if (mScreenLeft)
        return;
    mScreenLeft = true;
    updateGeometry();
    geometryChangedSignal();
}

void ZozRemoteAccessEndpoint::onLogicalConnectAppsharing(int channel, const sl::Url& appSharing,
                                                         const sl::Url& remoteControl)
{
    hx::FullLog(hx::LogProfile) << "Logical connect to " << appSharing.toString() << " over " << mRpcServer->getName()
                                << " success on connector " << channel;
    if (!isSuccessWanted(mAppSharingUrl, appSharing))
        return;
    disconnectAppsharingServices();
    mScreenChannel = channel;
    subscribe(channel, appSharing, mWindowManager);
    subscribe(channel, remoteControl, mInputControl);
    connectRecorderServices(appSharing, remoteControl);
    leaveUnused();
}

void ZozRemoteAccessEndpoint::onLogicalConnectAppsharingFailed(hx::ErrorID error, bool left, const sl::Url& url)
{
    hx::FullLog(hx::LogProfile) << "Logical connect to " << url.toString() << " failed due to " << error;
    if (!isFailureOwn(mAppSharingUrl, url, left))
        return;
    disconnectAppsharingServices();
    forgetFailed(mAppSharingUrl, url);
    leaveUnused();
}

void ZozRemoteAccessEndpoint::onLogicalConnectClipboard(int channel, const sl::Url& url)
{
    if (!isSuccessWanted(mClipboardUrl, url))
        return;
    disconnectClipboardServices();
    subscribe(channel, url, mRemoteClipboardState->clipboardObject());
    leaveUnused();
}

void ZozRemoteAccessEndpoint::onLogicalConnectClipboardFailed(hx::ErrorID, bool left, const sl::Url& url)
{
    if (!isFailureOwn(mClipboardUrl, url, left))
        return;
    disconnectClipboardServices();
    forgetFailed(mClipboardUrl, url);
    leaveUnused();
}

void ZozRemoteAccessEndpoint::onLogicalConnectPointerMouse(int channel, const sl::Url& url)
{
    if (!isSuccessWanted(mPointerMouseUrl, url))
        return;
    unsubscribe(mPointerMouse);
    subscribe(channel, url, mPointerMouse);
    leaveUnused();
}

void ZozRemoteAccessEndpoint::onLogicalConnectPointerMouseFailed(hx::ErrorID, bool left, const sl::Url& url)
{
    if (!isFailureOwn(mPointerMouseUrl, url, left))
        return;
    unsubscribe(mPointerMouse);
    forgetFailed(mPointerMouseUrl, url);
    leaveUnused();
}

void ZozRemoteAccessEndpoint::disconnectAppsharingServices()
{
    unsubscribe(mWindowManager);
    unsubscribe(mInputControl);
}

void ZozRemoteAccessEndpoint::disconnectClipboardServices()
{
    mRemoteClipboardState->disconnectAndReset();
    mLocalClipboardState->disconnectAndReset();
}

void ZozRemoteAccessEndpoint::unsubscribe(const SmartPtr<sl::IExternizable>& object)
{
    if (object)
        object->unsubscribe(hx::sl_DisconnectByUser);
}

void ZozRemoteAccessEndpoint::subscribe(int channel, const sl::Url& url, const SmartPtr<sl::IExternizable>& object)
{
    if (!object)
        return;
    const SmartPtr<sl::presentation::WeakReferenceData> home =
        sl::presentation::WeakReferenceData::createWeakReference(url.getPath(), object->initTypeInfo()->GetXmlName());
    object->setZozPath(home->mResourcePath);
    const hx::ErrorID error = object->subscribe(channel, sl::LifeCycleCfg());
    if (error != hx::NoError)
        hx::FullLog(hx::LogError) << "subscribe failed to channel: " << channel << ", path: " << url.toString()
                                  << " due to: " << error;
}

void ZozRemoteAccessEndpoint::connectRecorderServices(const sl::Url& appSharing, const sl::Url& remoteControl)
{
    if (!mRecorder)
        return;
    const auto streamOf = [](const sl::Url& url, const SmartPtr<sl::IExternizable>& source) {
        return sl::presentation::WeakReferenceData::createWeakReference(
            url.getPath(), source ? source->initTypeInfo()->GetXmlName() : std::string());
    };
    mRecorder->setStreamDataSource(recording::RecorderRMI::cDefaultDesktopStream, streamOf(appSharing, mWindowManager),
                                   mWindowManager, 0);
    mRecorder->setStreamDataSource(recording::RecorderRMI::cDefaultMouseStream, streamOf(remoteControl, mInputControl),
                                   mInputControl, 0);
}

// Geometry and picture ----------------------------------------------------------------------

void ZozRemoteAccessEndpoint::updateGeometry()
{
    mMonitors.clear();
    mMonitorRgn = QRegion();
    if (mLocalWindowManager && !mScreenLeft) {
        hx::threading::UpgradeReaderLock lock(mLocalWindowManager.get());
        const hx::Region& visible = mLocalWindowManager->getVisibleMonitorRegion();
        for (const hx::Rect& monitor : mLocalWindowManager->getMonitorList()) {
            hx::Rect box = monitor;
            if (visible.NumRects() > 0)
                box = visible.Intersect(hx::Region(monitor)).GetRgnBox();
            if (box.left >= box.right || box.top >= box.bottom
                || !remote_access::withinDesktopReach(box.left, box.top, box.right, box.bottom))
                continue;
            const QRect shown(QPoint(box.left, box.top), QPoint(box.right - 1, box.bottom - 1));
            mMonitors.push_back(shown);
            mMonitorRgn += shown;
        }
    }
    mVirtualScreen = mMonitorRgn.boundingRect();
}

void ZozRemoteAccessEndpoint::onInvalidRegionEvent(const SmartPtr<hx::Region>& region)
{
    if (!region)
        return;
    hx::Rectlist rects;
    rects.reserve(8);
    region->GetRegionData(rects, true, true, 0);
    for (const hx::Rect& r : rects) {
        const bool sized = r.right > r.left && r.bottom > r.top;
        const int w = sized ? r.right - r.left : 0;
        const int h = sized ? r.bottom - r.top : 0;
        surfaceChangedSignal(QRect(r.left, r.top, w, h));
    }
}

void ZozRemoteAccessEndpoint::onChangedViewEvent()
{
    updateGeometry();
    geometryChangedSignal();
}

void ZozRemoteAccessEndpoint::onSubscribtionStateChangeEvent()
{
    // A home reached after a leave brings its own desktops: the former ones are gone. The
    // answer to a subscription the user left before it came reaches a home of the screen left,
    // whose desktops stay with the window manager once that connection closes.
    if (isWindowManagerConnected() && mWindowManager->getHomeChannel() == mScreenChannel)
        mScreenLeft = false;
    updateGeometry();
    updateRecorder();
    geometryChangedSignal();
}

boost::shared_ptr<QImage> ZozRemoteAccessEndpoint::image() const
{
    if (!mLocalWindowManager || mScreenLeft)
        return {};
    const SmartPtr<hx::Bitmap> bitmap = mLocalWindowManager->GetBitmap();
    if (!bitmap || !bitmap->hasBuffer())
        return {};
    const bool sized = bitmap->width() > 0 && bitmap->height() > 0;
    // The image holds the bitmap: a resize replaces the painting bitmap, and a view may still
    // paint the picture it fetched before.
    auto* held = new SmartPtr<hx::Bitmap>(bitmap);
    return boost::shared_ptr<QImage>(new QImage(
        reinterpret_cast<uchar*>(bitmap->pixels()), sized ? bitmap->width() : 0, sized ? bitmap->height() : 0,
        QImage::Format_RGB32, [](void* info) { delete static_cast<SmartPtr<hx::Bitmap>*>(info); }, held));
}

// Input ------------------------------------------------------------------------------------------

IRemoteAccessEndpoint::MouseEventSignal& ZozRemoteAccessEndpoint::getMouseEvent()
{
    return mLocalInputControl ? mLocalInputControl->mMouseEvent : mouseEventSignal;
}

void ZozRemoteAccessEndpoint::controlKeyboard(const remote_control::KeyboardAction& action)
{
    if (mLocalInputControl)
        mLocalInputControl->controlKeyboard(action);
}

void ZozRemoteAccessEndpoint::controlMouse(const remote_control::MouseAction& action)
{
    if (mLocalInputControl)
        mLocalInputControl->controlMouse(action);
}

void ZozRemoteAccessEndpoint::pointerMouse(const remote_control::MouseAction& action)
{
    if (mPointerMouse)
        mPointerMouse->pointerMouse(action);
}

void ZozRemoteAccessEndpoint::flushState()
{
    if (mLocalInputControl)
        mLocalInputControl->flushState();
}

// Recording --------------------------------------------------------------------------------------

bool ZozRemoteAccessEndpoint::isWindowManagerConnected() const
{
    return mLocalWindowManager && mLocalWindowManager->isHomeConnected();
}

bool ZozRemoteAccessEndpoint::isRecording() const
{
    return mRecorder && mRecorder->getState() == recording::RecorderRMI::RECORDING;
}

bool ZozRemoteAccessEndpoint::isPause() const
{
    if (!mRecorder)
        return false;
    const auto state = mRecorder->getState();
    return state == recording::RecorderRMI::PREPARED || state == recording::RecorderRMI::PAUSING;
}

void ZozRemoteAccessEndpoint::startRecording(const std::string& recordingFile, const std::string& playerFile)
{
    if (!mRecorder)
        return;
    mRecorder->startRecording(recordingFile, playerFile, 2000000, true);
    // The recorder runs its requests on this endpoint's thread, so its answer is in: a start
    // that left it stopped made no movie, and the error it reported stands.
    const bool failed = mRecorder->getState() == recording::RecorderRMI::STOPPED;
    mRecordingStartError = failed ? mRecorder->getStateError() : hx::NoError;
    if (failed)
        return;
    mRecordingWanted = true;
    mRecorder->pause(!isWindowManagerConnected());
}

void ZozRemoteAccessEndpoint::pauseRecording()
{
    mRecordingWanted = false;
    if (mRecorder)
        mRecorder->pause(true);
}

void ZozRemoteAccessEndpoint::resumeRecording()
{
    mRecordingWanted = true;
    updateRecorder();
}

void ZozRemoteAccessEndpoint::stopRecording()
{
    mRecordingWanted = false;
    if (mRecorder)
        mRecorder->stopRecording();
}

void ZozRemoteAccessEndpoint::updateRecorder()
{
    if (mRecorder)
        mRecorder->pause(!(isWindowManagerConnected() && mRecordingWanted));
}

uint32_t ZozRemoteAccessEndpoint::getRecordingDurationMs() const
{
    return mRecorder ? mRecorder->getRecordingDurationMs() : 0;
}

uint32_t ZozRemoteAccessEndpoint::getRecordingSizeBytes() const
{
    return mRecorder ? mRecorder->getRecordingSizeBytes() : 0;
}

} // namespace service
