// The port forwardings of the SSH tunnel: a local or remote one is one ssh client of the
// control master that hands the forwarding over ("-O forward") and ends; its exit code tells
// the outcome. A dynamic one is an ssh client that holds it for as long as the connection
// stands, behind the relay of its published port.
#include "transport/private/unix/SSH_Tunnel.h"

#include "transport/Channels/TcpIpConnector.h"
#include "transport/private/unix/OwnUserRelay.h"

#include "unix/SSHProcess.h"

#include "log/FullLog.h"
#include "threading/unix/UnixTools.h"
#include "time/Clock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sl {

namespace {

constexpr const char* kForwardingsSite = "libs/serialization/src/transport/private/unix/SSH_TunnelForwardings";
constexpr unsigned long kSlaveTimeoutMs = 120000;
constexpr const char* kLoopback = "127.0.0.1";
// Local and dynamic forwardings are reported in one line form.
constexpr const char* kForwardingReady = "Local or Dynamic port forwarding ready ";

// Only a port another socket took meanwhile is one in use; no descriptor, memory or thread
// left is this machine's shortage, as for a connection's socket.
hx::ErrorID relayError(int error)
{
    if (error == EADDRINUSE)
        return hx::sl_AddrInUse;
    if (error == EAGAIN)
        return hx::sl_InsufficientRessources;
    return TcpIpConnector::socketOpenError(boost::system::error_code(error, boost::system::system_category()));
}

} // namespace

int SSH_Tunnel::findNextIpv4ListeningPort(int start, int* socketError) const
{
    return hx::threading::unix_tools::findNextIpv4ListeningPort(start, cHighestRemoteListenPort, socketError);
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
    process->mPort = mMaster->mPort;
    process->mControlCommand = "forward";
    return process;
}

int SSH_Tunnel::nextFreePort(int start, const OnFailure& onFailure)
{
    int socketError = 0;
    const int port = findNextIpv4ListeningPort(start, &socketError);
    if (port < 0) {
        hx::FullLog{hx::LogError}.site(kForwardingsSite, __LINE__)
            << "Cannot allocate a new free port: "
            << (socketError ? std::strerror(socketError) : "every port is taken") << std::endl;
        postFailure(onFailure, TcpIpConnector::portSearchError(socketError));
    }
    return port;
}

