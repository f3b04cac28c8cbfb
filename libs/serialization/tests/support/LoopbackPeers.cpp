#include "support/LoopbackPeers.h"

#include "support/TransportTestSupport.h"

#include <boost/asio/io_service.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cerrno>
#include <chrono>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


extern char** environ;

namespace test_support {
namespace {

const auto kLoopback = boost::asio::ip::make_address_v4("127.0.0.1");

// Runs a program to its end; true when it exited with 0.
bool runToEnd(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs in the forked watcher: only calls that are safe after fork in a threaded program.
[[noreturn]] void endGroupWhenLifelineCloses(int lifeline, pid_t group)
{
    // Hold nothing of the test program's: above all not the runner's output pipe.
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    dup2(nothing, STDERR_FILENO);
    const long openMax = sysconf(_SC_OPEN_MAX);
    for (int fd = STDERR_FILENO + 1; fd < openMax; ++fd)
        if (fd != lifeline)
            close(fd);
    // A byte is the owner's word that it ends the peer itself; the end of the file means the
    // owner is gone.
    char byte;
    ssize_t got;
    while ((got = read(lifeline, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (got == 1)
        _exit(0);
    kill(-group, SIGTERM);
    const timespec tenth{0, 100 * 1000 * 1000};
    for (int round = 0; round < 50 && kill(-group, 0) == 0; ++round)
        nanosleep(&tenth, nullptr);
    kill(-group, SIGKILL);
    _exit(0);
}

void writePrivate(const std::string& path, const std::string& text)
{
    writeFile(path, text);
    chmod(path.c_str(), 0600);
}

} // namespace

unsigned short freeLoopbackPort()
{
    boost::asio::io_service service;
    boost::asio::ip::tcp::acceptor probe(service, {kLoopback, 0});
    return probe.local_endpoint().port();
}

bool acceptsConnections(unsigned short port)
{
    return waitUntil([port] {
        boost::asio::io_service service;
        boost::asio::ip::tcp::socket socket(service);
        boost::system::error_code error;
        socket.connect({kLoopback, port}, error);
        return !error;
    });
}

namespace {

bool socketAppears(const std::string& path)
{
    return waitUntil([&path] {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    });
}

} // namespace

PeerProcess::PeerProcess(const std::vector<std::string>& argv, Output output)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Both ends close at exec; the program keeps only the copy on its standard output.
    int piped[2] = {-1, -1};
    if (output == Output::Piped && pipe2(piped, O_CLOEXEC) != 0)
        return;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output == Output::Piped)
        posix_spawn_file_actions_adddup2(&files, piped[1], STDOUT_FILENO);
    if (posix_spawnp(&mPid, args[0], &files, &attributes, args.data(), environ) != 0)
        mPid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (output == Output::Piped) {
        close(piped[1]);
        if (mPid > 0)
            mOutput = piped[0];
        else
            close(piped[0]);
    }
    if (mPid > 0)
        watchOverGroup();
}

std::string PeerProcess::firstLine(int timeoutMs)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (mOutput >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd readable{mOutput, POLLIN, 0};
        const int ready = left > 0 ? poll(&readable, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        char byte;
        if (ready <= 0 || read(mOutput, &byte, 1) != 1)
            return std::string();
        if (byte == '\n')
            return line;
        line += byte;
    }
    return std::string();
}

void PeerProcess::watchOverGroup()
{
    int lifeline[2];
    if (pipe2(lifeline, O_CLOEXEC) != 0)
        return;
    mWatcher = fork();
    if (mWatcher == 0) {
        // A group of its own: a test that kills its owner's group (a client killed at some step)
        // must not take the watcher with it, which is there to end the peer just then.
        setpgid(0, 0);
        endGroupWhenLifelineCloses(lifeline[0], mPid);
    }
    // Here as well, so that the watcher is in its group before the owner goes on.
    if (mWatcher > 0)
        setpgid(mWatcher, mWatcher);
    close(lifeline[0]);
    mLifeline = lifeline[1];
}

PeerProcess::~PeerProcess()
{
    if (mPid <= 0)
        return;
    if (mLifeline >= 0) {
        const char ownerEndsIt = 1;
        (void)!write(mLifeline, &ownerEndsIt, 1);
        close(mLifeline);
    }
    if (mWatcher > 0)
        waitpid(mWatcher, nullptr, 0);
    kill(-mPid, SIGTERM);
    waitpid(mPid, nullptr, 0);
    if (mOutput >= 0)
        close(mOutput);
}

SocatEcho::SocatEcho()
    : port(freeLoopbackPort()),
      mProcess({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", "PIPE"})
{
}

MicrosocksProxy::MicrosocksProxy(const std::string& user, const std::string& password)
    : port(freeLoopbackPort()),
      mProcess({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port), "-u", user, "-P", password})
{
}

MicrosocksProxy::MicrosocksProxy()
    : port(freeLoopbackPort()), mProcess({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)})
{
}

TinyproxyBasic::TinyproxyBasic(const std::string& user, const std::string& password) : port(freeLoopbackPort())
{
    writePrivate(mFolder / "tinyproxy.conf",
                 "Port " + std::to_string(port) + "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                     "LogFile \"" + (mFolder / "tinyproxy.log") + "\"\nLogLevel Info\nBasicAuth " + user + " "
                     + password + "\n");
    // -d: in the foreground, so the process group ends with it.
    mProcess = std::make_unique<PeerProcess>(
        std::vector<std::string>{"tinyproxy", "-d", "-c", mFolder / "tinyproxy.conf"});
}

SshDynamicForward::SshDynamicForward(const std::string& socketPath)
{
    const std::string hostKey = mFolder / "host_key";
    const std::string clientKey = mFolder / "client_key";
    if (!runToEnd({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", hostKey})
        || !runToEnd({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", clientKey}))
        return;
    const unsigned short sshdPort = freeLoopbackPort();
    writePrivate(mFolder / "authorized_keys", readFile(clientKey + ".pub"));
    writePrivate(mFolder / "known_hosts", "[127.0.0.1]:" + std::to_string(sshdPort) + " " + readFile(hostKey + ".pub"));
    writePrivate(mFolder / "sshd_config",
              "Port " + std::to_string(sshdPort) + "\nListenAddress 127.0.0.1\nHostKey " + hostKey
                  + "\nAuthorizedKeysFile " + (mFolder / "authorized_keys") + "\nPidFile " + (mFolder / "sshd.pid")
                  + "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                    "PubkeyAuthentication yes\nPermitRootLogin prohibit-password\nAllowTcpForwarding yes\n");
    // sshd started as root wants its privilege-separation folder.
    if (geteuid() == 0)
        mkdir("/run/sshd", 0755);
    mSshd = std::make_unique<PeerProcess>(
        std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", mFolder / "sshd_config"});
    if (!mSshd->started() || !acceptsConnections(sshdPort))
        return;
    const passwd* user = getpwuid(geteuid());
    if (socketPath.empty())
        port = freeLoopbackPort();
    const std::string listen = socketPath.empty() ? "127.0.0.1:" + std::to_string(port) : socketPath;
    mSsh = std::make_unique<PeerProcess>(std::vector<std::string>{
        "ssh", "-N", "-D", listen, "-p", std::to_string(sshdPort), "-i", clientKey,
        "-F", "/dev/null", "-o", "BatchMode=yes", "-o", "UserKnownHostsFile=" + (mFolder / "known_hosts"), "-o",
        "StrictHostKeyChecking=yes", "-o", "ExitOnForwardFailure=yes", "--", std::string(user ? user->pw_name : "root") + "@127.0.0.1"});
    mReady = mSsh->started() && (socketPath.empty() ? acceptsConnections(port) : socketAppears(socketPath));
}

SshDynamicForward::~SshDynamicForward()
{
    mSsh.reset();
    mSshd.reset();
}

} // namespace test_support
