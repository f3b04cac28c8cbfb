#include "network/NetworkConnectionService_w_ServerHandshake.h"

#include "network/ServerHandshakeAnswers.h"
#include "network/ServerProperties.h"

#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "threading/Posting.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"
#include "tools/SonicRand.h"

#include <QUrl>

#include <sstream>
#include <utility>

namespace service {

namespace {

std::string propertyName(ServerProperties property)
{
    std::ostringstream name;
    name << property;
    return name.str();
}

} // namespace

NetworkConnectionService_w_ServerHandshake::NetworkConnectionService_w_ServerHandshake()
    : NetworkConnectionService_w_ServerHandshake(NetworkFactory())
{
}

NetworkConnectionService_w_ServerHandshake::NetworkConnectionService_w_ServerHandshake(
    const NetworkFactory& makeNetwork)
    : ConnectionOverServerService(makeNetwork),
      mModuleVersion(melko::VersionInfo::createMinVersion(hx::io::getModuleVersion(hx::io::Path::mProcessPathWithName)))
{
    mServerProperties[propertyName(jumpLinkBaseUrl)] = std::string("http://") + cWebHost + cJumpLinkPath;
}

NetworkConnectionService_w_ServerHandshake::~NetworkConnectionService_w_ServerHandshake() = default;

void NetworkConnectionService_w_ServerHandshake::onShutdownBegin()
{
    stopDownloadTimer();
    ConnectionOverServerService::onShutdownBegin();
}

void NetworkConnectionService_w_ServerHandshake::connect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy,
                                                         const ProxySettings& alternativeProxy,
                                                         const SuccessCallback& onSuccess,
                                                         const FailureCallback& onFailure)
{
    mPendingConnects.emplace_back(server, onSuccess, onFailure);
    if (isConnected()) {
        handleSucessfullConnect();
        return;
    }
    if (hx::time::time_ms() < mReconnectBlockedUntil && server.equals(mLastServer)) {
        handleFailedConnect(hx::sl_ServerOverload);
        return;
    }
    if (isConnecting())
        return; // answered with the running attempt
    mHandshakeError = hx::NoError;
    mLastServer = server;
    setHandshakeState(HS_CONNECTING);
    ConnectionOverServerService::connect(
        server, proxy, alternativeProxy, onOwner(this, &NetworkConnectionService_w_ServerHandshake::onConnected),
        onOwner(this, &NetworkConnectionService_w_ServerHandshake::onDisconnected));
}

bool NetworkConnectionService_w_ServerHandshake::isConnected() const
{
    return mHandshakeState == HS_CONNECTED && ConnectionOverServerService::isConnected();
}

bool NetworkConnectionService_w_ServerHandshake::isConnecting() const
{
    if (isClosed())
        return false;
    return mHandshakeState == HS_CONNECTING || mHandshakeState == HS_HANDSHAKING;
}

hx::ErrorID NetworkConnectionService_w_ServerHandshake::lastError() const
{
    return mHandshakeError != hx::NoError ? mHandshakeError : ConnectionOverServerService::lastError();
}

std::string NetworkConnectionService_w_ServerHandshake::serverProperty(const std::string& name) const
{
    const auto found = mServerProperties.find(name);
    return found == mServerProperties.end() ? std::string() : found->second;
}

sl::Url NetworkConnectionService_w_ServerHandshake::getS3BucketUrl() const
{
    sl::Url url;
    url.setScheme(sl::URL_SCHEME_HTTP);
    url.setServer(serverProperty(propertyName(s3BucketUrl)));
    return url;
}

std::string NetworkConnectionService_w_ServerHandshake::getS3BucketName() const
{
    return serverProperty(propertyName(s3BucketName));
}

sl::Url NetworkConnectionService_w_ServerHandshake::getPortalBaseUrl() const
{
    return sl::Url(serverProperty(propertyName(portalBaseUrl)));
}

sl::Url NetworkConnectionService_w_ServerHandshake::getJumpLinkBaseUrl() const
{
    return sl::Url(serverProperty(propertyName(jumpLinkBaseUrl)));
}

SmartPtr<WebAccessService> NetworkConnectionService_w_ServerHandshake::webAccess() const
{
    return instance<WebAccessService>();
}

void NetworkConnectionService_w_ServerHandshake::setHandshakeState(STATE state)
{
    if (state == mHandshakeState)
        return;
    mHandshakeState = state;
    notifyChange();
}

void NetworkConnectionService_w_ServerHandshake::onConnected()
{
    setHandshakeState(HS_HANDSHAKING);
    startDownload(Download::Check);
}

void NetworkConnectionService_w_ServerHandshake::onDisconnected(hx::ErrorID error) { handleFailedConnect(error); }

