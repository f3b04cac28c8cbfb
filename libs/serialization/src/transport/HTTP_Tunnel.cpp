#include "transport/HTTP_Tunnel.h"

#include "tunnel/TunnelClientApp.h"

#include "FuncAndLine.h"
#include "delegate/QueuedCalls.h"
#include "log/FullLog.h"
#include "private/PerformSleep.h"
#include "threading/Posting.h"
#include "threading/Threads.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"
#include "transport/CACertStore.h"
#include "transport/Channels/TcpIpConnector.h"

#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include <new>

namespace sl {

namespace {

constexpr const char* kHttpTunnelSite = "libs/serialization/src/transport/HTTP_Tunnel";
constexpr int kStopDelayMs = 500;
constexpr uint64_t kRunningStartWaitMs = 5000;
// A tunnel that is still starting after this long is given up by stop and exit.
constexpr uint64_t kStartingWaitMs = 15000;
constexpr unsigned kHighestListenPort = 65535;

const std::map<unsigned, hx::ErrorID>& exitCodes()
{
    static const std::map<unsigned, hx::ErrorID> codes = {
        {tx::TunnelClientApp::ExitOk, hx::NoError},
        {tx::TunnelClientApp::ExitSetupFailed, hx::hx_WrongParameter},
        {tx::TunnelClientApp::ExitListenFailed, hx::sl_AddrInUse},
        {tx::TunnelClientApp::ExitTunnelConnectFailed, hx::sl_HTTP_TunnelConnectError},
        {tx::TunnelClientApp::ExitProxyAuthFailed, hx::sl_WrongProxyCredentials},
        {tx::TunnelClientApp::ExitDestinationUnreachable, hx::sl_ServerNotFound},
        {tx::TunnelClientApp::ExitStoppedByUser, hx::sl_DisconnectByUser},
    };
    return codes;
}

const char* authName(AUTH_TYPE type)
{
    switch (type) {
    case AUTH_BASIC: return "Basic";
    case AUTH_NTLM: return "Ntlm";
    case AUTH_NTLM_SSPI: return "NtlmSSPI";
    case AUTH_DIGEST: return "Digest";
    case AUTH_NONE: return "None";
    default: return "Auto";
    }
}

} // namespace

HTTP_Tunnel::TunnelProperties::TunnelProperties(const Url& gateway, const Url& destination, const ProxyProperty& proxy)
    : mListenUrl(Url::createFromServerAndPort("127.0.0.1", cFirstListenPort)), mGatewayUrl(gateway),
      mDestinationUrl(destination), mProxy(proxy)
{
}

HTTP_Tunnel::HTTP_Tunnel() : mOwner(hx::threading::currentThreadInfo()), mAlive(std::make_shared<char>(0)) {}

HTTP_Tunnel::~HTTP_Tunnel()
{
    mAlive.reset();
    stopTimeOutTimer();
}

hx::ErrorID HTTP_Tunnel::getMelkoErrorId(int code)
{
    const auto found = exitCodes().find(static_cast<unsigned>(code));
    return found == exitCodes().end() ? hx::hx_UnknownLibError : found->second;
}

void HTTP_Tunnel::postToOwner(const boost::function<void()>& fn)
{
    const std::weak_ptr<char> alive = mAlive;
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([alive, fn] {
        if (!alive.expired())
            fn();
    }));
}

void HTTP_Tunnel::init()
{
    mState = 0;
    mTunnelThread = std::make_unique<hx::threading::ThreadObj>("HTTP_Tunnel", true, false);
    mInitialised = true;
}

std::vector<std::string> HTTP_Tunnel::getTunnelStartParams(const SmartPtr<TunnelProperties>& properties) const
{
    std::vector<std::string> args = {"--listen", properties->mListenUrl.toStringAsIP(),
                                     "--dest", properties->mDestinationUrl.toStringAsIP(),
                                     "--backend", "QuvPost", "--dtuncon", "--dtundestcon", "--portReuse", "0",
                                     "--gateway", properties->mGatewayUrl.toString(),
                                     "--userAgent", properties->mProxy.mUserAgent};
    // The tunnel client hides the proxy's authorization lines in its curl trace.
    if (hx::FullLog::IsToFile())
        args.insert(args.end(), {"--logLevel", "0", "--logFile",
                                 hx::FullLog::logDirectory() + "/tunnel_" + hx::FullLog::logFile(), "--curlDebug"});
    const ProxyProperty& proxy = properties->mProxy;
    if ((proxy.mBehaviour & (HAS_PROXY | UNKNOWN_PROPERTIES)) == HAS_PROXY) {
        const ProxyLogin& login = proxy.mLogin.mData;
        const ProxyAddress address = proxy.mAddress.mData.withDefaultPort();
        if (!address.isUsableByTunnel()) {
            hx::FullLog(hx::LogError).site(kHttpTunnelSite, __LINE__)
                << "the HTTP tunnel does not start: its proxy \"" << proxy.mAddress.mData.asString()
                << "\" is no host name or IPv4 address with a port" << std::endl;
            return {};
        }
        const Url proxyUrl(address.asString(), login.mLogin, login.mPassword, login.mDomain);
        args.insert(args.end(), {"--pauth", authName(proxy.mAuthType), "--proxy", proxyUrl.toEscapedString()});
    }
    // Without a CA file of its own, the tunnel trusts what route detection trusts once the
    // operator's root is configured: the CA file with the built-in and the operator's roots.
    std::string caFile = mCaFile;
    if (caFile.empty() && !CACertStore::operatorRootCertificateFile().empty() && !CACertStore::getCAFileName(caFile))
        caFile.clear();
    if (!caFile.empty())
        args.insert(args.end(), {"--caFile", caFile});
    return args;
}

