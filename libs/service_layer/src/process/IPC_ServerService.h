#pragma once
// The IPC server of a process: from its creation on it listens on its own Unix-domain socket
// in the user's private IPC folder (a stale file of an ended process with the same id is
// replaced; while threads or descriptors run short, the listen is tried again) and answers
// JSON-RPC calls of processes of the same user through the method registry `rcv()`, where
// other parts register what this process offers. Connections of other users are closed
// before a call is read. Made with a token, it listens instead on a free TCP
// port of 127.0.0.1 (reachable through a port forwarding), and a connection that does not
// present the token is closed before a call is read. After `listen` with publish true it writes the
// socket path under the key in the per-user settings (in the background, so the thread goes on
// at once), and "/" there at shutdown, once the background writes are done. At shutdown it
// closes its connections and waits, at most 2 s, until each has ended: what was answered or
// pushed before, such as a process's last state, has left when the shutdown returns. Belongs
// to the thread that creates it.

#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "service/Service.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace service {

class IPC_ServerFactory;
class LocalConnectionService;

class IPC_ServerService : public Service {
public:
    static constexpr const char* cTypeName = "IPC_ServerService";
    static constexpr unsigned int cCallTimeOutMs = 15000;
    using KeyFunction = boost::function<std::string()>;

    IPC_ServerService();
    // The loopback TCP form; the token must not be empty.
    explicit IPC_ServerService(const std::string& token);
    ~IPC_ServerService() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    // Stores both, withdraws any address under the key, then publishes the listening
    // address once there is one.
    void listen(const KeyFunction& key, bool publish);
    bool isListening() const;
    // The socket path, or "127.0.0.1:<port>" in the TCP form; empty before the listener
    // reported it.
    std::string listenAddr() const;
    void publishListeningAddrIfValid();
    bool hasClients() const;
    uint32_t clients() const;
    void disconnectAllClients();
    middleware::RpcReceiver& rcv();
    hx::ErrorID lastError() const;

private:
    void setupListen();
    void onListenStarted();
    void tryWriteToSettings(const std::string& address);

    SmartPtr<LocalConnectionService> mConnection;
    SmartPtr<middleware::RpcEndpointOverTransportLayer> mEndpoint;
    IPC_ServerFactory* mFactory = nullptr; // owned by the endpoint
    // Without a private folder nothing listens; registrations then land here, unused.
    middleware::RpcReceiver mUnreachable;
    KeyFunction mKey;
    std::string mToken;
    bool mPublish = false;
};

} // namespace service
