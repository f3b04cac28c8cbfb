#pragma once
// What the end-to-end tests need around the test connection server: its description from
// $MELKO_TEST_SERVER, fault switches through its control socket, callback records with
// bounded waits, loopback echo servers and SOCKS5 round trips. Under the server, each case of
// a program linking this starts with only the faults the run was started with on.

#include "ErrorID.h"

#include <QJsonObject>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace e2e_support {

// Generous: fifty ssh runs of a forwarding under a loaded sanitizer build take their time.
constexpr int kWaitSeconds = 90;

class TestServer {
public:
    TestServer();
    bool available() const { return !mInfo.isEmpty(); }
    std::string sshHost() const { return sshd("host"); }
    int sshPort() const;
    std::string sshUser() const { return sshd("user"); }
    std::string clientKeyPem() const { return sshd("client_key_pem"); }
    std::string wrongKeyPath() const { return sshd("wrong_key"); }
    std::string hostKey() const { return sshd("host_key"); }
    // The key sshd presents while the fault "ssh-changed-host-key" is on.
    std::string changedHostKey() const { return sshd("changed_host_key"); }
    std::string caFile() const;
    std::string gateway(const char* scheme) const;
    // Switches a fault through the control socket; fails the test when refused.
    void fault(const std::string& name, bool on) const;
    // The names of the faults on now, and of those the run was started with (`run --fault`).
    std::vector<std::string> faultsOn() const;
    std::vector<std::string> startFaults() const;
    // The control socket's answer (one JSON line) with the call log of one component.
    std::string calls(const std::string& component) const;

private:
    std::string sshd(const char* field) const;
    std::string control(const std::string& line) const;
    QJsonObject mInfo;
};

// Started through "unshare --mount": what is mounted here is seen by this process and its
// children only.
bool inMountNamespaceOfItsOwn();

// Lets managed processes start through the "watchrun" built beside the tests.
void useTestWatchrun();
// False without a test connection server; else readies the process for it (watchrun).
bool prepareForServer(const TestServer& server);

// Named reports of callbacks from any thread.
class Events {
public:
    void add(const std::string& name);
    void addFailure(const std::string& name, hx::ErrorID e);
    // The name of the first report among names that no earlier waitFirst has passed (waits up
    // to kWaitSeconds); "" when none came.
    std::string waitFirst(const std::vector<std::string>& names);
    // Lets waitFirst pass the reports so far.
    void skipAll();
    bool waitCount(const std::string& name, int count);
    int count(const std::string& name);
    hx::ErrorID lastFailure(const std::string& name);

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mOrder;
    size_t mConsumed = 0; // reports before this one were looked at by waitFirst
    std::map<std::string, std::vector<hx::ErrorID>> mFailures;
};

template <class T> class Outcome {
public:
    void set(const T& value, hx::ErrorID e)
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (!mDone)
            mValue = value, mError = e, mDone = true;
        mChanged.notify_all();
    }
    std::tuple<T, hx::ErrorID> wait()
    {
        std::unique_lock<std::mutex> hold(mLock);
        if (!mChanged.wait_for(hold, std::chrono::seconds(kWaitSeconds), [this] { return mDone; }))
            return {T(), hx::sl_TimeOut};
        return {mValue, mError};
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mDone = false;
    T mValue{};
    hx::ErrorID mError = hx::NoError;
};

// A TCP echo server on address and a port of its own choice, for the life of the object.
class EchoServer {
public:
    explicit EchoServer(const std::string& address);
    ~EchoServer();
    int port() const { return mPort; }

private:
    int mListener = -1;
    int mPort = 0;
    std::thread mAccepting;
};

// A TCP server on address and a port of its own choice that reads what a connection sends first
// and answers it with the same bytes each time before it closes it, as a program other than
// sshd does on the SSH port of a network that lies.
class CannedAnswerServer {
public:
    CannedAnswerServer(const std::string& address, std::string answer);
    ~CannedAnswerServer();
    int port() const { return mPort; }

private:
    int mListener = -1;
    int mPort = 0;
    std::thread mAccepting;
};

// Holds 127.0.0.1:port bound and listening, so forwardings must pass it by.
class PortHolder {
public:
    explicit PortHolder(int port);
    ~PortHolder();

private:
    int mSocket = -1;
};

// Sends text to 127.0.0.1:port and answers what comes back (as many bytes).
std::string roundTrip(int port, const std::string& text);
// The same through the SOCKS5 proxy at 127.0.0.1:socksPort to host:port.
std::string roundTripThroughSocks5(int socksPort, const std::string& host, int port, const std::string& text);
// A socket connected through the SOCKS5 proxy at 127.0.0.1:socksPort to host:port (the caller
// closes it); -1 when the proxy refuses.
int connectThroughSocks5(int socksPort, const std::string& host, int port);
// Sends the text on the connected socket while reading its echo, so large texts never block
// both ends; what came back (as many bytes, fewer when the peer ends or stays silent too long).
std::string exchange(int fd, const std::string& text);

} // namespace e2e_support
