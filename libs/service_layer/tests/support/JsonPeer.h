#pragma once
// A JSON-RPC peer for the endpoint tests, on 127.0.0.1: it accepts connections on a port of
// its own, collects what each one sends as lines (one per message, cut at the line feed) and
// writes raw bytes back, so tests see and produce exact wire texts. Its own thread serves
// the sockets; every operation may be called from the test thread.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class JsonPeer {
public:
    JsonPeer();
    ~JsonPeer();
    JsonPeer(const JsonPeer&) = delete;
    JsonPeer& operator=(const JsonPeer&) = delete;

    unsigned short port() const { return mPort; }

    // Waits (five seconds at most) until that many connections were accepted.
    bool waitForConnections(size_t count);
    // Waits until connection `index` has sent that many lines; false after five seconds.
    bool waitForLines(size_t index, size_t count);
    std::vector<std::string> lines(size_t index);
    void send(size_t index, const std::string& bytes);
    void close(size_t index);
    // Waits until the connection's other end has closed it.
    bool waitForPeerClose(size_t index);

private:
    struct Connection {
        int fd = -1;
        std::string pending;
        std::vector<std::string> lines;
        bool peerClosed = false;
    };

    void serve();
    bool waitFor(const std::function<bool()>& condition);

    int mListener = -1;
    unsigned short mPort = 0;
    std::atomic<bool> mStop{false};
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Connection> mConnections;
    std::thread mThread;
};

} // namespace test_support
