#pragma once
// The JSON-RPC component of the test connection server run on its own on a free port of
// 127.0.0.1, with the faults the test names; its call log (one JSON object per line) goes to
// a file of a private folder, which the test reads back.

#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"

#include <string>
#include <vector>

namespace test_support {

class JsonRpcTestServer {
public:
    explicit JsonRpcTestServer(const std::vector<std::string>& options = {});
    // Waits up to fifteen seconds: the interpreter starts slowly on a loaded machine.
    bool ready() const
    {
        return mProcess.started() && (acceptsConnections(port) || acceptsConnections(port) || acceptsConnections(port));
    }
    // The "text" of every logged entry of that event ("received", "sent"), in log order.
    std::vector<std::string> logged(const std::string& event) const;

    const unsigned short port;

private:
    static std::vector<std::string> command(unsigned short port, const std::string& log,
                                            const std::vector<std::string>& options);

    TempFolder mFolder;
    PeerProcess mProcess;
};

} // namespace test_support
