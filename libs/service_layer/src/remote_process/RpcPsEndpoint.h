#pragma once
// The process endpoint with its JSON-RPC transport: a loopback address ("127.0.0.1" or
// "localhost") is reached by a TCP connection of its own, any other host through the SOCKS5
// proxy of the server connection; the address's passphrase is presented as the token the
// process's listener checks. On every transition into the connected state it subscribes to
// the output from the chunk after the highest one held (from 0 on an empty copy) and to the
// state, under the name of this program's RPC service. Commands are one-shot calls with a time-out
// of 15000 ms; their failures are logged ("problem while <call> due to: <error>"), except for
// a closed connection and a shutdown. Owner thread only (the thread that makes it).

#include "delegate/CallBack.h"
#include "remote_process/PsEndpoint.h"
#include "smart_ptr/SmartPtr.h"

#include <memory>
#include <string>

namespace service {

class NetworkConnectionService;

namespace middleware {
class RpcEndpointOverTransportLayer;
}

class RpcPsEndpoint : public PsEndpoint, public hx::delegate::CallBack {
public:
    static constexpr unsigned int cCallTimeOutMs = 15000;
    // The last connection state: none yet, connecting, connected, lost.
    enum ConnectionState { NoConnection = 0, Connecting = 1, Connected = 2, Lost = 3 };

    // network: the server connection, for addresses that are not loopback; subscriber: the
    // name the subscriptions are made under.
    RpcPsEndpoint(const std::string& psUid, const SmartPtr<NetworkConnectionService>& network,
                  const std::string& subscriber);
    ~RpcPsEndpoint() override;

    void writeChannel(const std::string& text) override;
    void terminate() override;
    void kill() override;
    void setTextCodec(const std::string& codecName, const Done& success, const Failure& failure) override;

    ConnectionState lastConnectionState() const { return mConnectionState; }
    static void logError(hx::ErrorID error, const std::string& name);

protected:
    void open(const sl::Url& url) override;
    void close() override;
    bool channelIsOpen() const override;

private:
    // A session change of the current RPC endpoint (a replaced one is disconnected first).
    void updateRemoteSubscription();
    void subscribeRemoteApi();
    void command(const std::string& method, const std::string& params);

    SmartPtr<NetworkConnectionService> mNetwork;
    std::string mSubscriber;
    SmartPtr<middleware::RpcEndpointOverTransportLayer> mEndpoint;
    ConnectionState mConnectionState = NoConnection;
    std::shared_ptr<RpcPsEndpoint*> mSelf;
};

} // namespace service
