#include "transport/private/unix/SSH_Tunnel.h"

#include "transport/private/unix/OwnUserRelay.h"

#include "unix/SSHProcess.h"

#include "delegate/QueuedCalls.h"
#include "io/unix/OwnFolders.h"
#include "log/FullLog.h"
#include "threading/Posting.h"
#include "threading/unix/UnixTools.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"

#include <boost/weak_ptr.hpp>

namespace sl {

namespace {

constexpr const char* kSshTunnelSite = "libs/serialization/src/transport/private/unix/SSH_Tunnel";
constexpr int kMasterWatchMs = 200;
// A master's start (a fork and exec on a pool thread) takes milliseconds; one that has not run
// this long past the connect's time-out found no pool thread to run it.
constexpr unsigned kStartGraceMs = 5000;

} // namespace

const char* const SSH_Tunnel::cDefaultUser = "deploy";

SSH_Tunnel::SSH_Tunnel()
    : mOwner(hx::threading::currentThreadInfo()),
      mAlive(std::make_shared<char>(0))
{
}

SSH_Tunnel::~SSH_Tunnel()
{
    mAlive.reset();
    if (mWatchTimer)
        hx::time::TimeOutTimer::stop(mWatchTimer);
}

void SSH_Tunnel::setPrivateKey(const std::string& key)
{
    mPrivateKey = key;
}

void SSH_Tunnel::setKnownHostsFile(const std::string& path)
{
    mKnownHostsFile = path;
}

std::string SSH_Tunnel::productKnownHostsFile(std::string& why)
{
    using hx::io::OwnFolders;
    std::string folder = OwnFolders::userConfig({"melko"}, why);
    if (folder.empty() && why.empty()) {
        if (const std::string runtime = OwnFolders::runtime(why); !runtime.empty())
            folder = OwnFolders::make(runtime, {"melko"}, OwnFolders::cOpenToOthers, why);
    }
    return folder.empty() ? folder : folder + "/ssh_known_hosts";
}

void SSH_Tunnel::setHostKeyAlias(const std::string& alias)
{
    mHostKeyAlias = alias;
}

// Callbacks posted for the owner outlive the tunnel: the owner may have torn it down already.
void SSH_Tunnel::postFailure(const OnFailure& onFailure, hx::ErrorID e)
{
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([onFailure, e] { onFailure(e); }));
}

void SSH_Tunnel::init(const boost::function<void(hx::ErrorID)>& done)
{
    hx::ErrorID result = hx::NoError;
    if (!SSHProcess().executableExists()) {
        hx::FullLog{hx::LogError}.site(kSshTunnelSite, __LINE__) << "Could not find ssh process!" << std::endl;
        result = hx::hx_FileDoesNotExists;
    }
    postFailure(done, result);
}