void HTTP_Tunnel::start(const Url& gateway, const Url& destination, const ProxyProperty& proxy,
                        const Started& started, const Ended& ended)
{
    start(SmartPtr<TunnelProperties>(new TunnelProperties(gateway, destination, proxy)), started, ended);
}

void HTTP_Tunnel::start(const SmartPtr<TunnelProperties>& properties, const Started& started, const Ended& ended)
{
    // Once exit has begun the tunnel thread is finishing: nothing new may run on it.
    if (mExiting) {
        hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([ended] { ended(hx::sl_ObjectIsFinishing); }));
        return;
    }
    if (mInitialised && mState != 0) {
        if (mState == 2)
            waitWhile([this] { return mInitialised && mState != 0; }, kRunningStartWaitMs);
        if (mInitialised && mState != 0) {
            // Only the refused caller hears of the refusal; the running tunnel keeps its own code.
            hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([ended] { ended(hx::sl_WrongState); }));
            return;
        }
    }
    mLastError = hx::NoError;
    mState = 1;
    const bool queued = tunnelThreadRuns() &&
                        mTunnelThread->post(hx::delegate::makeFunctorBox([this, properties, started, ended] {
                            operateHTTP_Tunnel(properties, started, ended);
                        })).second;
    if (!queued) {
        mState = 0;
        mStopWhenStarted = hx::NoError;
        hx::FullLog(hx::LogError).site(kHttpTunnelSite, __LINE__)
            << "the HTTP tunnel does not start: its thread could not be made" << std::endl;
        hx::merge(&mLastError, hx::sl_InsufficientRessources);
        const hx::ErrorID error = mLastError;
        hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([ended, error] { ended(error); }));
    }
}

// A thread that could not be made (a process limit, perhaps met only for a moment at init) is
// made again at the next start, so that the tunnel can run once threads can be made.
bool HTTP_Tunnel::tunnelThreadRuns()
{
    if (!mTunnelThread || mTunnelThread->GetState() == hx::threading::Thread::Finished)
        mTunnelThread = std::make_unique<hx::threading::ThreadObj>("HTTP_Tunnel", true, false);
    return mTunnelThread->GetState() != hx::threading::Thread::Finished;
}

// On the tunnel thread: the object is alive, as exit waits for this thread before done().
void HTTP_Tunnel::operateHTTP_Tunnel(const SmartPtr<TunnelProperties>& properties, const Started& started,
                                     const Ended& ended)
{
    hx::ErrorID e = hx::NoError;
    // The client's event loop needs descriptors and memory of its own: a process out of them
    // fails this start, as a socket that cannot be made fails a connection.
    try {
        e = getMelkoErrorId(runTunnelClient(properties, started));
    } catch (const boost::system::system_error& error) {
        hx::FullLog(hx::LogError).site(kHttpTunnelSite, __LINE__)
            << "the HTTP tunnel could not begin: " << error.what() << std::endl;
        e = TcpIpConnector::socketOpenError(error.code());
    } catch (const std::bad_alloc&) {
        hx::FullLog(hx::LogError).site(kHttpTunnelSite, __LINE__)
            << "the HTTP tunnel could not begin: out of memory" << std::endl;
        e = hx::sl_InsufficientRessources;
    }
    postToOwner([this, e, properties, started, ended] { onStopped(e, properties, started, ended); });
}

int HTTP_Tunnel::runTunnelClient(const SmartPtr<TunnelProperties>& properties, const Started& started)
{
    auto client = std::make_shared<tx::TunnelClientApp>();
    if (properties->mPortsInUse > 0)
        client->setListenFailureLevel(tx::Debug);
    const Url listening = properties->mListenUrl;
    const std::vector<std::string> words = getTunnelStartParams(properties);
    if (words.empty() || client->initConfiguration(words).code != tx::error::NoError)
        return tx::TunnelClientApp::ExitSetupFailed;
    return client->run([this, client, listening, started] {
        postToOwner([this, client, listening, started] { onStarted(client, listening, started); });
    });
}

void HTTP_Tunnel::post2TunnelContext(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call)
{
    if (mTunnelThread)
        mTunnelThread->post(call);
}

