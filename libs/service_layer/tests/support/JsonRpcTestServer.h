#pragma once
// The JSON-RPC component of the test connection server run on its own on a port of 127.0.0.1
// that it chooses, with the faults the test names; its call log (one JSON object per line) goes to
// a file of a private folder, which the test reads back.

#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"

#include <string>
#include <vector>

namespace test_support {

class JsonRpcTestServer {
    // First: the port is the one the started server announces.
    TempFolder mFolder;
    PeerProcess mProcess;

public:
    explicit JsonRpcTestServer(const std::vector<std::string>& options = {});
    // The server announces its port once it accepts connections; the wait for that line is
    // long because the interpreter starts slowly on a loaded machine.
    bool ready() const { return mProcess.started() && port != 0 && acceptsConnections(port); }
    // The "text" of every logged entry of that event ("received", "sent"), in log order.
    std::vector<std::string> logged(const std::string& event) const;

    // Chosen by the server itself, so that no other program can take it between a choice and
    // the bind; 0 when the server announced none.
    const unsigned short port;

private:
    static std::vector<std::string> command(const std::string& log, const std::vector<std::string>& options);
    static unsigned short announcedPort(PeerProcess& process);
};

} // namespace test_support
