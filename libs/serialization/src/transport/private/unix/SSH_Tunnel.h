#pragma once
// The one SSH connection to the connection server: an ssh control master (SSHProcess) that the
// tunnel starts, waits for until its control socket exists, watches while it stands and shuts
// down on request or when it ends; and the port forwardings (dynamic, local, remote) that run
// as further ssh processes through that master. A dynamic forwarding's ssh listens on a
// Unix-domain socket beside the master's control socket, and its published loopback port is an
// OwnUserRelay that serves this user's processes only. Owned by the SSH network; every
// operation and every callback runs on the thread that created the tunnel, which must have a
// call queue.
// The ssh programs are started on pool threads, so that the owner (normally the user
// interface's thread) does not wait for a child's start.
// Polls and deadlines run on the process clock, so tests step them with the test clock.

#include "transport/SSH_NetworkTypes.h"
#include "transport/Url.h"
#include "transport/Url_w_SSH_Auth.h"
#include "transport/detection/ProxyProperty.h"

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace hx::threading {
class ThreadInfo;
}

namespace sl {

class OwnUserRelay;
class SSHProcess;

class SSH_Tunnel : public SSH_NetworkTypes {
public:
    using OnReady = boost::function<void(const Url&)>;
    using OnFailure = boost::function<void(hx::ErrorID)>;

    struct AddRemotePortForwaringCall {
        Url mLocalTarget;
        Url mRemote;
        OnReady mOnSuccess;
        OnFailure mOnFailure;
        int32_t mAttempts = 1;
    };

    // The user when the server URL names none.
    static const char* const cDefaultUser;

    SSH_Tunnel();
    // Destroys a master that is still present; posts no callback.
    virtual ~SSH_Tunnel();
    SSH_Tunnel(const SSH_Tunnel&) = delete;
    SSH_Tunnel& operator=(const SSH_Tunnel&) = delete;

    // The client key for later connects: PEM text, or the path of a key file. Without one
    // (here or in the server description) a connect fails at once with
    // sl_WrongSSHTunnelCredentials: the product carries no key of its own.
    void setPrivateKey(const std::string& key);
    // Where host keys of unpinned servers are remembered (first key accepted, changed key
    // refused); empty (the default) for productKnownHostsFile.
    void setKnownHostsFile(const std::string& path);
    // The product's own known-hosts file: "melko/ssh_known_hosts" in $XDG_CONFIG_HOME, else
    // in $HOME/.config, else in the user's private runtime folder; the folders are made when
    // missing. Empty, with the reason in why, when a folder on the way belongs to another user
    // or others may write to it: a connect to a server without a pinned key then fails with
    // hx_AccessDenied.
    static std::string productKnownHostsFile(std::string& why);
    // The server name host keys are filed under; the SSH network sets the connection
    // server's host so that tunnelled connections (to a loopback port) share its entry.
    // Empty: the server URL's host.
    void setHostKeyAlias(const std::string& alias);
    const std::string& hostKeyAlias() const { return mHostKeyAlias; }

    // The operations the SSH network uses are virtual, so that its tests can stand in for ssh.
    virtual void init(const boost::function<void(hx::ErrorID)>& done);
    virtual void connect(const Url_w_SSH_Auth& server, const ProxyProperty& proxy,
                         const boost::function<void()>& onConnected, const OnFailure& onFailure,
                         unsigned int timeoutMs);
    virtual void disconnect();
    virtual void exit(const boost::function<void()>& done);
    // Kills every ssh process of the tunnel that still runs (the master and forwarding clients),
    // for an owner that gives up waiting for exit.
    virtual void killProcesses();

    virtual int32_t state() const { return mState; }
    virtual hx::ErrorID lastError() const { return mLastError; }

    virtual void addLocalPortForwarding(const Url& target, const OnReady& onReady, const OnFailure& onFailure);
    virtual void addDynamicPortForwarding(const OnReady& onReady, const OnFailure& onFailure);
    // The failure callback stays registered as the tunnel's remote-forwarding failure
    // callback and is posted again by the next shutdown, also after this request has ended:
    // callers must take a second report calmly.
    virtual void addRemotePortForwarding(const Url& localTarget, const std::string& serverListenAddress,
                                         const OnReady& onReady, const OnFailure& onFailure, int attempts);

    // The first port from start up (below cHighestRemoteListenPort) 127.0.0.1 can bind now; -1,
    // with the errno of a probing socket that could not be made in socketError. Virtual, so that
    // tests can take the port between the search and the listen, as another program may.
    virtual int findNextIpv4ListeningPort(int start, int* socketError = nullptr) const;
    // The port a remote forwarding asks the server for when none is remembered: drawn anew for
    // each attempt, so tests count the attempts by it.
    virtual int randomRemotePort() const;

private:
    using ProcessPtr = boost::shared_ptr<SSHProcess>;
    using RelayPtr = std::shared_ptr<OwnUserRelay>;
    using Alive = std::weak_ptr<char>;

