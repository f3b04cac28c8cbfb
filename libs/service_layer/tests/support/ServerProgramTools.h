#pragma once
// What the tests of the services that run a server program share: a port redirection service
// that answers as the test says, a counter of change announcements, a port the test holds,
// and this test's own descendant processes and the shared memory they made, read from /proc.

#include "delegate/CallBack.h"
#include "network/PortRedirectionService.h"
#include "service/ServiceRepository.h"
#include "support/Worker.h"
#include "threading/Posting.h"
#include "transport/Url.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace test_support::server_program {

// Answers remote forwardings as the test says, and remembers what it was asked; a local
// forwarding is the identity (the target itself is the local end), answered later on the
// asking thread, or the test's failure code when it set one.
class ScriptedRedirection : public service::PortRedirectionService {
public:
    void addLocalPortForwarding(const sl::Url& url, const UrlCallback& onSuccess, const FailureCallback& onFailure) override
    {
        const hx::ErrorID failing = localFailure;
        hx::threading::post2current(hx::delegate::makeFunctorBox([url, onSuccess, onFailure, failing] {
            if (failing)
                onFailure(failing);
            else
                onSuccess(url);
        }));
    }
    void addRemotePortForwarding(const sl::Url& url, const UrlCallback& onSuccess, const FailureCallback& onFailure) override
    {
        asked.push_back(url);
        success = onSuccess;
        failure = onFailure;
    }
    bool isWorking() const override { return working; }
    void setWorking(bool now)
    {
        working = now;
        notifyChange();
    }

    bool working = false;
    hx::ErrorID localFailure = hx::NoError;
    std::vector<sl::Url> asked;
    UrlCallback success;
    FailureCallback failure;
};

// Counted on the thread the service announces on; read there too (RedirectedService::announced).
struct Announcements : hx::delegate::CallBack {
    void onChange() { ++count; }
    int count = 0;
};

inline bool isEmpty(const sl::Url& url)
{
    return url.equals(sl::Url());
}

// A listening socket of this test process on 127.0.0.1.
class HeldPort {
public:
    explicit HeldPort(int port) : mFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int reuse = 1;
        // A connection of an earlier server on the port may still wait out its end.
        ::setsockopt(mFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        held = ::bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(mFd, 4) == 0;
    }
    ~HeldPort() { ::close(mFd); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool held = false;

private:
    int mFd;
};

// Whether anything answers a connect to the port on IPv6's loopback address.
inline bool answersOnIpv6Loopback(int port)
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    address.sin6_addr = in6addr_loopback;
    const bool answered = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return answered;
}

// A file of /proc whole; empty when the process ends between opening and reading, where the
// stream throws (ESRCH).
inline std::string procFileText(const std::string& path)
{
    try {
        std::ifstream file(path);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

// The shared-memory segments a server holds the screen in outlive it unless it removes them
// itself, as it does when it is asked to end.
inline std::vector<std::string> sharedMemoryMadeBy(pid_t process)
{
    std::istringstream table(procFileText("/proc/sysvipc/shm"));
    std::vector<std::string> segments;
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string key, id, perms, size;
        pid_t creator = 0;
        if (fields >> key >> id >> perms >> size >> creator && creator == process)
            segments.push_back(id);
    }
    return segments;
}

// x11vnc takes SIGTERM only once its start-up is through; before that the signal ends it on
// the spot, as it would any program, and its segments of the screen stay behind.
inline bool catchesTermination(pid_t process)
{
    std::istringstream status(procFileText("/proc/" + std::to_string(process) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

inline long parentProcess(const std::string& id)
{
    const std::string text = procFileText("/proc/" + id + "/stat");
    const size_t close = text.rfind(')');
    long parent = 0;
    if (close != std::string::npos)
        std::sscanf(text.c_str() + close + 1, " %*c %ld", &parent);
    return parent;
}

// The processes whose chain of parents leads to `top`, from one reading of /proc.
inline std::vector<pid_t> descendantsOf(pid_t top)
{
    std::map<long, long> parents;
    DIR* folder = ::opendir("/proc");
    while (const dirent* entry = folder ? ::readdir(folder) : nullptr)
        if (const long id = std::atol(entry->d_name); id > 0)
            parents[id] = parentProcess(entry->d_name);
    if (folder)
        ::closedir(folder);
    std::vector<pid_t> found;
    for (const auto& [id, parent] : parents) {
        long ancestor = parent;
        // An id reused while /proc was read can close a chain of parents into a ring.
        for (size_t steps = 0; ancestor > 1 && ancestor != top && steps < parents.size(); ++steps) {
            const auto above = parents.find(ancestor);
            ancestor = above == parents.end() ? 0 : above->second;
        }
        if (ancestor == top)
            found.push_back(static_cast<pid_t>(id));
    }
    return found;
}

// This test's own descendants whose command line holds the text.
inline std::vector<pid_t> ownProcessesWith(const std::string& text)
{
    std::vector<pid_t> found;
    for (const pid_t process : descendantsOf(::getpid())) {
        std::string words = procFileText("/proc/" + std::to_string(process) + "/cmdline");
        std::replace(words.begin(), words.end(), '\0', ' ');
        if (words.find(text) != std::string::npos)
            found.push_back(process);
    }
    return found;
}

// A service repository with a scripted port redirection and the service under test, made and
// released on the worker where the service lives, and the count of the service's announcements.
template <class Service> class RedirectedService {
public:
    explicit RedirectedService(test_support::Worker& worker) : mWorker(worker) {}

    // Creates the service, which starts its program; then runs at once, on the worker, before
    // any answer of the program can arrive.
    void create(bool redirectionWorks, const std::function<void()>& then = {})
    {
        mWorker.run([&] {
            repository = std::make_unique<service::ServiceRepository>();
            redirection = SmartPtr<ScriptedRedirection>(new ScriptedRedirection);
            redirection->working = redirectionWorks;
            repository->registerType("PortRedirectionService", redirection);
            repository->template registerType<Service>();
            service = repository->template instance<Service>();
            service->getChangeEvent().connect(&announcements, &Announcements::onChange);
            if (then)
                then();
        });
    }
    void release()
    {
        mWorker.run([&] {
            announcements.disconnect_all();
            service.reset();
            repository.reset();
            redirection.reset();
        });
    }
    // Runs fn on the worker and lets the notifications it caused arrive.
    void onWorker(const std::function<void()>& fn)
    {
        mWorker.run(fn);
        for (int turn = 0; turn < 3; ++turn)
            mWorker.run([] {});
    }
    // The announcements heard so far, read on the worker, which counts them.
    int announced()
    {
        int count = 0;
        mWorker.run([&] { count = announcements.count; });
        return count;
    }

    std::unique_ptr<service::ServiceRepository> repository;
    SmartPtr<ScriptedRedirection> redirection;
    SmartPtr<Service> service;
    Announcements announcements;

private:
    test_support::Worker& mWorker;
};

// The words of the process's command line; none when it has ended.
inline std::vector<std::string> commandLineWords(pid_t process)
{
    std::istringstream line(procFileText("/proc/" + std::to_string(process) + "/cmdline"));
    std::vector<std::string> words;
    for (std::string word; std::getline(line, word, '\0');)
        words.push_back(word);
    return words;
}

} // namespace test_support::server_program
