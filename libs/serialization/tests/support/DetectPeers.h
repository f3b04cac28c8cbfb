#pragma once
// Peers of the route-detection and HTTP-request tests: the detect server of the test connection
// server (testing/connection_server/detect.py) on 127.0.0.2:80/443 with a relay port, real HTTP
// proxies (tinyproxy with Basic, squid with Basic or Digest) on 127.0.0.1, and canned HTTP peers
// that answer every request alike, as a captive portal does. The ports 80 and 443 are only free
// inside a private network namespace, which enterPrivateNetwork makes for the whole test
// process before any thread starts. Run inside the test connection server
// (testing/connection-server run -- ...), the namespace is the server's and the detect server is
// its "detect" component, driven through the control socket.

#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// Moves the calling process into a network namespace of its own with lo up (for an ordinary
// user within a user namespace of its own, where it keeps its ids); once per process, before
// any thread is started. False when that is not possible. Inside the test connection server it
// stays where it is.
bool enterPrivateNetwork();

// The detect server, driven through its standard input and output.
class DetectServer {
public:
    DetectServer();
    ~DetectServer();
    DetectServer(const DetectServer&) = delete;
    DetectServer& operator=(const DetectServer&) = delete;

    bool ready() const { return mReady; }
    // The test connection server's component, whose front owns the HTTPS port: there the fault
    // "detect-no-https" stops the front's HTTPS port.
    bool shared() const { return mControl >= 0; }
    unsigned short relayPort() const { return mRelayPort; }
    // The test CA that signed the HTTPS certificate (PEM).
    const std::string& caFile() const { return mCaFile; }
    void fault(const std::string& name, bool on);
    // The JSON list of the requests seen since the last call.
    std::string takeLog();

private:
    std::string command(const std::string& line);
    void connectToServer(const std::string& document);
    std::string callsOf(const std::string& component);

    TempFolder mFolder;
    pid_t mPid = -1;
    FILE* mToServer = nullptr;
    FILE* mFromServer = nullptr;
    bool mReady = false;
    unsigned short mRelayPort = 0;
    std::string mCaFile;
    int mControl = -1;
    std::map<std::string, unsigned> mSince;
};

// An HTTP proxy on 127.0.0.1 that wants a login of the given scheme ("basic" or "digest").
class HttpProxy {
public:
    enum Kind { TinyproxyBasic, SquidBasic, SquidDigest };
    HttpProxy(Kind kind, const std::string& user, const std::string& password);
    bool ready() const { return mProcess && mProcess->started() && acceptsConnections(port); }
    const unsigned short port;

private:
    void startTinyproxy(const std::string& user, const std::string& password);
    void startSquid(bool digest, const std::string& user, const std::string& password);

    TempFolder mFolder;
    std::unique_ptr<PeerProcess> mProcess;
};

// An HTTP proxy on 127.0.0.1 whose answers follow a script (testing/scripted_proxy.py): each
// request takes the next answer ("pass", "407:Basic", "407:NTLM", "drop407", "close407",
// "slow407:MS", "502"), the last one standing for all after it. A request that carries the
// given login ("user:password") in Basic is let through whatever the script says.
class ScriptedProxy {
public:
    explicit ScriptedProxy(const std::vector<std::string>& answers, const std::string& login = "");
    bool ready() const { return port != 0; }
    // One line a request seen: number, method, target and the scheme of its login ("-": none,
    // "Basic:" and the user name for Basic).
    std::vector<std::string> requests() const;
    unsigned short port = 0;

private:
    TempFolder mFolder;
    std::unique_ptr<PeerProcess> mProcess;
};

// An HTTP answer of the given status ("302 Found"), header lines (each ending in CRLF) and body,
// with its length, after which the peer closes.
std::string httpAnswer(const char* status, const std::string& headers, const std::string& body);

// An HTTP peer at a port (80 unless given) of a loopback address that gives every request the
// same answer, as a captive portal does, and counts the requests it answered.
class CannedHttpPeer {
public:
    CannedHttpPeer(const char* address, std::string answer, uint16_t port = 80);
    ~CannedHttpPeer();
    CannedHttpPeer(const CannedHttpPeer&) = delete;
    CannedHttpPeer& operator=(const CannedHttpPeer&) = delete;

    bool ready() const { return mReady; }
    int answered() const { return mAnswered; }

private:
    void serve();

    const std::string mAnswer;
    const int mListener;
    bool mReady = false;
    std::atomic<bool> mStop{false};
    std::atomic<int> mAnswered{0};
    std::thread mServing;
};

// The repository root, found from the test program's own path.
std::string sourceRoot();

} // namespace test_support
