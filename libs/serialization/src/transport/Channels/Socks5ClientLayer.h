#pragma once
// A handshake layer that turns a TCP connection to a SOCKS5 proxy into a connection to an
// IPv4 target behind it: greeting with one offered method (username/password when a user name
// is given, else none), the sub-negotiation when the proxy chooses it, then CONNECT. Client
// role only; it sits right above the TCP layer, whose socket is connected to the proxy.
//
// Made by the endpoint factories' stack builders on the network thread and used there like
// every layer (see HandshakeLayerBase for the open's contract). Outcomes of the open:
// success once the proxy has answered CONNECT with success; sl_ConnectionRefused when the
// proxy refuses CONNECT; sl_UnsupportedProtocol for any other answer it cannot accept
// (version, method, sub-negotiation status, address type), for a target that is no
// dotted-decimal IPv4 address with a port of 1 to 65535, and for a layer without target.
// User names and passwords longer than 255 bytes are cut to 255. Bytes the target sends
// right after the CONNECT reply reach the layer above in the same `onReadable`.

#include "transport/Channels/HandshakeLayerBase.h"

#include <cstdint>
#include <string>

namespace sl {

class Url;

class Socks5ClientLayer : public HandshakeLayerBase {
public:
    enum SocksClientSubState {
        SOCKS_IDLE = 0,
        SOCKS_WAIT_METHOD = 1,
        SOCKS_WAIT_AUTH = 2,
        SOCKS_WAIT_CONNECT = 3, // the first five bytes of the CONNECT reply
        SOCKS_CONNECTED = 4,
        SOCKS_WAIT_CONNECT_ADDRESS = 5, // the rest of the reply, as long as its address type says
    };

    static Socks5ClientLayer* create(const Url& target, const std::string& user, const std::string& password);
    void init(const Url& target, const std::string& user, const std::string& password);

    // A target host is set and its port is not 0.
    bool isInitialized() const override;

    void set(SocksClientSubState subState) { mSubState = subState; }
    bool is(SocksClientSubState subState) const { return mSubState == subState; }
    // The reply bytes the current sub-state waits for; 0 when it waits for none.
    uint64_t getExpectedLen() const;

protected:
    void startHandshake() override;
    void continueHandshake() override;

private:
    // Sends the CONNECT request; false when the target cannot be put into one.
    bool sendConnect();
    // Handles one complete reply of the current sub-state; NoError while the exchange goes on
    // or has succeeded, else the failure of the open.
    hx::ErrorID takeReply(const unsigned char* reply);

    std::string mTargetHost;
    int64_t mTargetPort = 0;
    std::string mUser;
    std::string mPassword;
    SocksClientSubState mSubState = SOCKS_IDLE;
    uint64_t mConnectReplyLength = 0;
};

} // namespace sl