void SSH_Tunnel::connect(const Url_w_SSH_Auth& server, const ProxyProperty& proxy,
                         const boost::function<void()>& onConnected, const OnFailure& onFailure, unsigned int timeoutMs)
{
    mLastError = hx::NoError;
    if (mMaster || mMasterStarting) {
        hx::FullLog{hx::LogError}.site(kSshTunnelSite, __LINE__)
            << "There is already one connection/something is connecting" << std::endl;
        hx::merge(&mLastError, hx::sl_WrongState);
        postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    if ((proxy.mBehaviour & (HAS_PROXY | UNKNOWN_PROPERTIES)) == HAS_PROXY) {
        hx::merge(&mLastError, hx::sl_UnsupportedProxyAuthType);
        postFailure(onFailure, hx::sl_UnsupportedProxyAuthType);
        return;
    }
    const std::string key = !mPrivateKey.empty() ? mPrivateKey : server.getClientPrivateKey();
    if (key.empty()) {
        hx::FullLog{hx::LogError}.site(kSshTunnelSite, __LINE__) << "No client key configured" << std::endl;
        hx::merge(&mLastError, hx::sl_WrongSSHTunnelCredentials);
        postFailure(onFailure, hx::sl_WrongSSHTunnelCredentials);
        return;
    }
    // A configured host key is pinned; otherwise the first key is remembered and held to, in
    // a file no other user can have put there.
    std::string knownHosts, why;
    if (server.getServerHostKey().empty()) {
        knownHosts = mKnownHostsFile.empty() ? productKnownHostsFile(why) : mKnownHostsFile;
        if (knownHosts.empty()) {
            hx::FullLog{hx::LogError}.site(kSshTunnelSite, __LINE__) << "No safe folder for the known-hosts file: " << why
                                                            << std::endl;
            hx::merge(&mLastError, hx::hx_AccessDenied);
            postFailure(onFailure, hx::hx_AccessDenied);
            return;
        }
    }
    const ProcessPtr master(new SSHProcess);
    master->mPrivateKeyText = key;
    master->mServerHostKeyText = server.getServerHostKey();
    master->mKnownHostsFile = knownHosts;
    master->mHostKeyAlias = mHostKeyAlias.empty() ? server.getServer() : mHostKeyAlias;
    master->mNoHostIpCheck = true;
    master->mControlMaster = true;
    master->mHost = server.getServer();
    master->mPort = server.getPortAsInt();
    master->mUser = server.getLogin().empty() ? cDefaultUser : server.getLogin();
    mMasterStarting = true;
    mPendingConnectFailure = onFailure;
    const unsigned start = ++mMasterStarts;
    const unsigned long deadline = hx::time::time_ms() + timeoutMs;
    // A tunnel that goes meanwhile answers the connect no more, as it does once connecting.
    runOffOwner(
        master,
        [this, master, start, deadline, onConnected](hx::ErrorID error) {
            onMasterRun(start, master, error, deadline, onConnected);
        },
        OnFailure());
    failStartNotRunBy(start, timeoutMs + kStartGraceMs);
}

// At a process limit the pool makes no thread for the start until something posts to it again,
// which may never happen: the connect would neither end nor time out, and no reconnect would
// follow. The start that runs late then goes as a replaced one does.
void SSH_Tunnel::failStartNotRunBy(unsigned start, unsigned delayMs)
{
    const Alive alive = mAlive;
    const SmartPtr<hx::threading::ThreadInfo> owner = mOwner;
    hx::time::TimeOutTimer::start(
        static_cast<int>(delayMs),
        [this, alive, owner, start] {
            hx::threading::post2thread(owner, hx::delegate::makeFunctorBox([this, alive, start] {
                if (!alive.expired())
                    onStartNotRun(start);
            }));
        },
        "void sl::SSH_Tunnel::onStartNotRun(unsigned)");
}

void SSH_Tunnel::onStartNotRun(unsigned start)
{
    if (!mMasterStarting || start != mMasterStarts)
        return;
    hx::FullLog{hx::LogError}.site(kSshTunnelSite, __LINE__) << "The ssh master was not started in time: no thread ran its start"
                                                    << std::endl;
    mMasterStarting = false;
    hx::merge(&mLastError, hx::sl_TimeOut);
    const OnFailure failed = mPendingConnectFailure;
    mPendingConnectFailure.clear();
    postFailure(failed, hx::sl_TimeOut);
}

// Starting a child holds the calling thread until the child has executed, and a program's key
// copies cost a few file operations more: a pause of the owner thread at every start. The
// process object belongs to the pool thread until the owner gets it back; if the tunnel is gone
// by then, the object goes and ends its program.
void SSH_Tunnel::runOffOwner(const ProcessPtr& process, const OnFailure& then, const OnFailure& ifGone)
{
    const Alive alive = mAlive;
    const SmartPtr<hx::threading::ThreadInfo> owner = mOwner;
    hx::threading::post2pool(hx::delegate::makeFunctorBox([alive, owner, process, then, ifGone] {
        const hx::ErrorID error = process->run();
        hx::threading::post2thread(owner, hx::delegate::makeFunctorBox([alive, then, ifGone, error] {
            if (!alive.expired())
                then(error);
            else if (ifGone)
                ifGone(hx::sl_WrongState);
        }));
    }));
}

// A start that a shutdown or a later connect replaced has its master go. So does a failed
// start (its key copies and control socket with it): such a failure is often a passing one (no
// process or descriptor at the user's limits), and the network's next attempt must find the
// tunnel free to start a master of its own.
void SSH_Tunnel::onMasterRun(unsigned start, const ProcessPtr& master, hx::ErrorID error, unsigned long deadline,
                             const boost::function<void()>& onConnected)
{
    if (!mMasterStarting || start != mMasterStarts)
        return;
    mMasterStarting = false;
    if (error) {
        hx::merge(&mLastError, error);
        const OnFailure failed = mPendingConnectFailure;
        mPendingConnectFailure.clear();
        postFailure(failed, error);
        return;
    }
    mMaster = master;
    mState = CONNECTING;
    waitForControlSocketAsync(master, deadline, onConnected);
}

boost::function<bool()> SSH_Tunnel::masterGone(const ProcessPtr& master) const
{
    const Alive alive = mAlive;
    const boost::weak_ptr<SSHProcess> own = master;
    return [this, alive, own] { return alive.expired() || !mMaster || mMaster != own.lock(); };
}

// The wait belongs to its master: once a disconnect let it go, or a later connect started
// another, the wait ends at its next probe, and an answer it already posted is dropped, so that
// neither the given-up connect reports itself connected nor a new connect's master is judged.
void SSH_Tunnel::waitForControlSocketAsync(const ProcessPtr& master, unsigned long deadline,
                                           const boost::function<void()>& onConnected)
{
    const auto replaced = masterGone(master);
    auto probe = [this, replaced](hx::ErrorID* result) {
        if (replaced())
            *result = hx::hx_ProcessDoesNotExists;
        else
            controlSocketExists(result);
    };
    auto done = [this, replaced, onConnected](hx::ErrorID e) {
        if (!replaced())
            onControlSocketSocketCameToExistance(e, onConnected);
    };
    hx::threading::unix_tools::waitUntilNotAsync(mOwner, probe, hx::hx_FileDoesNotExists, deadline, done);
}

void SSH_Tunnel::controlSocketExists(hx::ErrorID* result)
{
    if (!mMaster) {
        *result = hx::hx_ProcessDoesNotExists;
        return;
    }
    if (mMaster->wait(true) == hx::hx_ServiceAlreadyRunning) {
        *result = mMaster->controlSocketExists();
        return;
    }
    const hx::ErrorID classified = mMaster->sshError();
    *result = classified ? classified : hx::hx_ProcessDoesNotExists;
}

void SSH_Tunnel::onControlSocketSocketCameToExistance(hx::ErrorID e, const boost::function<void()>& onConnected)
{
    if (e) {
        hx::merge(&mLastError, e);
        shutdown(e);
        return;
    }
    mState = CONNECTED;
    armMasterWatch();
    onConnected();
}

void SSH_Tunnel::armMasterWatch()
{
    const Alive alive = mAlive;
    const SmartPtr<hx::threading::ThreadInfo> owner = mOwner;
    mWatchTimer = hx::time::TimeOutTimer::start(
        kMasterWatchMs,
        [this, alive, owner] {
            hx::threading::post2thread(owner, hx::delegate::makeFunctorBox([this, alive] {
                if (!alive.expired())
                    checkMasterAlive();
            }));
        },
        "void sl::SSH_Tunnel::checkMasterAlive()");
}

void SSH_Tunnel::checkMasterAlive()
{
    mWatchTimer = 0;
    if (mState != CONNECTED || !mMaster)
        return;
    // A dynamic forwarding's ssh ends with the master's connection; one that ended alone has
    // taken the SOCKS5 service with it, which only a new connection brings back.
    if (mMaster->wait(true) == hx::hx_ServiceAlreadyRunning && socksForwardingsRun()) {
        armMasterWatch();
        return;
    }
    // The loss of an established connection is always the same code, whatever ssh wrote.
    shutdown(hx::hx_UnknownOsNetworkError);
    hx::merge(&mLastError, hx::hx_UnknownOsNetworkError);
}

void SSH_Tunnel::disconnect()
{
    hx::merge(&mLastError, hx::sl_DisconnectByUser);
    shutdown(hx::sl_DisconnectByUser);
}

void SSH_Tunnel::exit(const boost::function<void()>& done)
{
    shutdown(hx::sl_DisconnectByUser);
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([done] { done(); }));
}

void SSH_Tunnel::killProcesses()
{
    for (const ProcessPtr& slave : mSlaves)
        slave->kill();
    for (const SocksForwarding& forwarding : mSocksForwardings)
        forwarding.mProcess->kill();
    if (mMaster)
        mMaster->kill();
}

void SSH_Tunnel::shutdown(hx::ErrorID e)
{
    mSocksForwardings.clear();
    mMaster.reset();
    mMasterStarting = false;
    if (mWatchTimer) {
        hx::time::TimeOutTimer::stop(mWatchTimer);
        mWatchTimer = 0;
    }
    if (mPendingConnectFailure) {
        postFailure(mPendingConnectFailure, e);
        mPendingConnectFailure.clear();
    }
    if (mRemoteForwardingFailure) {
        postFailure(mRemoteForwardingFailure, e);
        mRemoteForwardingFailure.clear();
    }
    mNextLocalListenPort = cDefaultLocalListenPort;
    mNextLocalSocksPort = cDefaultLocalSocksPort;
    mState = DISCONNECTED;
}

} // namespace sl
