#include "e2e_support.h"

#include "io/Path.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <algorithm>

namespace e2e_support {

namespace {

constexpr int kIoTimeoutMs = kWaitSeconds * 1000;

sockaddr_in ipv4(const std::string& host, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
}

// A listening socket at a port of the system's choice on address; the port goes to *port.
int listenAtAnyPort(const std::string& address, int* port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound = ipv4(address, 0);
    socklen_t length = sizeof bound;
    ::bind(listener, reinterpret_cast<const sockaddr*>(&bound), sizeof bound);
    ::listen(listener, 16);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    *port = ntohs(bound.sin_port);
    return listener;
}

bool sendAll(int fd, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t count = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += static_cast<size_t>(count);
    }
    return true;
}

// Exactly n bytes, or fewer when the peer ends or stays silent for the wait.
std::string receive(int fd, size_t n)
{
    std::string data;
    char block[4096];
    while (data.size() < n) {
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, kIoTimeoutMs) <= 0)
            break;
        const ssize_t count = ::recv(fd, block, std::min(sizeof block, n - data.size()), 0);
        if (count <= 0)
            break;
        data.append(block, static_cast<size_t>(count));
    }
    return data;
}

int connectTo(const std::string& host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = ipv4(host, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string exchange(int fd, const std::string& text)
{
    std::string data;
    size_t sent = 0;
    char block[65536];
    while (data.size() < text.size()) {
        pollfd watch{fd, static_cast<short>(POLLIN | (sent < text.size() ? POLLOUT : 0)), 0};
        if (::poll(&watch, 1, kIoTimeoutMs) <= 0)
            break;
        if (watch.revents & POLLOUT) {
            const ssize_t count = ::send(fd, text.data() + sent, std::min<size_t>(text.size() - sent, sizeof block),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count > 0)
                sent += static_cast<size_t>(count);
        }
        if (watch.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t count = ::recv(fd, block, sizeof block, MSG_DONTWAIT);
            if (count == 0 || (count < 0 && errno != EAGAIN))
                break;
            if (count > 0)
                data.append(block, static_cast<size_t>(count));
        }
    }
    return data;
}

TestServer::TestServer()
{
    const char* path = std::getenv("MELKO_TEST_SERVER");
    QFile file(path ? path : "");
    if (path && file.open(QIODevice::ReadOnly))
        mInfo = QJsonDocument::fromJson(file.readAll()).object();
}

std::string TestServer::sshd(const char* field) const
{
    return mInfo["components"].toObject()["sshd"].toObject()[field].toString().toStdString();
}

int TestServer::sshPort() const
{
    return mInfo["components"].toObject()["sshd"].toObject()["port"].toInt();
}

std::string TestServer::caFile() const
{
    return mInfo["ca_file"].toString().toStdString();
}

std::string TestServer::gateway(const char* scheme) const
{
    return mInfo["components"].toObject()["tunnel_gateway"].toObject()[scheme].toString().toStdString();
}

std::string TestServer::control(const std::string& line) const
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, mInfo["control"].toString().toStdString().c_str(), sizeof address.sun_path - 1);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && sendAll(fd, line + "\n")) {
        char c = 0;
        pollfd watch{fd, POLLIN, 0};
        while (::poll(&watch, 1, kIoTimeoutMs) > 0 && ::recv(fd, &c, 1, 0) == 1 && c != '\n')
            answer += c;
    }
    ::close(fd);
    return answer;
}

void TestServer::fault(const std::string& name, bool on) const
{
    const std::string answer =
        control(std::string("{\"op\": \"fault\", \"name\": \"") + name + "\", \"on\": " + (on ? "true" : "false") + "}");
    EXPECT_NE(answer.find("\"ok\": true"), std::string::npos) << name << ": " << answer;
}

std::vector<std::string> TestServer::faultsOn() const
{
    const QJsonObject faults =
        QJsonDocument::fromJson(QByteArray::fromStdString(control(R"({"op": "faults"})"))).object()["faults"].toObject();
    std::vector<std::string> on;
    for (auto entry = faults.begin(); entry != faults.end(); ++entry)
        if (entry.value().toObject()["on"].toBool())
            on.push_back(entry.key().toStdString());
    return on;
}

std::vector<std::string> TestServer::startFaults() const
{
    std::vector<std::string> names;
    for (const QJsonValue& name : mInfo["start_faults"].toArray())
        names.push_back(name.toString().toStdString());
    return names;
}

std::string TestServer::calls(const std::string& component) const
{
    return control("{\"op\": \"calls\", \"component\": \"" + component + "\"}");
}

namespace {

// A case an ASSERT stopped part-way never reaches the line that switches its fault off again,
// or back on if it was one the run was started with; the cases after it in the same server
// run would find the faults it left. So each case starts with the faults the run was started
// with on, and only those.
class RunFaultsBeforeEachCase : public testing::EmptyTestEventListener {
    static bool has(const std::vector<std::string>& names, const std::string& name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

public:
    void OnTestStart(const testing::TestInfo&) override
    {
        // A test program's child (TestProgramChild) plays its part in its parent's case, with
        // the faults the parent switched on for it.
        const TestServer server;
        if (!server.available() || std::getenv("MELKO_TEST_PROGRAM_CHILD"))
            return;
        const std::vector<std::string> started = server.startFaults();
        const std::vector<std::string> on = server.faultsOn();
        for (const std::string& name : on)
            if (!has(started, name))
                server.fault(name, false);
        for (const std::string& name : started)
            if (!has(on, name))
                server.fault(name, true);
    }
};

// In every test program that links the end-to-end helpers, which take this file whole;
// gtest owns the listener.
const bool kRunFaultsBeforeEachCase = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new RunFaultsBeforeEachCase);
    return true;
}();

} // namespace

