#pragma once
// Real programs as peers of the transport tests, on 127.0.0.1 only: a socat echo, a
// microsocks SOCKS5 proxy with a login, a tinyproxy HTTP proxy with Basic login, and OpenSSH's dynamic forwarding (`ssh -N -D`)
// against an sshd of its own, with keys and configuration in a private temporary folder.
// Each runs in a process group of its own and is killed with it at the end, also when the test
// program itself dies first (a crash must not leave a server behind that holds the test
// runner's output pipe); `ready` waits, bounded, until its port accepts connections.

#include "support/TempFolder.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace test_support {

// A port of 127.0.0.1 that was free a moment ago.
unsigned short freeLoopbackPort();
// Polls until the port of 127.0.0.1 accepts a connection, for up to five seconds.
bool acceptsConnections(unsigned short port);

// One program started from an argv vector (no shell).
class PeerProcess {
public:
    // Piped: the program's standard output comes to this process (firstLine), else it goes
    // where the test program's goes.
    enum class Output { Inherited, Piped };

    explicit PeerProcess(const std::vector<std::string>& argv, Output output = Output::Inherited);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return mPid > 0; }
    pid_t pid() const { return mPid; }
    // The first line the program wrote to its piped output, without the newline; "" when none
    // came within the time or the output ended first.
    std::string firstLine(int timeoutMs);

private:
    void watchOverGroup();

    pid_t mPid = -1;
    // The read end of the piped output, open while the program runs: a program that writes
    // more must not die of a closed pipe.
    int mOutput = -1;
    // A small forked watcher ends the peer's group once the write end closes, which the
    // kernel does for us when this program dies in any way.
    pid_t mWatcher = -1;
    int mLifeline = -1;
};

// Echoes every connection's bytes back.
class SocatEcho {
public:
    SocatEcho();
    bool ready() const { return mProcess.started() && acceptsConnections(port); }
    const unsigned short port;

private:
    PeerProcess mProcess;
};

// A SOCKS5 proxy that asks for this user name and password; without a user name, one that
// asks for no login.
class MicrosocksProxy {
public:
    MicrosocksProxy(const std::string& user, const std::string& password);
    MicrosocksProxy();
    bool ready() const { return mProcess.started() && acceptsConnections(port); }
    const unsigned short port;

private:
    PeerProcess mProcess;
};

// tinyproxy, an HTTP proxy (plain requests and CONNECT) that asks for this user name and
// password with Basic authentication; its log stays in its own folder.
class TinyproxyBasic {
public:
    TinyproxyBasic(const std::string& user, const std::string& password);
    bool ready() const { return mProcess && mProcess->started() && acceptsConnections(port); }
    const unsigned short port;

private:
    TempFolder mFolder;
    std::unique_ptr<PeerProcess> mProcess;
};

// `ssh -N -D` on a free port, logged in with a key to an sshd of its own on another free port;
// or, given a path, on a Unix-domain socket there (port stays 0).
// The SOCKS5 side offers no login (method 0 only).
class SshDynamicForward {
public:
    explicit SshDynamicForward(const std::string& socketPath = "");
    ~SshDynamicForward();
    bool ready() const { return mReady; }
    unsigned short port = 0;

private:
    TempFolder mFolder;
    std::unique_ptr<PeerProcess> mSshd;
    std::unique_ptr<PeerProcess> mSsh;
    bool mReady = false;
};

} // namespace test_support
