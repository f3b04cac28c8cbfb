#pragma once
// Access to the running test connection server for the end-to-end tests run as its command:
// the $MELKO_TEST_SERVER document, the control socket (call log, faults, component
// operations) and an `ssh -D` to its sshd with the published client key, whose SOCKS5 port
// reaches the server's services inside its network namespace.

#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"

#include <rapidjson/document.h>

#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

rapidjson::Document readDocument(const std::string& text);
// What the shell command wrote to its standard output, read as one JSON document (the checks
// that a script of the tests makes, such as a decoder in Python).
rapidjson::Document commandOutput(const std::string& command);
// The $MELKO_TEST_SERVER document.
rapidjson::Document serverInfo();
// One request on the control socket; the answer document.
rapidjson::Document control(const std::string& request);
// An archive's entries in their order: name and text.
using ArchiveEntries = std::vector<std::pair<std::string, std::string>>;
// The update component's archive of the name in its folder, made by `maker` ("zip" or
// "zipfile") from the entries in their order with the comment, the entries named executable with mode
// 0755; whether the server made it.
bool serveArchive(const std::string& name, const ArchiveEntries& entries,
                  const std::string& comment, const std::string& maker, const std::vector<std::string>& executable = {});
// The entries of the component's call log, in order.
std::vector<const rapidjson::Value*> loggedEntries(const rapidjson::Document& answer, const std::string& event);
// The texts the JSON-RPC component logged for the event, in order.
std::vector<std::string> logged(const std::string& event);
// Whether the HTTP front logged a request whose path ends with the text.
bool frontRequested(const std::string& pathEnd);
void fault(const std::string& name, bool on);
// A fault on from its making until off() or its end, so that a test stopped part-way leaves
// it off for the tests after it in the same server run.
class FaultSwitch {
public:
    explicit FaultSwitch(std::string name) : mName(std::move(name)) { fault(mName, true); }
    ~FaultSwitch() { off(); }
    FaultSwitch(const FaultSwitch&) = delete;
    FaultSwitch& operator=(const FaultSwitch&) = delete;
    void off() { fault(mName, false); }

private:
    std::string mName;
};
// Empties the server's call log and lets it forget bound names, so each test starts afresh;
// false when this does not run under the test connection server.
bool freshServer();

// `ssh -N -D` on a free loopback port to the server's sshd with the published client key.
class ServerDynamicForward {
public:
    ServerDynamicForward();

    unsigned short port = 0;
    bool ready = false;

private:
    TempFolder mFolder;
    std::unique_ptr<PeerProcess> mSsh;
};

} // namespace test_support