void HTTP_Tunnel::onStarted(const std::shared_ptr<tx::TunnelClientApp>& client, const Url& url, const Started& started)
{
    mTunnel = client;
    mState = 2;
    // An exit that gave up waiting for this start: the tunnel must not outlive it, and exit's
    // done() waits for its run to return.
    if (!mInitialised) {
        stopTunnelContext(hx::sl_DisconnectByUser);
        return;
    }
    // A stop that gave up waiting for this start: the owner hears the end it asked for instead.
    if (mStopWhenStarted) {
        stopTunnelContext(mStopWhenStarted);
        return;
    }
    started(url);
}

void HTTP_Tunnel::onStopped(hx::ErrorID e, const SmartPtr<TunnelProperties>& properties, const Started& started,
                            const Ended& ended)
{
    // A stop still waiting was for this tunnel: left running it would stop the next one.
    stopTimeOutTimer();
    mState = 0;
    mTunnel.reset();
    if (e == hx::sl_AddrInUse && !mExiting &&
        properties->mListenUrl.getPortAsInt() < static_cast<int>(kHighestListenPort)) {
        const int port = properties->mListenUrl.getPortAsInt();
        hx::FullLog(hx::LogInfo).site(kHttpTunnelSite, __LINE__)
            << "the loopback port " << port << " of the HTTP tunnel is in use; trying " << port + 1 << std::endl;
        ++properties->mPortsInUse;
        properties->mListenUrl.setPort(static_cast<unsigned>(port + 1));
        // The next port's start is the same one: a stop that gave up on it still ends it.
        start(properties, started, ended);
        return;
    }
    mStopWhenStarted = hx::NoError;
    hx::merge(&mLastError, e);
    ended(mLastError);
}

bool HTTP_Tunnel::waitWhile(const boost::function<bool()>& condition, uint64_t maxMs)
{
    const uint64_t begin = hx::time::time_ms();
    while (condition()) {
        if (hx::time::time_ms() - begin >= maxMs)
            return false;
        hx::performSleepEx(1);
    }
    return true;
}

void HTTP_Tunnel::stop(hx::ErrorID reason)
{
    if (!mInitialised)
        return;
    if (mState == 1 && !waitWhile([this] { return mInitialised && mState == 1; }, kStartingWaitMs)) {
        hx::FullLog{hx::LogError}.site(kHttpTunnelSite, __LINE__) << "The tunnel is still starting, stop gives up" << std::endl;
        if (!mStopWhenStarted)
            mStopWhenStarted = reason;
    }
    if (mState == 2)
        stopTunnelContext(reason);
}

void HTTP_Tunnel::stopTunnelContext(hx::ErrorID reason)
{
    if (mStopTimer != -1)
        return;
    const std::weak_ptr<char> alive = mAlive;
    const SmartPtr<hx::threading::ThreadInfo> owner = mOwner;
    mStopTimer = hx::time::TimeOutTimer::start(
        kStopDelayMs,
        [this, alive, owner, reason] {
            hx::threading::post2thread(owner, hx::delegate::makeFunctorBox([this, alive, reason] {
                if (!alive.expired())
                    onStopTunnelContext(reason);
            }));
        },
        MakeMSVCLikeFuncAndLine("void sl::HTTP_Tunnel::stopTunnelContext(hx::ErrorID)", 308));
}

void HTTP_Tunnel::onStopTunnelContext(hx::ErrorID reason)
{
    mStopTimer = -1;
    if (mState != 2 || !mTunnel)
        return;
    const auto code = reason == hx::sl_DisconnectByUser ? tx::TunnelClientApp::ExitStoppedByUser
                                                        : tx::TunnelClientApp::ExitTunnelConnectFailed;
    // Into the client's own event loop; the handler must not keep the client (and so its loop) alive.
    const std::weak_ptr<tx::TunnelClientApp> client = mTunnel;
    boost::asio::post(mTunnel->context().ioService(), [client, code] {
        if (const auto running = client.lock())
            running->stop(code);
    });
}

void HTTP_Tunnel::stopTimeOutTimer()
{
    if (mStopTimer != -1)
        hx::time::TimeOutTimer::stop(mStopTimer);
    mStopTimer = -1;
}

void HTTP_Tunnel::exit(const boost::function<void()>& done)
{
    mExiting = true;
    const boost::function<void()> finishThenDone = [this, done] {
        if (mTunnelThread) {
            mTunnelThread->FinishThread();
            mTunnelThread.reset();
        }
        done();
    };
    // Runs after a running tunnel has returned from its run, as the thread works in order; a
    // thread that could not be made runs nothing, so there is nothing to wait for.
    const bool queued =
        mTunnelThread &&
        mTunnelThread->post(hx::delegate::makeFunctorBox([this, finishThenDone] { postToOwner(finishThenDone); }))
            .second;
    if (!queued)
        postToOwner(finishThenDone);
    if (mInitialised) {
        if (mState == 1 && !waitWhile([this] { return mInitialised && mState == 1; }, kStartingWaitMs))
            hx::FullLog{hx::LogError}.site(kHttpTunnelSite, __LINE__) << "The tunnel is still starting, exit gives up" << std::endl;
        if (mState == 2)
            stopTunnelContext(hx::sl_DisconnectByUser);
    }
    mInitialised = false;
}

} // namespace sl