    void shutdown(hx::ErrorID e);
    void onMasterRun(unsigned start, const ProcessPtr& master, hx::ErrorID error, unsigned long deadline,
                     const boost::function<void()>& onConnected);
    // Fails the connect of the given start with sl_TimeOut when its master has not run by then.
    void failStartNotRunBy(unsigned start, unsigned delayMs);
    void onStartNotRun(unsigned start);
    // Whether the tunnel, or the given master in it, is gone: a disconnect let it go, or a later
    // connect replaced it. What was begun through that master must not touch the tunnel then.
    boost::function<bool()> masterGone(const ProcessPtr& master) const;
    // The wait of the given master; a disconnect or a later connect's master ends it without a report.
    void waitForControlSocketAsync(const ProcessPtr& master, unsigned long deadline,
                                   const boost::function<void()>& onConnected);
    void controlSocketExists(hx::ErrorID* result);
    void onControlSocketSocketCameToExistance(hx::ErrorID e, const boost::function<void()>& onConnected);
    void armMasterWatch();
    void checkMasterAlive();

    ProcessPtr prepareSlave();
    void waitForSlaveEnd(const ProcessPtr& process, const OnFailure& done);
    // Starts a forwarding client off the owner thread and waits for its program to be executed:
    // `executed` hears the outcome while the tunnel and its master remain; `failed` hears a start
    // that failed, or a tunnel or master that went meanwhile. `onStarted` (may be empty) runs once the program runs.
    void startSlave(const ProcessPtr& process, const OnFailure& failed, const boost::function<void()>& onStarted,
                    const OnFailure& executed);
    void slaveTerminated(hx::ErrorID* result, const ProcessPtr& process);
    // The first free local port from start; -1, with onFailure posted, when none.
    int nextFreePort(int start, const OnFailure& onFailure);
    void onAddLocalPortForwardingChildExecuted(hx::ErrorID e, const ProcessPtr& process, const Url& result,
                                               const OnReady& onReady, const OnFailure& onFailure);
    // A dynamic forwarding: the ssh client that listens on the Unix-domain socket, and the
    // relay that offers that socket to this user's processes on the published port.
    struct SocksForwarding {
        ProcessPtr mProcess;
        RelayPtr mRelay;
    };
    // The path of the dynamic forwarding's socket for the port, in the control socket's folder.
    std::string dynamicForwardingSocket(int port) const;
    // gone: masterGone of the master the forwarding was asked through.
    void waitForDynamicSocket(const SocksForwarding& forwarding, const boost::function<bool()>& gone,
                              const Url& result, const OnReady& onReady, const OnFailure& onFailure);
    hx::ErrorID dynamicSocketState(const SocksForwarding& forwarding) const;
    // Whether the ssh clients of the dynamic forwardings still run (reading what they wrote).
    bool socksForwardingsRun() const;
    void onAddRemotePortForwardingChildExecuted(hx::ErrorID e, const ProcessPtr& process,
                                                const AddRemotePortForwaringCall& call);

    // Starts the process's program on a pool thread and posts its result to then, on the owner
    // thread, while this tunnel still exists; after its end, ifGone (when given) hears
    // sl_WrongState there instead.
    void runOffOwner(const ProcessPtr& process, const OnFailure& then, const OnFailure& ifGone);
    void postFailure(const OnFailure& onFailure, hx::ErrorID e);

    OnFailure mPendingConnectFailure;
    OnFailure mRemoteForwardingFailure;
    hx::ErrorID mLastError = hx::NoError;
    int32_t mState = DISCONNECTED;
    int32_t mNextLocalListenPort = cDefaultLocalListenPort;
    int32_t mNextLocalSocksPort = cDefaultLocalSocksPort;
    std::map<std::string, int32_t> mRememberedRemotePorts;
    std::string mPrivateKey;
    std::string mKnownHostsFile;
    std::string mHostKeyAlias;
    ProcessPtr mMaster;
    // The dynamic forwardings through this master; declared after it, so that they end (and
    // their relays remove the sockets from its folder) before it.
    std::vector<SocksForwarding> mSocksForwardings;
    // A master whose program is being started on a pool thread; the count tells a start that a
    // shutdown or a later connect has replaced it.
    bool mMasterStarting = false;
    unsigned mMasterStarts = 0;
    // Forwarding clients from their start until their end is collected.
    std::set<ProcessPtr> mSlaves;
    long mWatchTimer = 0;

    SmartPtr<hx::threading::ThreadInfo> mOwner;
    // Held only here: callbacks on the owner thread check it before they touch the tunnel.
    std::shared_ptr<char> mAlive;
};

} // namespace sl
