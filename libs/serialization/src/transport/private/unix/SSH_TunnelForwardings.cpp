// The port forwardings of the SSH tunnel: each is one ssh client of the control master that
// hands the forwarding over ("-O forward") and ends; its exit code tells the outcome.
#include "transport/private/unix/SSH_Tunnel.h"

#include "unix/SSHProcess.h"

#include "log/FullLog.h"
#include "threading/unix/UnixTools.h"
#include "time/Clock.h"

#include <cstdlib>

namespace sl {

namespace {

constexpr const char* kForwardingsSite = "libs/serialization/src/transport/private/unix/SSH_TunnelForwardings";
constexpr unsigned long kSlaveTimeoutMs = 120000;
constexpr const char* kLoopback = "127.0.0.1";

} // namespace

int SSH_Tunnel::findNextIpv4ListeningPort(int start) const
{
    return hx::threading::unix_tools::findNextIpv4ListeningPort(start, cHighestRemoteListenPort);
}

int SSH_Tunnel::randomRemotePort() const
{
    return std::rand() % (cHighestRemoteListenPort - cLowestRemoteListenPort) + cLowestRemoteListenPort;
}

SSH_Tunnel::ProcessPtr SSH_Tunnel::prepareSlave()
{
    ProcessPtr process(new SSHProcess);
    process->mControlSocketPath = mMaster->mControlSocketPath;
    process->mHost = mMaster->mHost;
    process->mControlCommand = "forward";
    return process;
}

void SSH_Tunnel::addLocalPortForwarding(const Url& target, const OnReady& onReady, const OnFailure& onFailure)
{
    addLocalOrDynamic(false, target, onReady, onFailure);
}

void SSH_Tunnel::addDynamicPortForwarding(const OnReady& onReady, const OnFailure& onFailure)
{
    addLocalOrDynamic(true, Url(), onReady, onFailure);
}

void SSH_Tunnel::addLocalOrDynamic(bool dynamic, const Url& target, const OnReady& onReady, const OnFailure& onFailure)
{
    if (mState != CONNECTED) {
        postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    const int port = findNextIpv4ListeningPort(dynamic ? mNextLocalSocksPort : mNextLocalListenPort);
    if (port < 0) {
        hx::FullLog{hx::LogError}.site(kForwardingsSite, __LINE__) << "Cannot allocate a new free port" << std::endl;
        postFailure(onFailure, hx::sl_AddrInUse);
        return;
    }
    const ProcessPtr process = prepareSlave();
    if (dynamic) {
        process->mDynamicForwarding = {kLoopback, port};
    } else {
        process->mLocalForwarding.mListen = {kLoopback, port};
        process->mLocalForwarding.mTargetHost = target.getServer();
        process->mLocalForwarding.mTargetPort = target.getPortAsInt();
    }
    const Url result = Url::createFromServerAndPort(kLoopback, static_cast<unsigned>(port));
    startSlave(process, onFailure, {}, [this, process, result, onReady, onFailure, dynamic](hx::ErrorID e) {
        onAddLocalOrDynamicPortForwardingChildExecuted(e, process, result, onReady, onFailure, dynamic);
    });
}

void SSH_Tunnel::startSlave(const ProcessPtr& process, const OnFailure& failed,
                            const boost::function<void()>& onStarted, const OnFailure& executed)
{
    const auto started = [this, process, failed, onStarted, executed](hx::ErrorID error) {
        if (error) {
            failed(hx::hx_CouldNotExecuteProcess);
            return;
        }
        if (onStarted)
            onStarted();
        const Alive alive = mAlive;
        waitForSlaveEnd(process, [alive, failed, executed](hx::ErrorID e) {
            if (alive.expired())
                failed(e ? e : hx::sl_WrongState);
            else
                executed(e);
        });
    };
    runOffOwner(process, started, failed);
}

void SSH_Tunnel::waitForSlaveEnd(const ProcessPtr& process, const OnFailure& done)
{
    mSlaves.insert(process);
    const Alive alive = mAlive;
    auto probe = [this, alive, process](hx::ErrorID* result) {
        if (alive.expired())
            *result = hx::sl_WrongState;
        else
            slaveTerminated(result, process);
    };
    auto ended = [this, alive, process, done](hx::ErrorID e) {
        if (!alive.expired())
            mSlaves.erase(process);
        done(e);
    };
    hx::threading::unix_tools::waitUntilNotAsync(mOwner, probe, hx::hx_ServiceAlreadyRunning,
                                                 hx::time::time_ms() + kSlaveTimeoutMs, ended);
}

void SSH_Tunnel::slaveTerminated(hx::ErrorID* result, const ProcessPtr& process)
{
    if (!mMaster) {
        *result = hx::sl_WrongState;
        return;
    }
    const hx::ErrorID state = process->wait(true);
    *result = state == hx::sl_WrongState ? hx::hx_ProcessDoesNotExists : state;
}

void SSH_Tunnel::onAddLocalOrDynamicPortForwardingChildExecuted(hx::ErrorID e, const ProcessPtr& process,
                                                                const Url& result, const OnReady& onReady,
                                                                const OnFailure& onFailure, bool dynamic)
{
    if (e) {
        onFailure(e);
        return;
    }
    if (process->exitCode() >= 2) {
        const hx::ErrorID classified = process->sshError();
        onFailure(classified ? classified : hx::hx_UnknownOsNetworkError);
        return;
    }
    hx::FullLog{hx::LogProfile}.site(kForwardingsSite, __LINE__)
        << "Local or Dynamic port forwarding ready " << result.getPort() << std::endl;
    (dynamic ? mNextLocalSocksPort : mNextLocalListenPort) = result.getPortAsInt() + 1;
    onReady(result);
}

void SSH_Tunnel::addRemotePortForwarding(const Url& localTarget, const std::string& serverListenAddress,
                                         const OnReady& onReady, const OnFailure& onFailure, int attempts)
{
    if (mState != CONNECTED) {
        postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    const std::string key = localTarget.toString();
    const auto remembered = mRememberedRemotePorts.find(key);
    const int port = remembered != mRememberedRemotePorts.end() ? remembered->second : randomRemotePort();
    const ProcessPtr process = prepareSlave();
    process->mRemoteForwarding.mListen = {serverListenAddress, port};
    process->mRemoteForwarding.mTargetHost = localTarget.getServer();
    process->mRemoteForwarding.mTargetPort = localTarget.getPortAsInt();
    AddRemotePortForwaringCall call;
    call.mLocalTarget = localTarget;
    call.mRemote = localTarget;
    call.mRemote.setServer(serverListenAddress);
    call.mRemote.setPort(static_cast<unsigned>(port));
    call.mOnSuccess = onReady;
    call.mOnFailure = onFailure;
    call.mAttempts = attempts;
    startSlave(
        process, onFailure, [this, onFailure] { mRemoteForwardingFailure = onFailure; },
        [this, process, call](hx::ErrorID e) { onAddRemotePortForwardingChildExecuted(e, process, call); });
}

void SSH_Tunnel::onAddRemotePortForwardingChildExecuted(hx::ErrorID e, const ProcessPtr& process,
                                                        const AddRemotePortForwaringCall& call)
{
    if (e) {
        call.mOnFailure(e);
        return;
    }
    const std::string key = call.mLocalTarget.toString();
    if (process->exitCode() < 2) {
        mRememberedRemotePorts[key] = call.mRemote.getPortAsInt();
        call.mOnSuccess(call.mRemote);
        return;
    }
    mRememberedRemotePorts.erase(key);
    const hx::ErrorID classified = process->sshError();
    const hx::ErrorID error = classified ? classified : hx::hx_UnknownOsNetworkError;
    if (call.mAttempts > 1) {
        hx::FullLog{hx::LogProfile}.site(kForwardingsSite, __LINE__)
            << "Remote failed with " << error << " trying again, attempts=" << call.mAttempts << std::endl;
        addRemotePortForwarding(call.mLocalTarget, call.mRemote.getServer(), call.mOnSuccess, call.mOnFailure,
                                call.mAttempts - 1);
        return;
    }
    hx::FullLog{hx::LogProfile}.site(kForwardingsSite, __LINE__)
        << "Remote failed with " << error << " too often, will fail now" << std::endl;
    call.mOnFailure(error);
}

} // namespace sl