bool inMountNamespaceOfItsOwn()
{
    const auto linkText = [](const std::string& path) {
        char text[256] = {};
        const ssize_t length = ::readlink(path.c_str(), text, sizeof text - 1);
        return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
    };
    const std::string own = linkText("/proc/self/ns/mnt");
    return !own.empty() && own != linkText("/proc/" + std::to_string(::getppid()) + "/ns/mnt");
}

void useTestWatchrun()
{
    const std::string watchrun = MELKO_WATCHRUN_PATH;
    hx::io::Path::mApplicationDirectory = watchrun.substr(0, watchrun.rfind('/') + 1);
}

bool prepareForServer(const TestServer& server)
{
    if (server.available())
        useTestWatchrun();
    return server.available();
}

void Events::add(const std::string& name)
{
    std::lock_guard<std::mutex> hold(mLock);
    mOrder.push_back(name);
    mChanged.notify_all();
}

void Events::addFailure(const std::string& name, hx::ErrorID e)
{
    std::lock_guard<std::mutex> hold(mLock);
    mFailures[name].push_back(e);
    mOrder.push_back(name);
    mChanged.notify_all();
}

std::string Events::waitFirst(const std::vector<std::string>& names)
{
    std::unique_lock<std::mutex> hold(mLock);
    std::string found;
    mChanged.wait_for(hold, std::chrono::seconds(kWaitSeconds), [&] {
        for (; mConsumed < mOrder.size(); ++mConsumed)
            for (const std::string& name : names)
                if (mOrder[mConsumed] == name) {
                    found = name;
                    ++mConsumed;
                    return true;
                }
        return false;
    });
    return found;
}

void Events::skipAll()
{
    std::lock_guard<std::mutex> hold(mLock);
    mConsumed = mOrder.size();
}

bool Events::waitCount(const std::string& name, int count)
{
    std::unique_lock<std::mutex> hold(mLock);
    return mChanged.wait_for(hold, std::chrono::seconds(kWaitSeconds), [&] {
        return std::count(mOrder.begin(), mOrder.end(), name) >= count;
    });
}

int Events::count(const std::string& name)
{
    std::lock_guard<std::mutex> hold(mLock);
    return static_cast<int>(std::count(mOrder.begin(), mOrder.end(), name));
}

hx::ErrorID Events::lastFailure(const std::string& name)
{
    std::lock_guard<std::mutex> hold(mLock);
    const auto& codes = mFailures[name];
    return codes.empty() ? hx::NoError : codes.back();
}

EchoServer::EchoServer(const std::string& address)
{
    mListener = listenAtAnyPort(address, &mPort);
    const int listener = mListener;
    mAccepting = std::thread([listener] {
        for (;;) {
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer < 0)
                return;
            std::thread([peer] {
                char block[16384];
                for (ssize_t count; (count = ::recv(peer, block, sizeof block, 0)) > 0;)
                    if (!sendAll(peer, std::string(block, static_cast<size_t>(count))))
                        break;
                ::close(peer);
            }).detach();
        }
    });
}

EchoServer::~EchoServer()
{
    ::shutdown(mListener, SHUT_RDWR);
    mAccepting.join();
    ::close(mListener);
}

CannedAnswerServer::CannedAnswerServer(const std::string& address, std::string answer)
{
    mListener = listenAtAnyPort(address, &mPort);
    const int listener = mListener;
    mAccepting = std::thread([listener, answer = std::move(answer)] {
        for (int peer; (peer = ::accept(listener, nullptr, nullptr)) >= 0; ::close(peer)) {
            char block[1024];
            ::recv(peer, block, sizeof block, 0);
            sendAll(peer, answer);
        }
    });
}

CannedAnswerServer::~CannedAnswerServer()
{
    ::shutdown(mListener, SHUT_RDWR);
    mAccepting.join();
    ::close(mListener);
}

PortHolder::PortHolder(int port)
{
    mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = ipv4("127.0.0.1", port);
    EXPECT_EQ(::bind(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << port;
    ::listen(mSocket, 1);
}

PortHolder::~PortHolder()
{
    ::close(mSocket);
}

std::string roundTrip(int port, const std::string& text)
{
    const int fd = connectTo("127.0.0.1", port);
    if (fd < 0)
        return "(refused)";
    const std::string answer = exchange(fd, text);
    ::close(fd);
    return answer;
}

int connectThroughSocks5(int socksPort, const std::string& host, int port)
{
    const int fd = connectTo("127.0.0.1", socksPort);
    if (fd < 0)
        return -1;
    const sockaddr_in target = ipv4(host, port);
    std::string request("\x05\x01\x00\x01", 4);
    request.append(reinterpret_cast<const char*>(&target.sin_addr), 4);
    request.append(reinterpret_cast<const char*>(&target.sin_port), 2);
    if (sendAll(fd, std::string("\x05\x01\x00", 3)) && receive(fd, 2) == std::string("\x05\x00", 2) &&
        sendAll(fd, request)) {
        const std::string reply = receive(fd, 10);
        if (reply.size() == 10 && reply[1] == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

std::string roundTripThroughSocks5(int socksPort, const std::string& host, int port, const std::string& text)
{
    const int fd = connectThroughSocks5(socksPort, host, port);
    if (fd < 0)
        return "(refused)";
    const std::string answer = exchange(fd, text);
    ::close(fd);
    return answer;
}

} // namespace e2e_support
