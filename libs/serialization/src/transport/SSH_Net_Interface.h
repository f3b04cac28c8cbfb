#pragma once
// How the server connection service sees the SSH network: one SSH connection to the
// connection server, made along whatever route works, with its port forwardings and its main
// state. Every operation is called on the thread that created the network and returns at
// once; results arrive through the callbacks. The service owns the object and deletes it only
// after exit(done) has reported done.

#include "transport/SSH_NetworkTypes.h"
#include "transport/Url.h"
#include "transport/Url_w_SSH_Auth.h"

#include "ErrorID.h"
#include "delegate/Signals.h"

#include <boost/function.hpp>

#include <string>

namespace sl {

class ConnectionSettingsManager;

class SSH_Net_Interface : public SSH_NetworkTypes {
public:
    using OnSuccess = boost::function<void()>;
    using OnFailure = boost::function<void(hx::ErrorID)>;
    using OnForwarding = boost::function<void(const Url&)>;
    // Receives the keep-alive period in ms that suits the route, just before each ssh connect.
    using KeepAlive = boost::function<void(unsigned int)>;

    virtual ~SSH_Net_Interface() = 0;

    // Once, before the first connect: the manager asked for routes (not owned), the keep-alive
    // receiver (must not be empty) and the report whether ssh can run here.
    virtual void init(ConnectionSettingsManager& manager, const KeepAlive& keepAlive,
                      const OnFailure& onInitialized) = 0;
    // Ends both tunnels; done runs once both have finished.
    virtual void exit(const OnSuccess& done) = 0;
    // The owner gives up waiting for exit and leaves the network alive: its ssh processes
    // end now, on the calling thread, rather than when the owner thread runs its queue again.
    virtual void abandon() = 0;
    // Starts an attempt while disconnected. onConnected runs each time the connection comes
    // up, onFailed each time it fails or ends; timeoutMs bounds the ssh connects.
    virtual void connect(const Url_w_SSH_Auth& sshServer, const Url& httpServer, const Url& httpsServer,
                         const OnSuccess& onConnected, const OnFailure& onFailed, unsigned int timeoutMs) = 0;
    // Ends the attempt on the user's behalf; its onFailed then receives sl_DisconnectByUser.
    virtual void disconnect() = 0;
    virtual void addLocalPortForwarding(const Url& target, const OnForwarding& onReady,
                                        const OnFailure& onFailure) = 0;
    virtual void addRemotePortForwarding(const Url& localTarget, const std::string& serverListenAddress,
                                         const OnForwarding& onReady, const OnFailure& onFailure) = 0;
    virtual void addDynamicPortForwarding(const OnForwarding& onReady, const OnFailure& onFailure) = 0;
    // Emitted on the owner thread after each change of the main state.
    virtual hx::delegate::signal<void()>& notifyChangeSignal() = 0;
    virtual CONNECTION_STATE state() const = 0;
    virtual bool isConnected() const = 0;
    virtual bool isConnecting() const = 0;
    virtual bool isDisconnected() const = 0;
    virtual hx::ErrorID lastError() const = 0;
};

inline SSH_Net_Interface::~SSH_Net_Interface() = default;

} // namespace sl