void SSH_Tunnel::addLocalPortForwarding(const Url& target, const OnReady& onReady, const OnFailure& onFailure)
{
    if (mState != CONNECTED) {
        postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    const int port = nextFreePort(mNextLocalListenPort, onFailure);
    if (port < 0)
        return;
    const ProcessPtr process = prepareSlave();
    process->mLocalForwarding.mListen = {kLoopback, port};
    process->mLocalForwarding.mTargetHost = target.getServer();
    process->mLocalForwarding.mTargetPort = target.getPortAsInt();
    const Url result = Url::createFromServerAndPort(kLoopback, static_cast<unsigned>(port));
    startSlave(process, onFailure, {}, [this, process, result, onReady, onFailure](hx::ErrorID e) {
        onAddLocalPortForwardingChildExecuted(e, process, result, onReady, onFailure);
    });
}

// The master refuses a dynamic forwarding on a Unix-domain socket ("-O forward"), so a client
// in the master's proxy mode ("-O proxy") holds it: its channels run through the master's
// connection, and it lives until the master or the tunnel ends.
void SSH_Tunnel::addDynamicPortForwarding(const OnReady& onReady, const OnFailure& onFailure)
{
    if (mState != CONNECTED) {
        postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    const int port = nextFreePort(mNextLocalSocksPort, onFailure);
    if (port < 0)
        return;
    SocksForwarding forwarding;
    forwarding.mProcess = prepareSlave();
    forwarding.mProcess->mControlCommand = "proxy";
    forwarding.mProcess->mDynamicForwardingSocket = dynamicForwardingSocket(port);
    // The relay holds the port from now on; ssh's socket follows in the master's folder.
    forwarding.mRelay = std::make_shared<OwnUserRelay>(port, forwarding.mProcess->mDynamicForwardingSocket);
    if (!forwarding.mRelay->listening()) {
        hx::FullLog(hx::LogError) << "no SOCKS5 relay on port " << port << ", "
                                  << forwarding.mRelay->failureText() << "\n";
        postFailure(onFailure, relayError(forwarding.mRelay->failure()));
        return;
    }
    const Url result = Url::createFromServerAndPort(kLoopback, static_cast<unsigned>(port));
    const auto gone = masterGone(mMaster);
    const auto started = [this, forwarding, gone, result, onReady, onFailure](hx::ErrorID error) {
        if (error)
            onFailure(hx::hx_CouldNotExecuteProcess);
        else
            waitForDynamicSocket(forwarding, gone, result, onReady, onFailure);
    };
    runOffOwner(forwarding.mProcess, started, onFailure);
}

std::string SSH_Tunnel::dynamicForwardingSocket(int port) const
{
    const std::string& control = mMaster->mControlSocketPath;
    return control.substr(0, control.rfind('/') + 1) + "socks_" + std::to_string(port);
}

// Like the other forwardings, a dynamic one belongs to the master it was asked through: a
// disconnect or a new connect, also one that comes after the probe found the socket and before
// the answer runs, ends it with sl_WrongState, so that the next connection neither holds its
// ended ssh (which the master watch would take for a lost connection) nor starts its ports after it.
void SSH_Tunnel::waitForDynamicSocket(const SocksForwarding& forwarding, const boost::function<bool()>& gone,
                                      const Url& result, const OnReady& onReady, const OnFailure& onFailure)
{
    auto probe = [this, gone, forwarding](hx::ErrorID* state) {
        *state = gone() ? hx::sl_WrongState : dynamicSocketState(forwarding);
    };
    auto ended = [this, gone, forwarding, result, onReady, onFailure](hx::ErrorID e) {
        if (gone() || e) {
            onFailure(e ? e : hx::sl_WrongState);
            return;
        }
        hx::FullLog{hx::LogProfile}.site(kForwardingsSite, __LINE__)
            << kForwardingReady << result.getPort() << std::endl;
        mNextLocalSocksPort = result.getPortAsInt() + 1;
        mSocksForwardings.push_back(forwarding);
        onReady(result);
    };
    hx::threading::unix_tools::waitUntilNotAsync(mOwner, probe, hx::hx_ServiceAlreadyRunning,
                                                 hx::time::time_ms() + kSlaveTimeoutMs, ended);
}

// hx_ServiceAlreadyRunning while ssh runs without its socket yet; an ssh that ended tells why.
hx::ErrorID SSH_Tunnel::dynamicSocketState(const SocksForwarding& forwarding) const
{
    SSHProcess& process = *forwarding.mProcess;
    if (process.wait(true) != hx::hx_ServiceAlreadyRunning) {
        const hx::ErrorID classified = process.sshError();
        return classified ? classified : hx::hx_UnknownOsNetworkError;
    }
    return hx::threading::unix_tools::socketExists(process.mDynamicForwardingSocket) ? hx::NoError
                                                                                     : hx::hx_ServiceAlreadyRunning;
}

bool SSH_Tunnel::socksForwardingsRun() const
{
    for (const SocksForwarding& forwarding : mSocksForwardings)
        if (forwarding.mProcess->wait(true) != hx::hx_ServiceAlreadyRunning)
            return false;
    return true;
}

// A forwarding belongs to the master it was asked through: once a disconnect let that one go,
// or a new connect replaced it, the request ends with sl_WrongState, so that the new connection
// neither takes over its failure report nor asks again for it or reports a port it never held.
void SSH_Tunnel::startSlave(const ProcessPtr& process, const OnFailure& failed,
                            const boost::function<void()>& onStarted, const OnFailure& executed)
{
    const auto gone = masterGone(mMaster);
    const auto started = [this, process, failed, onStarted, executed, gone](hx::ErrorID error) {
        if (error) {
            failed(hx::hx_CouldNotExecuteProcess);
            return;
        }
        if (gone()) {
            failed(hx::sl_WrongState);
            return;
        }
        if (onStarted)
            onStarted();
        waitForSlaveEnd(process, [gone, failed, executed](hx::ErrorID e) {
            if (gone())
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

void SSH_Tunnel::onAddLocalPortForwardingChildExecuted(hx::ErrorID e, const ProcessPtr& process, const Url& result,
                                                       const OnReady& onReady, const OnFailure& onFailure)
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
        << kForwardingReady << result.getPort() << std::endl;
    mNextLocalListenPort = result.getPortAsInt() + 1;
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