void NetworkConnectionService_w_ServerHandshake::startDownload(Download what)
{
    stopDownloadTimer();
    mDownload = what;
    const uint32_t serial = ++mDownloadSerial;
    SmartPtr<WebAccessService> web = webAccess();
    if (!web) {
        onDownloadError(serial, hx::hx_NotInitialized);
        return;
    }
    // A stalled web service must not keep the attempt (and every later request) waiting.
    const auto timedOut = onOwner(this, &NetworkConnectionService_w_ServerHandshake::onDownloadError);
    mDownloadTimer = hx::time::TimeOutTimer::start(
        static_cast<int>(cDownloadTimeoutMs), [timedOut, serial] { timedOut(serial, hx::sl_TimeOut); },
        "server handshake download");
    const auto onBody = onOwner(this, &NetworkConnectionService_w_ServerHandshake::onDownloadBody);
    const auto onError = onOwner(this, &NetworkConnectionService_w_ServerHandshake::onDownloadError);
    // check.json never comes from the cache: age 0 asks the network and stores nothing.
    const bool check = what == Download::Check;
    const bool cached = !check && mayTakeKeptServices();
    mServicesAskedOfCache = cached;
    web->downloadAtMost(QUrl(QString::fromLatin1(check ? cCheckUrl : cServicesUrl)), cached ? cServicesAgeSeconds : 0,
                        static_cast<qint64>(handshake::cMaxBodyBytes),
                        [onBody, serial](WebAccessService::ByteArrayPtr body) { onBody(serial, body); },
                        [onError, serial](hx::ErrorID error) { onError(serial, error); });
}

void NetworkConnectionService_w_ServerHandshake::stopDownloadTimer()
{
    if (mDownloadTimer != 0)
        hx::time::TimeOutTimer::stop(mDownloadTimer);
    mDownloadTimer = 0;
}

void NetworkConnectionService_w_ServerHandshake::onDownloadBody(uint32_t serial, WebAccessService::ByteArrayPtr body)
{
    if (serial != mDownloadSerial || mDownload == Download::None)
        return;
    stopDownloadTimer();
    const Download what = mDownload;
    mDownload = Download::None;
    // An oversized answer is refused unread (the interpreters answer an empty text as unreadable).
    const std::string text = body && body->size() <= handshake::cMaxBodyBytes ? body->toStdString() : std::string();
    if (what == Download::Check)
        onDownloadServerState(text);
    else
        onDownloadServerProperties(text);
}

void NetworkConnectionService_w_ServerHandshake::onDownloadError(uint32_t serial, hx::ErrorID error)
{
    if (serial != mDownloadSerial || mDownload == Download::None)
        return;
    stopDownloadTimer();
    mDownload = Download::None;
    // An answer cut off at its cap is refused as unreadable, as an answer over the cap is.
    onDownloadFailed(error == hx::sl_DataContentError ? hx::hx_CouldNotReadFile : error);
}

void NetworkConnectionService_w_ServerHandshake::onDownloadServerState(const std::string& body)
{
    const hx::ErrorID result = handshake::interpretServerInfo(body, mModuleVersion);
    if (result == hx::sl_ServerOverload)
        blockReconnectAsServerDemands(body);
    if (result != hx::NoError) {
        disconnect();
        handleFailedConnect(result);
        return;
    }
    startDownload(Download::Services);
}

void NetworkConnectionService_w_ServerHandshake::onDownloadServerProperties(const std::string& body)
{
    const hx::ErrorID result = handshake::interpretServerProperties(body, mServerProperties);
    if (result != hx::NoError) {
        mServicesUncachedUntil = hx::time::time_ms() + cServicesAgeSeconds * 1000;
        disconnect();
        handleFailedConnect(result);
        return;
    }
    if (mServicesAskedOfCache) {
        // Read from the network and kept, or the kept answer of this same server.
        mServicesKeptFor = mLastServer;
        mServicesKeptUntil = hx::time::time_ms() + cServicesAgeSeconds * 1000;
    }
    handleSucessfullConnect();
}

// Every server's services.json has the same address behind the tunnel: the answer the web access
// keeps is one server's, and another server's attempt asks the network while it is kept.
bool NetworkConnectionService_w_ServerHandshake::mayTakeKeptServices() const
{
    const uint64_t now = hx::time::time_ms();
    return now >= mServicesUncachedUntil && (now >= mServicesKeptUntil || mServicesKeptFor.equals(mLastServer));
}

void NetworkConnectionService_w_ServerHandshake::onDownloadFailed(hx::ErrorID error)
{
    disconnect();
    handleFailedConnect(error);
}

void NetworkConnectionService_w_ServerHandshake::blockReconnectAsServerDemands(const std::string& body)
{
    const uint64_t seconds = handshake::retrySeconds(body);
    uint64_t pauseMs = cReconnectPauseMs;
    if (seconds != 0) {
        hx::sonic_rand random = hx::sonic_rand::create();
        pauseMs += (random.getRand() % seconds) * 1000;
    }
    mReconnectBlockedUntil = hx::time::time_ms() + pauseMs;
}

void NetworkConnectionService_w_ServerHandshake::handleSucessfullConnect()
{
    setHandshakeState(HS_CONNECTED);
    std::deque<PendingConnect> waiting;
    waiting.swap(mPendingConnects);
    for (const PendingConnect& request : waiting) {
        const SuccessCallback onSuccess = request.onSuccess;
        postToOwner([onSuccess] {
            if (onSuccess)
                onSuccess();
        });
    }
}

void NetworkConnectionService_w_ServerHandshake::handleFailedConnect(hx::ErrorID error)
{
    setHandshakeState(HS_IDLE);
    mHandshakeError = error;
    std::deque<PendingConnect> waiting;
    waiting.swap(mPendingConnects);
    for (const PendingConnect& request : waiting) {
        const FailureCallback onFailure = request.onFailure;
        postToOwner([onFailure, error] {
            if (onFailure)
                onFailure(error);
        });
    }
}

} // namespace service
