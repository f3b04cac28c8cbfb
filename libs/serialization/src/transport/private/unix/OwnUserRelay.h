#pragma once
// A loopback TCP port in front of a Unix-domain socket: connections from this user's processes
// are carried to the socket and back, any other account's are closed before a byte is read.
// The server connection's SOCKS5 service acts as this computer's SSH login towards the server,
// so ssh offers it on a socket in a folder only this user may enter; Qt's proxy and the other
// SOCKS5 clients reach it over TCP through this relay. One thread of its own carries every
// connection (each closed once both its sides have ended, or either fails); destruction closes
// them all, removes the socket and waits for the thread.

#include <memory>
#include <string>

namespace sl {

class OwnUserRelay {
public:
    // While the process or the system is short of descriptors or memory, or every accept is
    // refused (a filter of the process's calls or a security hook, for as long as it lasts), an
    // accept is tried this much later again: the client waits in the backlog meanwhile.
    static constexpr int cAcceptRetryWaitMs = 100;

    // Listens on 127.0.0.1:port at once; the socket need not exist yet (until it does, a
    // connection is closed at once).
    OwnUserRelay(int port, const std::string& socketPath);
    ~OwnUserRelay();
    OwnUserRelay(const OwnUserRelay&) = delete;
    OwnUserRelay& operator=(const OwnUserRelay&) = delete;

    // False when the port could not be bound or no thread could be made for it.
    bool listening() const;
    // When not listening: the errno of the step that failed, and that step with the system's
    // reason ("bind: Address already in use"); 0 and empty while listening.
    int failure() const;
    std::string failureText() const;

private:
    class Loop;
    std::unique_ptr<Loop> mLoop;
};

} // namespace sl
