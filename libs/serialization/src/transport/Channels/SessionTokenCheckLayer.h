#pragma once
// A handshake layer that proves to the accepting side that the connecting side knows the
// session's token before any framed data flows. The role follows the open: `connect` sends
// "STOKEN <token>\n" and waits for the answer; `accept` waits for that line, compares the
// token and answers "CHECK OK\n" or "CHECK INVALID\n". One line each way decides; bytes after
// it stay buffered and reach the layer above with the success.
//
// Made by the framed channel factory's stack builders on the network thread and used there
// like every layer (see HandshakeLayerBase for the open's contract). Outcomes of the open:
// success on "CHECK OK" (connecting) or on a matching token (accepting);
// sl_ConnectionRefused on "CHECK INVALID" (connecting) or a differing token, after
// "CHECK INVALID\n" was sent (accepting); sl_UnsupportedProtocol, with nothing answered, for
// a line that is not the role's line (no or two spaces, wrong keyword, other value, a NUL
// byte, longer than 1 KiB) and for a layer without token, so an empty token never passes.

#include "transport/Channels/HandshakeLayerBase.h"

#include <string>

namespace sl {

class SessionTokenCheckLayer : public HandshakeLayerBase {
public:
    static SessionTokenCheckLayer* create(const std::string& token);
    void init(const std::string& token) { mToken = token; }

    // A token is set.
    bool isInitialized() const override;

protected:
    void startHandshake() override;
    void continueHandshake() override;

private:
    // Collects the peer's line from the layer below; true once its line feed arrived.
    bool scanLine();

    std::string mToken;
    std::string mLine;
    bool mFailed = false;
};

} // namespace sl
