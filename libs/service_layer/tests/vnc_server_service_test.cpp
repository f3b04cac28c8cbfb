// The VNC server service with the real "watchrun" and the real VNC server program over x11vnc
// (and its TigerVNC form) on a display of the test's own, with a viewer that stays and a window
// of Qt alone there when the pointer matters, or with small stand-in programs at
// the program's place, and a port redirection service of the test's own. The test runs in a
// private network namespace, so that ports 6000 to 6499 are free but for what it holds itself.
#include "network/PortRedirectionService.h"
#include "remote_access/vnc/VncProcess.h"
#include "remote_access/vnc/VncServerServiceImpl.h"
#include "remote_control/xcb/QtKey2UnicodeAdapter.h"
#include "rfb/rfbclient.h"
#include "delegate/Signals.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "service/ServiceRepository.h"
#include "support/ConsoleLog.h"
#include "support/DetectPeers.h"
#include "support/Eventually.h"
#include "support/PoolWorkers.h"
#include "support/QtOnDisplay.h"
#include "support/RfbScriptServer.h"
#include "support/Settled.h"
#include "support/ServerProgramTools.h"
#include "support/SpawnArguments.h"
#include "support/TempFolder.h"
#include "support/VirtualDisplay.h"
#include "support/VncScreenPattern.h"
#include "support/Worker.h"
#include "time/TestClock.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace test_support::server_program;

const bool gInPrivateNetwork = test_support::enterPrivateNetwork();

using service::VncServerServiceImpl;

// Stands in for the VNC server program: records its arguments and the first line of its input
// (the password) beside itself, listens on its port and ends on "stop" or the end of input.
// With a file "steal" beside it, it writes its port to "port.txt", waits for "go" and ends
// with 1, as a server does whose port another program took; with "deaf" it ignores "stop"
// and SIGTERM. With "closes-input" it shuts its input down before it reads the password (its
// own copy closed would not do: watchrun holds the same input), says so in "input-closed" and,
// once it listens, waits for SIGTERM.
const char* const kFakeServer = R"(#!/usr/bin/python3
import os, signal, socket, sys, time
here = os.path.dirname(os.path.abspath(__file__))
def at(name): return os.path.join(here, name)
args = sys.argv[1:]
port = int(args[args.index('-rfbport') + 1])
open(at('args.txt'), 'a').write(' '.join(args) + '\n')
closesInput = os.path.exists(at('closes-input'))
if closesInput:
    socket.socket(fileno=os.dup(0)).shutdown(socket.SHUT_RD)
    open(at('input-closed'), 'w').close()
open(at('password.txt'), 'w').write(sys.stdin.readline())
if os.path.exists(at('steal')):
    # Written aside and renamed, so the test never reads a half-written file.
    with open(at('port.tmp'), 'w') as f: f.write(str(port))
    os.rename(at('port.tmp'), at('port.txt'))
    while not os.path.exists(at('go')): time.sleep(0.01)
    os.remove(at('go'))
    sys.exit(1)
# As x11vnc does: a connection to the port that a server before closed first may still wait
# out its end there.
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(('127.0.0.1', port))
listener.listen()
if os.path.exists(at('deaf')):
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    while True: time.sleep(1)
while closesInput: signal.pause()
for line in sys.stdin:
    if line.strip() == 'stop': break
)";

class VncServerServiceTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(gInPrivateNetwork) << "no private network namespace";
        mSavedApplicationDirectory = hx::io::Path::mApplicationDirectory;
        ::mkdir((app / "bin").c_str(), 0700);
        ::mkdir(helpers().c_str(), 0700);
        ASSERT_EQ(0, ::symlink(MELKO_WATCHRUN_PATH, (app / "bin/watchrun").c_str()));
    }
    void TearDown() override
    {
        shutDown();
        hx::io::Path::mApplicationDirectory = mSavedApplicationDirectory;
    }

    std::string helpers() { return app / "Helpers"; }
    std::string program() { return app / "Helpers/quvvncserver"; }
    void installScript(const std::string& text)
    {
        test_support::writeFile(program(), text);
        ::chmod(program().c_str(), 0700);
    }
    void installWrapper(bool tigerVnc)
    {
        if (tigerVnc)
            installScript(std::string("#!/bin/sh\nexec '") + MELKO_QUVVNCSERVER_PATH + "' --x0vncserver \"$@\"\n");
        else
            ASSERT_EQ(0, ::symlink(MELKO_QUVVNCSERVER_PATH, program().c_str()));
    }
    void mark(const std::string& name) { test_support::writeFile(app / ("Helpers/" + name), ""); }

    // Creates the service, which starts the program.
    void start()
    {
        // Starting the library (a captured log) sets the folder anew.
        hx::io::Path::mApplicationDirectory = app / "bin/";
        rig.create(redirectionWorks, [&] { startedEmpty = isEmpty(vnc->localUrl()); });
    }
    void shutDown() { rig.release(); }
    void onWorker(const std::function<void()>& fn) { rig.onWorker(fn); }
    bool listening()
    {
        return test_support::eventually(worker, [&] { return !vnc->localUrl().getServer().empty(); });
    }
    bool failedWith(hx::ErrorID error)
    {
        return test_support::eventually(worker, [&] { return vnc->lastError() == error; });
    }
    int port()
    {
        int number = 0;
        worker.run([&] { number = vnc->localUrl().getPortAsInt(); });
        return number;
    }

    test_support::TempFolder app;
    test_support::Worker worker{"main"};
    RedirectedService<VncServerServiceImpl> rig{worker};
    SmartPtr<VncServerServiceImpl>& vnc = rig.service;
    SmartPtr<ScriptedRedirection>& redirection = rig.redirection;
    bool redirectionWorks = false;
    bool startedEmpty = false;

private:
    std::string mSavedApplicationDirectory;
};

// The command lines of every process, to look for a secret in.
std::string allCommandLines()
{
    std::string text;
    if (DIR* folder = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(folder)) {
            // A process that ends while it is read fails the read, which the stream throws for.
            text += procFileText(std::string("/proc/") + entry->d_name + "/cmdline");
            text += '\n';
        }
        ::closedir(folder);
    }
    return text;
}

// A connection to the IPv4 loopback port whose reads wait 5 s at most; -1 when none came.
int connectToIpv4Loopback(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval wait{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return socket;
    ::close(socket);
    return -1;
}

// Whether the server greets the viewer at the socket with its protocol version.
bool greets(int socket)
{
    char version[12] = {};
    return ::recv(socket, version, sizeof version, MSG_WAITALL) == sizeof version && std::string(version, 4) == "RFB ";
}

// Whether the server on the IPv4 loopback port greets a viewer with its protocol version, as it
// does once its start-up is through.
bool greetsOnIpv4Loopback(int port)
{
    const int socket = connectToIpv4Loopback(port);
    const bool greeted = socket >= 0 && greets(socket);
    if (socket >= 0)
        ::close(socket);
    return greeted;
}

// A viewer that stays at the choice of a security type, once the server at the loopback port has
// greeted it and listed its types, until it is released: the server serves by then. x11vnc makes
// X round trips when a viewer comes and when one goes, and its SIGTERM handler makes some of its
// own, which wait for good when the signal came in the middle of one: a program killed just
// after a viewer went, as a probe that only took the greeting goes, left x11vnc hanging (a
// few times in 30 loaded runs). A viewer kept waiting here leaves x11vnc nothing to do for it.
class ViewerAtTheSecurityChoice {
public:
    ViewerAtTheSecurityChoice() = default;
    ~ViewerAtTheSecurityChoice() { release(); }
    ViewerAtTheSecurityChoice(const ViewerAtTheSecurityChoice&) = delete;
    ViewerAtTheSecurityChoice& operator=(const ViewerAtTheSecurityChoice&) = delete;

    // Connects anew; whether the server got as far as its list of security types.
    bool reach(int port)
    {
        release();
        mSocket = connectToIpv4Loopback(port);
        const std::string version = "RFB 003.008\n";
        uint8_t count = 0;
        uint8_t types[255];
        if (mSocket < 0 || !greets(mSocket) ||
            ::send(mSocket, version.data(), version.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(version.size()) ||
            ::recv(mSocket, &count, 1, MSG_WAITALL) != 1 || count == 0)
            return false;
        return ::recv(mSocket, types, count, MSG_WAITALL) == count;
    }

private:
    void release()
    {
        if (mSocket >= 0)
            ::close(mSocket);
        mSocket = -1;
    }
    int mSocket = -1;
};

// Whether this test can listen on the port within a few seconds (a program just killed may
// take a moment to go).
bool portFreesUp(int port)
{
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (HeldPort(port).held)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class ServiceOnDisplayTest : public VncServerServiceTest {
protected:
    void SetUp() override
    {
        VncServerServiceTest::SetUp();
        ASSERT_FALSE(display.name().empty()) << display.failure();
        ::setenv("DISPLAY", display.name().c_str(), 1);
        // A runner in a Wayland session hands on its WAYLAND_DISPLAY, which stops x11vnc at once.
        ::unsetenv("WAYLAND_DISPLAY");
    }
    // Starts the service over x11vnc and waits until the server greets viewers at its port.
    void serveOverX11vnc(int& served, std::string& password)
    {
        installWrapper(false);
        start();
        ASSERT_TRUE(listening());
        served = port();
        worker.run([&] { password = vnc->localUrl().getPassphrase(); });
        ASSERT_TRUE(test_support::eventually(worker, [&] { return greetsOnIpv4Loopback(served); }));
    }

    test_support::EnvGuard wayland{"WAYLAND_DISPLAY"};
    test_support::VirtualDisplay display;
};

class VncServerOnDisplayTest : public ServiceOnDisplayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VncServerOnDisplayTest, ServesTheDisplayOnTheFirstFreePortToTheRightPasswordOnly)
{
    ASSERT_TRUE(test_support::drawPattern(app));
    installWrapper(GetParam());
    HeldPort first(6000), second(6001);
    ASSERT_TRUE(first.held && second.held);
    start();
    EXPECT_TRUE(startedEmpty);
    ASSERT_TRUE(listening());
    std::string password;
    worker.run([&] {
        const sl::Url local = vnc->localUrl();
        EXPECT_EQ("vnc://127.0.0.1:6002/", local.toString());
        password = local.getPassphrase();
    });
    ASSERT_EQ(8u, password.size());
    EXPECT_EQ(std::string::npos, password.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"));
    EXPECT_EQ(std::string::npos, allCommandLines().find(password)) << "the password is on a command line";
    // The screen takes input: it is served on IPv4's loopback address at the published port only.
    EXPECT_FALSE(answersOnIpv6Loopback(6002));
    EXPECT_FALSE(answersOnIpv6Loopback(5900));

    ASSERT_EQ(0, test_support::snapshot(app, 6002, password, app / "screen.jpg"));
    EXPECT_EQ(0, test_support::patternMismatches(test_support::readFile(app / "screen.jpg")));
    EXPECT_NE(0, test_support::snapshot(app, 6002, password == "aaaaaaaa" ? "bbbbbbbb" : "aaaaaaaa", app / "refused.jpg"));

    onWorker([&] { rig.repository.reset(); });
    worker.run([&] {
        EXPECT_FALSE(vnc->isAlive());
        EXPECT_FALSE(vnc->isRunning());
        EXPECT_TRUE(isEmpty(vnc->localUrl()));
    });
    EXPECT_TRUE(portFreesUp(6002)) << "the server still listens after the shutdown";
}

bool hasEnded(pid_t process)
{
    const std::string stat = procFileText("/proc/" + std::to_string(process) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

// The program takes its servers from the system's folder, not from a folder early on PATH that
// a package or version manager writes into, and keeps the password file in /tmp when TMPDIR
// names no folder (one left from another session, or a relative name).
TEST_F(ServiceOnDisplayTest, AStaleTemporaryFolderOrAServerPlantedOnThePathChangesNothing)
{
    installWrapper(false);
    const std::string planted = app / "planted";
    ASSERT_EQ(0, ::mkdir(planted.c_str(), 0700));
    for (const char* server : {"x11vnc", "X0tigervnc", "tigervncpasswd"}) {
        test_support::writeFile(planted + "/" + server, "#!/bin/sh\ntouch '" + (app / "planted ran") + "'\nexit 1\n");
        ::chmod((planted + "/" + server).c_str(), 0700);
    }
    const test_support::EnvGuard path("PATH");
    ::setenv("PATH", (planted + ":" + std::getenv("PATH")).c_str(), 1);
    const test_support::EnvGuard temporary("TMPDIR");
    for (const char* stale : {"", "/nonexistent", "relative"}) {
        SCOPED_TRACE(stale);
        ::setenv("TMPDIR", stale, 1);
        start();
        EXPECT_TRUE(listening());
        shutDown();
    }
    EXPECT_FALSE(test_support::existsNoFollow(app / "planted ran")) << "a server on PATH was started";
}

// The names of the password folders the program keeps in the folder while it serves.
std::vector<std::string> passwordFoldersIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing))
            if (std::string(entry->d_name).rfind("quvvncserver-", 0) == 0)
                names.push_back(entry->d_name);
        ::closedir(listing);
    }
    return names;
}

// "su" without "-" and "sudo -E" hand on another user's TMPDIR, whose owner may rename the
// password folder away while x11vnc is starting and put his own password file in its place: the
// folder lies in TMPDIR only when no other user may change it or a folder on its way.
TEST_F(ServiceOnDisplayTest, ThePasswordFolderLiesInATemporaryFolderOnlyWhenNoOtherUserMayChangeIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    installWrapper(false);
    const test_support::TempFolder temporary;
    const std::string own = temporary / "own", his = temporary / "his", belowHis = temporary / "his/below";
    for (const std::string& folder : {own, his, belowHis})
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    ASSERT_TRUE(test_support::handFolderTo(his, 65534, 0755));
    const test_support::EnvGuard variable("TMPDIR");
    struct Case {
        std::string folder;
        bool taken;
    };
    for (const Case& c : {Case{own, true}, Case{his, false}, Case{belowHis, false}}) {
        SCOPED_TRACE(c.folder);
        ::setenv("TMPDIR", c.folder.c_str(), 1);
        start();
        EXPECT_TRUE(listening());
        EXPECT_EQ(c.taken ? 1u : 0u, passwordFoldersIn(c.folder).size());
        shutDown();
    }
}

// Under a umask that takes the owner's own bits (277) the password folder was 0500: a customer
// who is no root could not store the password in it, and no supporter ever saw his screen.
TEST_F(ServiceOnDisplayTest, ThePasswordFolderIsTheProgramsToWriteWhateverTheUmask)
{
    installWrapper(false);
    const test_support::TempFolder temporary;
    const test_support::EnvGuard variable("TMPDIR");
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    const mode_t saved = ::umask(0277);
    start();
    const bool served = listening();
    ::umask(saved);
    EXPECT_TRUE(served);
    const std::vector<std::string> folders = passwordFoldersIn(temporary.path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(test_support::modeOf(temporary / folders[0]), 0700u);
    shutDown();
}

// Starts the VNC server program on the port of 127.0.0.1 with its output and errors going to
// the file at output, the signals in blocked held blocked and the signal ignored (if not 0)
// ignored, as a starter may hand them on; input gets the writing end of its standard input. -1
// when it could not be started.
pid_t startProgram(const std::string& port, const std::string& output, const sigset_t& blocked, int& input,
                   int ignored = 0)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    const pid_t program = ::fork();
    if (program == 0) { // only calls that are safe after a fork of threads
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        if (ignored != 0)
            ::signal(ignored, SIG_IGN);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out >= 0 && ::dup2(ends[0], 0) == 0 && ::dup2(out, 1) == 1 && ::dup2(out, 2) == 2)
            ::execl(MELKO_QUVVNCSERVER_PATH, MELKO_QUVVNCSERVER_PATH, "-listen", "127.0.0.1", "-rfbport", port.c_str(),
                    static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[0]);
    input = ends[1];
    if (program < 0)
        ::close(input);
    return program;
}

// x11vnc prints each password it reads when DEBUG_PASSWDFILE is set, as an environment handed on
// by "su" without "-" may have it, and its output is the client's standard error: the program
// starts its server without it.
TEST_F(ServiceOnDisplayTest, TheServerPrintsNoPasswordWhateverTheEnvironmentAsks)
{
    test_support::EnvGuard debug{"DEBUG_PASSWDFILE"};
    ::setenv("DEBUG_PASSWDFILE", "1", 1);
    const std::string output = app / "output.txt";
    int input = -1;
    sigset_t none;
    ::sigemptyset(&none);
    const pid_t program = startProgram("6100", output, none, input);
    ASSERT_GT(program, 0);
    const std::string password = "pw4debug\n";
    EXPECT_EQ(::write(input, password.data(), password.size()), static_cast<ssize_t>(password.size()));
    // x11vnc reads the password file before it listens.
    EXPECT_TRUE(test_support::eventually(worker, [] { return !HeldPort(6100).held; })) << test_support::readFile(output);
    const std::string stop = "stop\n";
    EXPECT_EQ(::write(input, stop.data(), stop.size()), static_cast<ssize_t>(stop.size()));
    ::close(input);
    int status = 0;
    EXPECT_EQ(::waitpid(program, &status, 0), program);
    EXPECT_EQ(std::string::npos, test_support::readFile(output).find("pw4debug")) << test_support::readFile(output);
}

// TMPDIR names a folder of the test's own while the object lives: the password folder that a
// program killed by the test leaves goes with it, where the next start would tidy it only.
class OwnTemporaryFolder {
public:
    OwnTemporaryFolder() { ::setenv("TMPDIR", mFolder.path().c_str(), 1); }

private:
    test_support::EnvGuard mVariable{"TMPDIR"};
    test_support::TempFolder mFolder;
};

// x11vnc holds the screen in shared memory (TigerVNC's server does not).
TEST_F(ServiceOnDisplayTest, AKilledProgramTakesX11vncAndItsSharedMemoryWithIt)
{
    const OwnTemporaryFolder temporary;
    installWrapper(false);
    start();
    ASSERT_TRUE(listening());
    const std::vector<pid_t> servers = ownProcessesWith("x11vnc");
    ASSERT_EQ(1u, servers.size());
    const long program = parentProcess(std::to_string(servers[0]));
    ASSERT_TRUE(test_support::eventually(worker, [&] { return catchesTermination(servers[0]); }));
    // Until x11vnc serves, some of its segments are not yet its own to clean up.
    const int served = port();
    ViewerAtTheSecurityChoice viewer;
    ASSERT_TRUE(test_support::eventually(worker, [&] { return viewer.reach(served); }));
    ASSERT_FALSE(sharedMemoryMadeBy(servers[0]).empty()) << "x11vnc holds the screen in no shared memory: nothing to look for";

    ASSERT_EQ(0, ::kill(static_cast<pid_t>(program), SIGKILL));
    ASSERT_TRUE(test_support::eventually(worker, [&] { return hasEnded(servers[0]); })) << "x11vnc outlived its program";
    // A segment x11vnc removed goes once the X server, which shares it, has let it go as well.
    test_support::eventually(worker, [&] { return sharedMemoryMadeBy(servers[0]).empty(); });
    EXPECT_EQ(std::vector<std::string>{}, sharedMemoryMadeBy(servers[0]));
}

// x11vnc that does not end within the grace after "stop" gets SIGKILL, which leaves it no
// chance to remove its segments of the screen; no later start knows them.
TEST_F(ServiceOnDisplayTest, AServerKilledAfterTheGraceLeavesNoSharedMemory)
{
    const OwnTemporaryFolder temporary;
    sigset_t none;
    ::sigemptyset(&none);
    int input = -1;
    const pid_t program = startProgram("6106", "/dev/null", none, input);
    ASSERT_GT(program, 0);
    const std::string lines = "secret\n";
    EXPECT_EQ(::write(input, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    std::vector<pid_t> servers;
    ViewerAtTheSecurityChoice viewer;
    EXPECT_TRUE(test_support::eventually(worker, [&] {
        servers = ownProcessesWith("x11vnc");
        return servers.size() == 1 && catchesTermination(servers[0]) && viewer.reach(6106);
    }));
    ASSERT_EQ(1u, servers.size());
    EXPECT_FALSE(sharedMemoryMadeBy(servers[0]).empty()) << "x11vnc holds the screen in no shared memory";

    ::kill(servers[0], SIGSTOP); // its SIGTERM stays pending past the grace
    const std::string stop = "stop\n";
    EXPECT_EQ(::write(input, stop.data(), stop.size()), static_cast<ssize_t>(stop.size()));
    ::close(input);
    EXPECT_EQ(program, ::waitpid(program, nullptr, 0));
    // A removed segment goes once the X server, which shares it, has let it go as well.
    test_support::eventually(worker, [&] { return sharedMemoryMadeBy(servers[0]).empty(); });
    EXPECT_EQ(std::vector<std::string>{}, sharedMemoryMadeBy(servers[0]));
}

// A starter may hand on through exec a mask of its thread's that had SIGTERM blocked, or SIGTERM
// ignored, which SIG_IGN survives. x11vnc, given the mask the program started with, kept its
// parent-death signal pending when the program was killed; x11vnc ignoring SIGTERM threw it away
// until it set its own handler, so a program killed while x11vnc was starting left it. Either
// way x11vnc shared the screen on with no one to stop it, and a "stop" came to SIGKILL.
TEST_F(ServiceOnDisplayTest, AProgramStartedWithTerminationBlockedOrIgnoredTakesX11vncWithItWhenKilled)
{
    const OwnTemporaryFolder temporary;
    sigset_t termination, none;
    ::sigemptyset(&termination);
    ::sigaddset(&termination, SIGTERM);
    ::sigemptyset(&none);
    const struct {
        const char* what;
        const char* port;
        const sigset_t& blocked;
        int ignored;
        bool killedWhileStarting; // as soon as x11vnc exists, else once it serves
    } rows[] = {{"blocked", "6102", termination, 0, false}, {"ignored", "6104", none, SIGTERM, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        int input = -1;
        const pid_t program = startProgram(row.port, "/dev/null", row.blocked, input, row.ignored);
        ASSERT_GT(program, 0);
        const std::string password = "secret\n";
        EXPECT_EQ(::write(input, password.data(), password.size()), static_cast<ssize_t>(password.size()));
        std::vector<pid_t> servers;
        ViewerAtTheSecurityChoice viewer;
        EXPECT_TRUE(test_support::eventually(worker, [&] {
            servers = ownProcessesWith("x11vnc");
            return servers.size() == 1 && (row.killedWhileStarting || (catchesTermination(servers[0]) &&
                                                                       viewer.reach(std::atoi(row.port))));
        }));
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
        ::close(input);
        ASSERT_EQ(1u, servers.size());
        const bool ended = test_support::eventually(worker, [&] { return hasEnded(servers[0]); });
        if (!ended)
            ::kill(servers[0], SIGKILL);
        EXPECT_TRUE(ended) << "x11vnc outlived its program";
    }
}

// The look-up of this test's own programs follows every generation below it, as a server
// program started through a watcher and a shell sits several levels down: a look-up that missed
// the lower ones would find every such program gone. The processes above the test are not its own.
TEST(OwnProcesses, EveryGenerationBelowTheTestIsFoundAndNoneAboveIt)
{
    int ready[2] = {-1, -1};
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setpgid(0, 0);
        // three generations, each telling its id before it starts the next
        for (int generation = 0;; ++generation) {
            const pid_t self = ::getpid();
            if (::write(ready[1], &self, sizeof self) != sizeof self || generation == 2 || ::fork() != 0)
                break;
        }
        // a fork that failed leaves fewer generations: the test then sees the pipe's end
        ::close(ready[1]);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    std::vector<pid_t> generations(3);
    const size_t whole = sizeof(pid_t) * generations.size();
    size_t told = 0;
    while (told < whole) {
        const ssize_t n = ::read(ready[0], reinterpret_cast<char*>(generations.data()) + told, whole - told);
        if (n <= 0)
            break;
        told += size_t(n);
    }
    ::close(ready[0]);
    std::vector<pid_t> found = descendantsOf(::getpid());
    ::kill(-child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(told, whole);
    for (const pid_t process : generations)
        EXPECT_EQ(std::count(found.begin(), found.end(), process), 1) << process;
    EXPECT_EQ(std::count(found.begin(), found.end(), ::getpid()), 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), ::getppid()), 0);
}

// Test programs run side by side in network namespaces of their own, where every display number
// is free, so that their displays start with the same number at once: each display must start
// all the same. Threads here stand for the programs, each in a namespace of its own.
TEST(VirtualDisplaysSideBySide, StartInNetworkNamespacesOfTheirOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a network namespace of a thread's own needs root";
    constexpr int cDisplays = 8;
    std::vector<std::string> failures(cDisplays);
    std::vector<std::thread> programs;
    for (int at = 0; at < cDisplays; ++at)
        programs.emplace_back([&failures, at] {
            if (::unshare(CLONE_NEWNET) != 0) {
                failures[at] = "no network namespace";
                return;
            }
            const test_support::VirtualDisplay display;
            if (display.name().empty())
                failures[at] = display.failure();
        });
    for (std::thread& program : programs)
        program.join();
    EXPECT_EQ(std::vector<std::string>(cDisplays), failures);
}

// x11vnc does not serve the X display of a Wayland session (Xwayland's) and ends at once: the
// start fails at once, not after the listening wait, and the log names the reason.
TEST_F(ServiceOnDisplayTest, InAWaylandSessionTheStartFailsAtOnceAndTheLogSaysWhy)
{
    installWrapper(false);
    ::setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    test_support::ConsoleLog log(hx::LogError);
    const auto begun = std::chrono::steady_clock::now();
    start();
    const bool failed = failedWith(hx::hx_ProcessDoesNotExists);
    const auto took = std::chrono::steady_clock::now() - begun;
    const std::string written = log.stop();
    ASSERT_TRUE(failed) << written;
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_NE(std::string::npos, written.find("WAYLAND_DISPLAY")) << written;
}

// A window of Qt alone on the display for the object's life: a line edit at 50, 50, 300 x 40,
// over which the pointer takes Qt's I-beam. Given a text file, the edit starts empty and keeps
// its text there.
class LineEditWindow {
public:
    LineEditWindow(const std::string& display, const std::string& title, const std::string& textFile = {})
    {
        std::vector<std::string> argv{MELKO_LINE_EDIT_WINDOW_PATH, title};
        if (!textFile.empty())
            argv.push_back(textFile);
        std::vector<std::string> environment = test_support::environmentWith(test_support::qtOnDisplay(display));
        if (::posix_spawn(&mPid, argv[0].c_str(), nullptr, nullptr, test_support::pointers(argv).data(),
                          test_support::pointers(environment).data()) != 0)
            mPid = -1;
        mShown = mPid > 0 && test_support::runCommand("timeout 30 xdotool search --sync --onlyvisible --name '" +
                                                      title + "' >/dev/null") == 0;
    }
    ~LineEditWindow()
    {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGTERM);
        ::waitpid(mPid, nullptr, 0);
    }
    LineEditWindow(const LineEditWindow&) = delete;
    LineEditWindow& operator=(const LineEditWindow&) = delete;

    bool shown() const { return mShown; }

private:
    pid_t mPid = -1;
    bool mShown = false;
};

// Opens the viewer's connection to the server at the loopback port; whether it stands.
bool openAtLoopback(vncclient::rfbClient* client, int port)
{
    std::free(client->remoteHost);
    client->remoteHost = ::strdup("127.0.0.1");
    client->remotePort = port;
    char program[] = "viewer";
    char* argv[] = {program, nullptr};
    int argc = 1;
    return vncclient::rfbInitClient(client, &argc, argv);
}

// A viewer that stays connected to the server at the loopback port and takes its updates on a
// thread of its own, until it is released or the server ends the connection.
class StayingViewer {
public:
    StayingViewer(int port, const std::string& password)
        : mPassword(password), mClient(rfb_test::newTestClient(mPassword.c_str()))
    {
        mOpen = openAtLoopback(mClient, port);
        if (mOpen)
            mThread = std::thread([this] { takeUpdates(); });
    }
    ~StayingViewer()
    {
        stop();
        rfb_test::freeTestClient(mClient);
    }
    StayingViewer(const StayingViewer&) = delete;
    StayingViewer& operator=(const StayingViewer&) = delete;

    bool open() const { return mOpen; }
    // "WxH" of the frame buffer as the last message left it.
    std::string frameSize() const
    {
        std::lock_guard<std::mutex> hold(mFrameSizeLock);
        return mFrameSize;
    }
    // Takes no more updates: the picture stays as it is.
    void stop()
    {
        mReleased = true;
        if (mThread.joinable())
            mThread.join();
    }
    // How many pixels of the square of that size around the point differ from the picture's
    // top left pixel (stopped viewers only).
    int marksAround(int x, int y, int size) const
    {
        const auto pixel = [this](int column, int row) {
            return reinterpret_cast<const uint32_t*>(mClient->frameBuffer)[row * mClient->width + column];
        };
        int marks = 0;
        for (int row = y - size / 2; row < y + size / 2; ++row)
            for (int column = x - size / 2; column < x + size / 2; ++column)
                marks += pixel(column, row) != pixel(0, 0);
        return marks;
    }

private:
    void takeUpdates()
    {
        while (!mReleased) {
            const int waiting = vncclient::WaitForMessage(mClient, 100 * 1000);
            if (waiting < 0 || (waiting > 0 && !vncclient::handleVncServerMessage(mClient))) {
                mOpen = false;
                return;
            }
            std::lock_guard<std::mutex> hold(mFrameSizeLock);
            mFrameSize = std::to_string(mClient->width) + "x" + std::to_string(mClient->height);
        }
    }

    const std::string mPassword;
    vncclient::rfbClient* const mClient;
    std::atomic<bool> mOpen{false};
    std::atomic<bool> mReleased{false};
    mutable std::mutex mFrameSizeLock;
    std::string mFrameSize;
    std::thread mThread;
};

// A viewer watching the screen that the program shares over x11vnc, and the checks that the
// sharing outlived what the display went through.
class WatchedDisplayTest : public ServiceOnDisplayTest {
protected:
    // The viewer leaves before the server is stopped, as it did when each case held its own: its
    // connection would keep the server's port taken into the next case.
    void TearDown() override
    {
        viewer.reset();
        ServiceOnDisplayTest::TearDown();
    }
    void startWatching()
    {
        std::string password;
        ASSERT_NO_FATAL_FAILURE(serveOverX11vnc(served, password));
        viewer = std::make_unique<StayingViewer>(served, password);
        ASSERT_TRUE(viewer->open());
    }
    void expectStillServing()
    {
        EXPECT_EQ(1u, ownProcessesWith("x11vnc").size()) << "x11vnc ended";
        EXPECT_TRUE(viewer->open()) << "the viewer's connection ended";
        worker.run([&] {
            EXPECT_EQ(hx::NoError, vnc->lastError());
            EXPECT_EQ(served, vnc->localUrl().getPortAsInt()) << "the screen is no longer shared";
        });
    }
    int served = 0;
    std::unique_ptr<StayingViewer> viewer;
};

// x11vnc followed the pointer's shape through the display's cursor extension and died of a
// segmentation fault when the pointer came back to the root window after a program's window had
// given it its own shape and the root's shape had changed since: the sharing was gone for the
// rest of the run. The pointer still shows in the picture where it stands.
TEST_F(WatchedDisplayTest, TheRootWindowsPointerChangingWhileAViewerWatchesLeavesTheServerServing)
{
    const LineEditWindow window(display.name(), "line edit of the shared display");
    ASSERT_TRUE(window.shown());
    startWatching();

    const std::vector<std::string> steps{"xdotool mousemove 150 70",   "xdotool mousemove 600 400",
                                         "xsetroot -cursor_name watch", "xdotool mousemove 160 72",
                                         "xdotool mousemove 610 410",  "xsetroot -cursor_name left_ptr",
                                         "xdotool mousemove 150 70",   "xdotool mousemove 600 400"};
    for (const std::string& step : steps) {
        ASSERT_EQ(0, test_support::runCommand(step)) << step;
        // x11vnc looks at the pointer a few times a second.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    expectStillServing();
    viewer->stop();
    EXPECT_GT(viewer->marksAround(600, 400, 32), 20) << "no pointer where it stands";
    EXPECT_EQ(0, viewer->marksAround(450, 300, 32)) << "a mark where the pointer is not";
}

// The customer's screen changes size while programs draw on it and a viewer watches (turned, a
// monitor added or taken away, a desktop that lays its monitors out anew): x11vnc as the program
// starts it follows each size, keeps serving, and the viewer ends at the last one.
TEST_F(WatchedDisplayTest, TheDisplayChangingSizeWhileAViewerWatchesLeavesTheServerServing)
{
    // Xvfb cannot grow beyond the size it started with.
    const test_support::VirtualDisplay resizable(test_support::VirtualDisplay::Resizable{});
    ASSERT_FALSE(resizable.name().empty()) << resizable.failure();
    ::setenv("DISPLAY", resizable.name().c_str(), 1);
    startWatching();
    // A painter that goes on until the display is gone.
    ASSERT_EQ(0, test_support::runCommand("sh -c 'while xsetroot -solid red && xsetroot -solid blue; do :; done' "
                                          ">/dev/null 2>&1 &"));
    // Smaller, larger than at the start and odd sizes in quick succession, three times over; the
    // display's one output goes off, so that it takes any size.
    ASSERT_EQ(0, test_support::runCommand("for round in 1 2 3; do for size in 32x32 1921x1203 333x77 2000x40 40x2000 "
                                          "800x600; do xrandr --output VNC-0 --off --fb $size || exit 1; done; done"));
    // The last size reaches the viewer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (viewer->open() && viewer->frameSize() != "800x600" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ("800x600", viewer->frameSize());
    expectStillServing();
    // The server ends before its display does.
    viewer.reset();
    onWorker([&] { rig.repository.reset(); });
}

// One key of the supporter's keyboard as Qt reports it on his Linux desktop: the keysym his
// layout gives it at the moment (with his lock keys and modifiers applied), its key code, the
// Qt key, modifiers and text.
struct Stroke {
    uint32_t keysym;
    quint32 scanCode;
    int qtKey;
    QString text;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// A supporter's viewer that only types: the keys his remote-desktop view makes of his key events
// go to the server at the loopback port.
class TypingViewer : public service::remote_control::ControlKeyboardInterface {
public:
    TypingViewer(int port, const std::string& password)
        : mPassword(password), mClient(rfb_test::newTestClient(mPassword.c_str()))
    {
        mOpen = openAtLoopback(mClient, port);
    }
    ~TypingViewer() override { rfb_test::freeTestClient(mClient); }
    TypingViewer(const TypingViewer&) = delete;
    TypingViewer& operator=(const TypingViewer&) = delete;

    bool open() const { return mOpen; }
    void hold(const Stroke& key) { give(key, true); }
    void letGo(const Stroke& key) { give(key, false); }
    void tap(const Stroke& key)
    {
        hold(key);
        letGo(key);
    }
    void onKeyEvent(const service::remote_control::KeyboardAction& action) override
    {
        mOpen = mOpen && vncclient::SendKeyEvent(mClient, action.keysym(), action.isPressed() ? vncclient::rfbTrue
                                                                                               : vncclient::rfbFalse);
    }

private:
    void give(const Stroke& key, bool pressed)
    {
        QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, key.qtKey, key.modifiers, key.scanCode,
                        key.keysym, 0, key.text);
        mAdapter.KeyEvent(*this, &event, pressed);
    }

    const std::string mPassword;
    vncclient::rfbClient* const mClient;
    bool mOpen = false;
    service::remote_control::xcb::QtKey2UnicodeAdapter mAdapter;
};

// A customer's display of the German layout shared over x11vnc, a focused line edit on it that
// keeps its text in a file, and a supporter's viewer typing there.
class TypingOnDisplayTest : public ServiceOnDisplayTest {
protected:
    void SetUp() override
    {
        ServiceOnDisplayTest::SetUp();
        ASSERT_EQ(0, test_support::runCommand("setxkbmap -display " + display.name() + " de"));
        int served = 0;
        std::string password;
        ASSERT_NO_FATAL_FAILURE(serveOverX11vnc(served, password));
        window = std::make_unique<LineEditWindow>(display.name(), "line edit for the keys of a supporter", typed);
        ASSERT_TRUE(window->shown());
        supporter = std::make_unique<TypingViewer>(served, password);
        ASSERT_TRUE(supporter->open());
    }
    void TearDown() override
    {
        supporter.reset();
        window.reset();
        ServiceOnDisplayTest::TearDown();
    }

    // Whether the line edit comes to show the text.
    bool shows(const std::string& text)
    {
        return test_support::eventually(worker, [&] { return test_support::readFile(typed) == text; });
    }
    std::string shown() const { return "the line edit shows \"" + test_support::readFile(typed) + "\""; }

    const std::string typed = app / "typed.txt";
    std::unique_ptr<LineEditWindow> window;
    std::unique_ptr<TypingViewer> supporter;
};

// A supporter at a German keyboard types into a line edit on a customer's display of the same
// layout what his own screen shows him: the letters in the case his Caps Lock gives them, a
// keypad digit with his Num Lock on, an umlaut, AltGr's @ and a dead key's accent. The viewer
// sends the keysyms his desktop resolved, lock keys applied; x11vnc once applied the lock keys
// it was sent a second time (the supporter's Caps Lock turned his capitals to small letters on
// the customer's side), and took a keypad digit by the customer's Num Lock (off: the cursor went
// to the line's end).
TEST_F(TypingOnDisplayTest, KeysTypedOnAGermanKeyboardArriveAsTheSupporterSeesThem)
{
    const Stroke capsLock{0xffe5, 66, Qt::Key_CapsLock, {}};
    const Stroke altGr{0xfe03, 108, Qt::Key_AltGr, {}, Qt::GroupSwitchModifier};
    supporter->tap(capsLock);
    supporter->tap({0x41, 38, Qt::Key_A, "A"});
    supporter->tap({0x42, 56, Qt::Key_B, "B"});
    supporter->tap(capsLock);
    supporter->tap({0x63, 54, Qt::Key_C, "c"});
    supporter->tap({0xffb1, 87, Qt::Key_1, "1", Qt::KeypadModifier});
    supporter->tap({0xe4, 48, Qt::Key_Adiaeresis, QString::fromUtf8("ä")});
    supporter->hold(altGr);
    supporter->tap({0x40, 24, Qt::Key_At, "@", Qt::GroupSwitchModifier});
    supporter->letGo(altGr);
    EXPECT_TRUE(shows("ABc1ä@")) << shown();
    // Qt composes the accented letter as it reads the keys from the display, ahead of the keys
    // read with it that still wait for delivery: the accent comes once those are in.
    supporter->tap({0xfe52, 49, Qt::Key_Dead_Circumflex, {}});
    supporter->tap({0x65, 26, Qt::Key_E, "e"});
    ASSERT_TRUE(supporter->open());
    EXPECT_TRUE(shows("ABc1ä@ê")) << shown();
}

// Shortcuts with Ctrl reach the customer's program as the letters it knows them by: Ctrl+A
// selects the line edit's text, so the next letter replaces it. Typed on the Cyrillic level of
// a Russian and English layout, the key was sent as its Cyrillic letter, which a German display
// takes for no shortcut; with the supporter's Caps Lock on, as a capital, which x11vnc typed
// with Shift (Ctrl+Shift+A selects nothing).
TEST_F(TypingOnDisplayTest, CtrlShortcutsArriveAsTheirLatinLettersWhateverTheLayoutAndCapsLock)
{
    const Stroke ctrl{0xffe3, 37, Qt::Key_Control, {}, Qt::ControlModifier};
    const struct {
        const char* name;
        Stroke letterA;
    } rows[] = {
        {"Russian", {0x6c6, 38, Qt::Key_A, QString(QChar(1)), Qt::ControlModifier}},
        {"Caps Lock", {0x41, 38, Qt::Key_A, QString(QChar(1)), Qt::ControlModifier}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        supporter->tap({0x78, 53, Qt::Key_X, "x"});
        supporter->tap({0x79, 52, Qt::Key_Y, "y"});
        ASSERT_TRUE(shows("xy")) << shown();
        supporter->hold(ctrl);
        supporter->tap(row.letterA);
        supporter->letGo(ctrl);
        supporter->tap({0x7a, 29, Qt::Key_Z, "z"});
        ASSERT_TRUE(supporter->open());
        EXPECT_TRUE(shows("z")) << shown();
        supporter->tap({0xff08, 22, Qt::Key_Backspace, "\b"});
        ASSERT_TRUE(shows("")) << shown();
    }
}

// The keypad's keys act on the customer's side as on the supporter's whatever the customer's
// Num Lock: with the supporter's Num Lock on a German keypad types digits and its decimal
// comma, which went as KP_Delete to a customer whose Num Lock was off and deleted; with the
// supporter's Num Lock off its cursor keys move the cursor, which typed digits and a comma
// while the customer's Num Lock was on.
TEST_F(TypingOnDisplayTest, KeypadKeysActAsOnTheSupportersKeypadWhateverTheCustomersNumLock)
{
    supporter->tap({0xffb3, 89, Qt::Key_3, "3", Qt::KeypadModifier});
    supporter->tap({0xffac, 91, Qt::Key_Comma, ",", Qt::KeypadModifier});
    supporter->tap({0xffb5, 84, Qt::Key_5, "5", Qt::KeypadModifier});
    EXPECT_TRUE(shows("3,5")) << shown();

    ASSERT_EQ(0, test_support::runCommand("xdotool key Num_Lock && xset q | grep -q 'Num Lock: *on'"));
    supporter->tap({0xff95, 79, Qt::Key_Home, {}, Qt::KeypadModifier});
    supporter->tap({0xff9f, 91, Qt::Key_Delete, {}, Qt::KeypadModifier});
    supporter->tap({0x78, 53, Qt::Key_X, "x"});
    supporter->tap({0xff9c, 87, Qt::Key_End, {}, Qt::KeypadModifier});
    supporter->tap({0x79, 52, Qt::Key_Y, "y"});
    ASSERT_TRUE(supporter->open());
    EXPECT_TRUE(shows("x,5y")) << shown();
}

// A key that Qt names no keysym for (QTest's keys, a level of several keysyms) types the
// character of its text, also one beyond the Basic Multilingual Plane: it went as VoidSymbol,
// and the character was lost.
TEST_F(TypingOnDisplayTest, AKeyWithATextButNoKeysymTypesItsCharacter)
{
    supporter->tap({0, 47, Qt::Key_Odiaeresis, QString::fromUtf8("ö")});
    supporter->tap({0, 26, Qt::Key_E, QString::fromUtf8("€")});
    supporter->tap({0, 26, Qt::Key_E, "e"});
    supporter->tap({0, 27, Qt::Key_unknown, QString::fromUtf8("😀")});
    ASSERT_TRUE(supporter->open());
    EXPECT_TRUE(shows("ö€e😀")) << shown();
}

INSTANTIATE_TEST_SUITE_P(X11vncAndTigerVnc, VncServerOnDisplayTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "x0vncserver" : "x11vnc"; });

TEST_F(VncServerServiceTest, AFailedStartLeavesNoProgramAndNamesItsError)
{
    struct Case {
        const char* name;
        std::function<void(VncServerServiceTest&)> prepare;
        hx::ErrorID error;
        const char* logged;
    };
    std::vector<std::unique_ptr<HeldPort>> held;
    const std::vector<Case> cases = {
        {"missing program", [](VncServerServiceTest&) {}, hx::hx_ProcessDoesNotExists, "does not exist"},
        {"every port held",
         [&held](VncServerServiceTest& test) {
             test.installScript(kFakeServer);
             for (int port = 6000; port < 6500; ++port)
                 held.push_back(std::make_unique<HeldPort>(port));
         },
         hx::sl_AddrInUse, "No free port to listen to"},
        {"ends before listening", [](VncServerServiceTest& test) { test.installScript("#!/bin/sh\nexit 1\n"); },
         hx::hx_ProcessDoesNotExists, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(program().c_str());
        held.clear();
        test_support::ConsoleLog log(hx::LogError);
        c.prepare(*this);
        start();
        const bool failed = failedWith(c.error);
        const std::string written = log.stop();
        hx::ErrorID error = hx::NoError;
        worker.run([&] { error = vnc->lastError(); });
        ASSERT_TRUE(failed) << "the error is " << error << "; logged: " << written;
        worker.run([&] {
            EXPECT_TRUE(isEmpty(vnc->localUrl()));
            EXPECT_FALSE(vnc->isRunning());
            EXPECT_TRUE(redirection->asked.empty());
        });
        if (c.logged) {
            EXPECT_NE(std::string::npos, written.find(c.logged)) << written;
        }
        if (c.error == hx::hx_ProcessDoesNotExists && c.logged) {
            EXPECT_NE(std::string::npos, written.find("Process " + program() + " does not exist")) << written;
        }
        shutDown();
    }
}

// The VNC server program whose start returns only once the program has closed its input, which
// the program itself cannot do before the service writes.
class InputClosingVncProcess : public service::app_sharing::VncProcess {
public:
    hx::ErrorID run() override
    {
        const hx::ErrorID error = VncProcess::run();
        const std::string closed = executablePath().substr(0, executablePath().rfind('/')) + "/input-closed";
        for (int wait = 0; error == hx::NoError && wait < 2000 && ::access(closed.c_str(), F_OK) != 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return error;
    }
};

class VncServerServiceOverClosedInput : public VncServerServiceImpl {
protected:
    std::unique_ptr<service::app_sharing::VncProcess> newProgram() override
    {
        return std::make_unique<InputClosingVncProcess>();
    }
};

// A program still running that never took its password would guard the screen with one the
// supporter's viewer does not have: it is ended and nothing is published.
TEST_F(VncServerServiceTest, AProgramThatClosedItsInputBeforeThePasswordIsEndedAndNeverPublished)
{
    installScript(kFakeServer);
    mark("closes-input");
    RedirectedService<VncServerServiceOverClosedInput> closing{worker};
    test_support::ConsoleLog log(hx::LogError);
    // After the log's start, which sets the folder anew.
    hx::io::Path::mApplicationDirectory = app / "bin/";
    closing.create(true);
    const SmartPtr<VncServerServiceOverClosedInput>& service = closing.service;
    const bool failed =
        test_support::eventually(worker, [&] { return service->lastError() == hx::hx_CouldNotExecuteProcess; });
    const std::string written = log.stop();
    ASSERT_TRUE(test_support::existsNoFollow(app / "Helpers/input-closed")) << "the program never started";
    ASSERT_TRUE(failed) << written;
    worker.run([&] {
        EXPECT_TRUE(isEmpty(service->localUrl()));
        EXPECT_FALSE(service->isRunning());
        EXPECT_TRUE(closing.redirection->asked.empty());
    });
    EXPECT_EQ("", test_support::readFile(app / "Helpers/password.txt"));
    EXPECT_TRUE(ownProcessesWith("python3 " + program() + " -listen").empty()) << "the program still runs";
    EXPECT_NE(std::string::npos, written.find("Could not execute process")) << written;
    closing.release();
}

TEST_F(VncServerServiceTest, AProgramThatNeverListensIsEndedAfterTwentySecondsOnTheProcessClock)
{
    installScript("#!/bin/sh\nexec sleep 600\n");
    hx::time::test_clock::freeze(true);
    start();
    // While the clock stands the wait goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    worker.run([&] { EXPECT_EQ(hx::NoError, vnc->lastError()); });
    hx::time::test_clock::advance(uint64_t(VncServerServiceImpl::cListeningWaitMs) * 1000 + 1000);
    const bool timedOut = failedWith(hx::sl_TimeOut);
    hx::time::test_clock::freeze(false);
    ASSERT_TRUE(timedOut);
    EXPECT_TRUE(ownProcessesWith("sleep 600").empty()) << "the program still runs";
}

// Another program takes the chosen port between the choice and the program's bind: its
// listener is not taken for the program's, and the next free port is tried, three at most.
TEST_F(VncServerServiceTest, APortTakenByAnotherProgramIsSkippedThreeTimesAtMost)
{
    for (const int steals : {1, 3}) {
        SCOPED_TRACE(steals);
        installScript(kFakeServer);
        mark("steal");
        start();
        std::vector<std::unique_ptr<HeldPort>> taken;
        for (int round = 0; round < steals; ++round) {
            const std::string portFile = app / "Helpers/port.txt";
            ASSERT_TRUE(test_support::eventually(worker, [&] { return ::access(portFile.c_str(), F_OK) == 0; }));
            const int port = std::atoi(test_support::readFile(portFile).c_str());
            EXPECT_EQ(6000 + round, port);
            ::unlink(portFile.c_str());
            taken.push_back(std::make_unique<HeldPort>(port));
            if (round + 1 == steals && steals < VncServerServiceImpl::cPortAttempts)
                ::unlink((app / "Helpers/steal").c_str());
            mark("go");
        }
        if (steals < VncServerServiceImpl::cPortAttempts) {
            ASSERT_TRUE(listening());
            EXPECT_EQ(6000 + steals, port());
        } else {
            ASSERT_TRUE(failedWith(hx::sl_AddrInUse));
        }
        shutDown();
        ::unlink((app / "Helpers/steal").c_str());
        ::unlink(program().c_str());
    }
}

TEST_F(VncServerServiceTest, TheForwardingIsAskedWhenTheRedirectionWorksAndARefusalOnlyAfterItWorksAgain)
{
    installScript(kFakeServer);
    start();
    ASSERT_TRUE(listening());
    // The password reached the program on its first input line, and only there.
    std::string password;
    worker.run([&] { password = vnc->localUrl().getPassphrase(); });
    EXPECT_EQ(password + "\n", test_support::readFile(app / "Helpers/password.txt"));
    EXPECT_EQ("-listen 127.0.0.1 -rfbport 6000 -interactive\n", test_support::readFile(app / "Helpers/args.txt"));

    struct Step {
        const char* name;
        std::function<void()> act;
        size_t asked;
        const char* serverUrl;
        hx::ErrorID error;
        int announced;
    };
    const sl::Url forwarded = sl::Url("vnc://server.example:7001", "", password, "");
    const std::vector<Step> steps = {
        {"not working when listening: nothing asked", [] {}, 0, "", hx::NoError, 0},
        {"working: asked", [&] { redirection->setWorking(true); }, 1, "", hx::NoError, 0},
        {"refused", [&] { redirection->failure(hx::sl_NotConnectedToServer); }, 1, "", hx::sl_NotConnectedToServer, 1},
        {"still working: not asked again", [&] { redirection->setWorking(true); }, 1, "", hx::sl_NotConnectedToServer, 0},
        {"stopped working", [&] { redirection->setWorking(false); }, 1, "", hx::sl_NotConnectedToServer, 0},
        {"works again: asked again", [&] { redirection->setWorking(true); }, 2, "", hx::sl_NotConnectedToServer, 0},
        {"forwarded", [&] { redirection->success(forwarded); }, 2, "server.example:7001", hx::NoError, 1},
        {"the same answer again", [&] { redirection->success(forwarded); }, 2, "server.example:7001", hx::NoError, 0},
        {"connection lost", [&] { redirection->setWorking(false); }, 2, "", hx::NoError, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = rig.announced();
        onWorker(step.act);
        worker.run([&] {
            EXPECT_EQ(step.asked, redirection->asked.size());
            EXPECT_EQ(step.serverUrl, vnc->serverUrl().toStringAsIP());
            EXPECT_EQ(step.error, vnc->lastError());
            EXPECT_EQ(std::string(step.serverUrl).empty(), !vnc->isRunning());
            if (!redirection->asked.empty()) {
                EXPECT_TRUE(redirection->asked.back().equals(vnc->localUrl()));
            }
        });
        EXPECT_EQ(step.announced, rig.announced() - before);
    }
}

TEST_F(VncServerServiceTest, AProgramEndingAfterItListenedTakesTheAddressesWithItOnce)
{
    installScript(kFakeServer);
    redirectionWorks = true;
    start();
    ASSERT_TRUE(listening());
    onWorker([&] { redirection->success(sl::Url("vnc://server.example:7001")); });
    worker.run([&] { ASSERT_TRUE(vnc->isRunning()); });
    const std::vector<pid_t> programs = ownProcessesWith("python3 " + program() + " -listen");
    ASSERT_EQ(1u, programs.size());
    test_support::ConsoleLog log(hx::LogError);
    const int before = rig.announced();
    ::kill(programs.front(), SIGKILL);
    const bool failed = failedWith(hx::hx_ProcessDoesNotExists);
    onWorker([] {});
    const std::string written = log.stop();
    ASSERT_TRUE(failed);
    worker.run([&] {
        EXPECT_TRUE(isEmpty(vnc->serverUrl()));
        EXPECT_TRUE(isEmpty(vnc->localUrl()));
        EXPECT_FALSE(vnc->isRunning());
    });
    EXPECT_EQ(1, rig.announced() - before);
    EXPECT_NE(std::string::npos, written.find("The VNC server program ended")) << written;
}

TEST_F(VncServerServiceTest, AForwardingAnsweredAfterTheProgramEndedChangesNothing)
{
    installScript(kFakeServer);
    redirectionWorks = true;
    start();
    ASSERT_TRUE(listening());
    worker.run([&] { ASSERT_EQ(1u, redirection->asked.size()); });
    const std::vector<pid_t> programs = ownProcessesWith("python3 " + program() + " -listen");
    ASSERT_EQ(1u, programs.size());
    const int before = rig.announced();
    ::kill(programs.front(), SIGKILL);
    ASSERT_TRUE(failedWith(hx::hx_ProcessDoesNotExists));
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "forwarded");
        onWorker([&] {
            if (refused)
                redirection->failure(hx::sl_NotConnectedToServer);
            else
                redirection->success(sl::Url("vnc://server.example:7001"));
        });
        worker.run([&] {
            EXPECT_TRUE(isEmpty(vnc->serverUrl()));
            EXPECT_FALSE(vnc->isRunning());
            EXPECT_EQ(hx::hx_ProcessDoesNotExists, vnc->lastError());
        });
    }
    onWorker([] {});
    EXPECT_EQ(1, rig.announced() - before) << "the end only";
}

// The redirection stops working and works again (its server address went and came back, maybe
// another) while the forwarding is asked for: the service asks again, and the tunnel answers each
// request on its own. Once the new request answered, the earlier one's late failure takes neither
// the address nor the sharing, and its late success replaces nothing.
TEST_F(VncServerServiceTest, LateAnswersOfARequestAskedAgainChangeNothing)
{
    installScript(kFakeServer);
    redirectionWorks = true;
    start();
    ASSERT_TRUE(listening());
    service::PortRedirectionService::UrlCallback firstAnswer;
    service::PortRedirectionService::FailureCallback firstFailure;
    worker.run([&] {
        ASSERT_EQ(1u, redirection->asked.size());
        firstAnswer = redirection->success;
        firstFailure = redirection->failure;
    });
    onWorker([&] { redirection->setWorking(false); });
    onWorker([&] { redirection->setWorking(true); });
    worker.run([&] {
        ASSERT_EQ(2u, redirection->asked.size());
        // The shared redirection knows the service asking again by its callbacks and keeps it once.
        EXPECT_TRUE(hx::delegate::sameCallee(firstAnswer, redirection->success));
        EXPECT_TRUE(hx::delegate::sameCallee(firstFailure, redirection->failure));
    });
    onWorker([&] { redirection->success(sl::Url("vnc://10.0.0.6:7002")); });
    const auto expectCurrent = [&](const char* late) {
        worker.run([&] {
            EXPECT_EQ("10.0.0.6:7002", vnc->serverUrl().toStringAsIP()) << late;
            EXPECT_TRUE(vnc->isRunning()) << late;
            EXPECT_EQ(hx::NoError, vnc->lastError()) << late;
        });
    };
    onWorker([&] { firstFailure(hx::hx_UnknownOsNetworkError); });
    expectCurrent("the late failure");
    onWorker([&] { firstAnswer(sl::Url("vnc://10.0.0.5:7001")); });
    expectCurrent("the late success");
}

TEST_F(VncServerServiceTest, ShutdownStopsTheProgramEndsADeafOneAndIgnoresLateAnswers)
{
    for (const bool deaf : {false, true}) {
        SCOPED_TRACE(deaf ? "deaf" : "stops");
        installScript(kFakeServer);
        if (deaf)
            mark("deaf");
        redirectionWorks = true;
        start();
        ASSERT_TRUE(listening());
        const int port = this->port();
        test_support::ConsoleLog log(hx::LogError);
        const int before = rig.announced();
        onWorker([&] { rig.repository.reset(); });
        onWorker([&] {
            redirection->success(sl::Url("vnc://server.example:7001"));
            redirection->failure(hx::sl_NotConnectedToServer);
            redirection->setWorking(false);
        });
        const std::string written = log.stop();
        worker.run([&] {
            EXPECT_FALSE(vnc->isAlive());
            EXPECT_FALSE(vnc->isRunning());
            EXPECT_TRUE(isEmpty(vnc->localUrl()));
            EXPECT_TRUE(isEmpty(vnc->serverUrl()));
            EXPECT_EQ(hx::NoError, vnc->lastError());
        });
        EXPECT_EQ(0, rig.announced() - before);
        EXPECT_TRUE(portFreesUp(port)) << "the program still listens";
        EXPECT_EQ(deaf, written.find("did not end within 5000 ms") != std::string::npos) << written;
        shutDown();
        ::unlink(program().c_str());
        ::unlink((app / "Helpers/deaf").c_str());
    }
}

// Stands in for an x11vnc caught in its own SIGTERM handler, as one was after its display went:
// it takes the password file as x11vnc does ("rm:"), listens on its port, ignores SIGTERM and
// says its id in "server.pid" of the folder.
std::string deafX11vnc(const std::string& folder)
{
    return "#!/usr/bin/python3\nfolder = '" + folder + R"('
import os, signal, socket, sys
args = sys.argv[1:]
port = int(args[args.index('-rfbport') + 1])
password = args[args.index('-passwdfile') + 1][len('rm:'):]
open(password).read()
os.remove(password)
signal.signal(signal.SIGTERM, signal.SIG_IGN)
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(('127.0.0.1', port))
listener.listen()
with open(folder + '/server.tmp', 'w') as f: f.write(str(os.getpid()) + '\n')
os.rename(folder + '/server.tmp', folder + '/server.pid')
while True: signal.pause()
)";
}

// The real VNC server program in a mount namespace of its own, where the stand-in beside it is
// /usr/bin/x11vnc; each step execs, so watchrun's child is the program itself.
std::string programOverStandIn(const std::string& standIn)
{
    return "#!/bin/sh\nexec unshare -m --propagation private sh -c "
           "'mount --bind \"$0\" /usr/bin/x11vnc && exec \"$@\"' '" +
           standIn + "' '" + MELKO_QUVVNCSERVER_PATH + "' \"$@\"\n";
}

// Waits up to 10 s for the child's end; whether it ended.
bool reapedWithinTenSeconds(pid_t child)
{
    for (int tries = 0; tries < 1000; ++tries) {
        if (::waitpid(child, nullptr, WNOHANG) == child)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The real program run by watchrun with a link to its "owner", this test, as the client starts
// it, with the password on its input; the input stays open until the end of the object.
class LinkedProgram {
public:
    LinkedProgram(const std::string& watchrun, const std::string& program, int port)
    {
        int link[2], input[2];
        if (::pipe2(link, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, link[0], 3);
        std::vector<std::string> argv{watchrun, program, "-listen", "127.0.0.1", "-rfbport", std::to_string(port)};
        if (::posix_spawn(&mWatchrun, argv[0].c_str(), &actions, nullptr, test_support::pointers(argv).data(),
                          environ) != 0)
            mWatchrun = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(link[0]);
        ::close(input[0]);
        mLink = link[1];
        mInput = input[1];
        const std::string password = "secretpw\n";
        if (::write(mInput, password.data(), password.size()) != static_cast<ssize_t>(password.size()))
            mWatchrun = -1;
    }
    ~LinkedProgram()
    {
        closeLink();
        ::close(mInput);
        if (mWatchrun > 0 && !reapedWithinTenSeconds(mWatchrun)) {
            ::kill(mWatchrun, SIGKILL);
            ::waitpid(mWatchrun, nullptr, 0);
        }
    }
    LinkedProgram(const LinkedProgram&) = delete;
    LinkedProgram& operator=(const LinkedProgram&) = delete;

    bool started() const { return mWatchrun > 0; }
    // What the owner's end, killed or crashed, does to the link.
    void closeLink()
    {
        if (mLink >= 0)
            ::close(mLink);
        mLink = -1;
    }
    bool ended()
    {
        const bool reaped = mWatchrun > 0 && reapedWithinTenSeconds(mWatchrun);
        if (reaped)
            mWatchrun = -1;
        return reaped;
    }

private:
    pid_t mWatchrun = -1;
    int mLink = -1;
    int mInput = -1;
};

// A server that ignored SIGTERM outlived its program for good, still listening with the
// session's password, because the program's own grace for it ran longer than the ones watchrun
// and the client give the program: the program now kills it in time and removes its password
// folder, whether the client was killed or crashed (the owner's link closes) or ends the
// program itself.
TEST_F(VncServerServiceTest, AServerIgnoringTerminationEndsWithItsProgramAndTheClientsEndOfIt)
{
    if (::access("/usr/bin/x11vnc", X_OK) != 0 ||
        test_support::runCommand("unshare -m --propagation private true 2>/dev/null") != 0)
        GTEST_SKIP() << "needs x11vnc and a mount namespace";
    const std::string standIn = app / "x11vnc";
    test_support::writeFile(standIn, deafX11vnc(app.path()));
    ::chmod(standIn.c_str(), 0700);
    installScript(programOverStandIn(standIn));
    hx::io::Path::mApplicationDirectory = app / "bin/";
    const test_support::TempFolder temporary;
    const test_support::EnvGuard variable("TMPDIR");
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    const int port = 6100;

    struct Case {
        const char* name;
        std::function<void(std::function<void()>)> run; // starts the program, awaits the server, ends it
    };
    const std::vector<Case> cases = {
        {"the owner's link closes",
         [&](const std::function<void()>& awaitServer) {
             LinkedProgram program(app / "bin/watchrun", this->program(), port);
             ASSERT_TRUE(program.started());
             awaitServer();
             program.closeLink();
             EXPECT_TRUE(program.ended()) << "watchrun still runs";
         }},
        {"the client ends it",
         [&](const std::function<void()>& awaitServer) {
             service::app_sharing::VncProcess program;
             program.setListeningAddress("127.0.0.1", port);
             program.generateServerPassword();
             ASSERT_EQ(hx::NoError, program.run());
             ASSERT_EQ(hx::NoError, program.sendPassword());
             awaitServer();
             EXPECT_EQ(hx::NoError, program.kill());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pidFile = app / "server.pid";
        ::unlink(pidFile.c_str());
        pid_t server = -1;
        c.run([&] {
            ASSERT_TRUE(test_support::eventually(worker, [&] { return ::access(pidFile.c_str(), F_OK) == 0; }))
                << "the stand-in never listened";
            server = std::stoi(test_support::readFile(pidFile));
            EXPECT_FALSE(HeldPort(port).held);
            const auto folders = passwordFoldersIn(temporary.path());
            ASSERT_EQ(1u, folders.size());
            // The program holds its folder's "in-use" file, which keeps a later start's tidy away.
            const int inUse = ::open((temporary / folders[0] + "/in-use").c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_TRUE(inUse >= 0 && ::flock(inUse, LOCK_EX | LOCK_NB) != 0) << "the serving program's folder is not held";
            if (inUse >= 0)
                ::close(inUse);
        });
        ASSERT_GT(server, 0);
        const bool ended = test_support::eventually(worker, [&] { return hasEnded(server); }, 3);
        EXPECT_TRUE(ended) << "the server outlived its program";
        if (!ended) // it must not outlive the test
            ::kill(server, SIGKILL);
        EXPECT_TRUE(portFreesUp(port)) << "the server still listens";
        EXPECT_EQ(std::vector<std::string>{}, passwordFoldersIn(temporary.path()));
    }
}

} // namespace

namespace {

// A starter that keeps no zombies hands SIGCHLD on ignored through exec, which has the kernel
// collect the server before the program can: the program must still end with its server (one
// on a display that cannot be reached ends at once, x11vnc with status 1), and not run on until
// its input ends.
TEST(VncServerProgramTest, EndsWithItsServerAlsoWhenStartedWithChildEndsIgnored)
{
    std::vector<std::string> environment = test_support::environmentWith({{"DISPLAY", ":7391"}});
    const std::vector<char*> variables = test_support::pointers(environment);
    int input[2];
    ASSERT_EQ(0, ::pipe2(input, O_CLOEXEC));
    const pid_t program = ::fork();
    if (program == 0) { // only calls that are safe after a fork of threads
        ::signal(SIGCHLD, SIG_IGN);
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0 && ::dup2(input[0], 0) == 0 && ::dup2(quiet, 1) == 1 && ::dup2(quiet, 2) == 2) {
            const char* const words[] = {MELKO_QUVVNCSERVER_PATH, "-listen", "127.0.0.1", "-rfbport", "6101", nullptr};
            ::execve(words[0], const_cast<char* const*>(words), variables.data());
        }
        ::_exit(127);
    }
    ::close(input[0]);
    const std::string password = "secret\n";
    EXPECT_EQ(::write(input[1], password.data(), password.size()), static_cast<ssize_t>(password.size()));
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t ended = 0;
    while ((ended = ::waitpid(program, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::close(input[1]); // the end of its input stops one that ran on
    if (ended == 0)
        ::waitpid(program, &status, 0);
    EXPECT_EQ(ended, program) << "the program ran on after its server had ended";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST(VncServerProgramTest, RefusesACommandLineOrInputItCannotFollow)
{
    struct Row {
        const char* arguments;
        const char* input;
        int status;
    };
    const Row rows[] = {
        {"--help", "", 0},
        {"-listen 127.0.0.1 -rfbport 6000 -passwd secret", "secret\n", 64},
        {"-listen 127.0.0.1 -interactive", "secret\n", 64},
        {"-listen 127.0.0.1 -rfbport 65536", "secret\n", 64},
        {"-listen 127.0.0.1 -rfbport 6000 -unknown", "secret\n", 64},
        {"-listen 127.0.0.1 -rfbport 6000", "", 64},
        {"-listen 127.0.0.1 -rfbport 6000", "\n", 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        EXPECT_EQ(row.status, test_support::runCommand(std::string("printf '") + row.input + "' | " + MELKO_QUVVNCSERVER_PATH +
                                         " " + row.arguments + " > /dev/null 2>&1"));
    }
}

// A program killed while it served left its password folder in the temporary folder for good,
// with TigerVNC's password file in it, one more with every kill: the next start removes such a
// folder, and leaves one whose program still runs, one that another start has just made, one of an
// older program (which takes no lock and may still serve from it), a link in the folder's name, a
// folder whose name only resembles the program's and, for root, another user's folder; a pipe at a
// left folder's "in-use" name holds no start.
TEST(VncServerProgramTest, APasswordFolderLeftByAKilledProgramGoesWithTheNextStart)
{
    enum class InUse { None, File, Pipe };
    const test_support::TempFolder temporary;
    const test_support::TempFolder elsewhere;
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        InUse inUse;
        bool held;
        bool fresh;
        bool otherUser;
        bool stays;
    } rows[] = {
        {"quvvncserver-K1lled", InUse::File, false, false, false, false},
        {"quvvncserver-Piped1", InUse::Pipe, false, false, false, false},
        {"quvvncserver-Runnin", InUse::File, true, false, false, true},
        {"quvvncserver-JustMd", InUse::File, false, true, false, true},
        {"quvvncserver-OldPrg", InUse::None, false, false, false, true},
        {"quvvncserver-Others", InUse::File, false, false, true, true},
        {"quvvncserver-Longer7", InUse::File, false, false, false, true},
        {"quvvncserverXK1lled", InUse::File, false, false, false, true},
    };
    std::vector<int> locks;
    const auto old = ::time(nullptr) - 120;
    const auto makeFolder = [&](const std::string& folder, InUse inUse, time_t made) {
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
        test_support::writeFile(folder + "/passwd", "obfuscd\n");
        if (inUse == InUse::File)
            test_support::writeFile(folder + "/in-use", "");
        if (inUse == InUse::Pipe) {
            ASSERT_EQ(0, ::mkfifo((folder + "/in-use").c_str(), 0600));
        }
        const timespec times[2] = {{made, 0}, {made, 0}};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, folder.c_str(), times, 0));
    };
    for (const auto& row : rows) {
        if (row.otherUser && !root)
            continue;
        const std::string folder = temporary / row.name;
        makeFolder(folder, row.inUse, row.fresh ? ::time(nullptr) : old);
        if (row.held) {
            locks.push_back(::open((folder + "/in-use").c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(0, ::flock(locks.back(), LOCK_EX));
        }
        if (row.otherUser) {
            ASSERT_EQ(0, ::chown(folder.c_str(), 65534, 65534));
        }
    }
    // A link named like a left folder leads to a folder of the user's that must keep its files.
    const std::string target = elsewhere / "kept";
    makeFolder(target, InUse::File, old);
    ASSERT_EQ(0, ::symlink(target.c_str(), (temporary / "quvvncserver-Linked").c_str()));
    // x11vnc ends at once, on a display that cannot be reached (status 1) or by the end of input (143);
    // a start held by a pipe is killed by the time-out (137).
    const int status = test_support::runCommand("printf 'secret\\n' | TMPDIR='" + temporary.path() +
                                                "' DISPLAY=:7391 timeout -s KILL 20 " + MELKO_QUVVNCSERVER_PATH +
                                                " -listen 127.0.0.1 -rfbport 6102 > /dev/null 2>&1");
    EXPECT_TRUE(status == 1 || status == 143) << status;
    for (const auto& row : rows)
        if (!row.otherUser || root) {
            EXPECT_EQ(row.stays, test_support::existsNoFollow(temporary / row.name)) << row.name;
        }
    EXPECT_TRUE(test_support::existsNoFollow(temporary / "quvvncserver-Linked"));
    EXPECT_TRUE(test_support::existsNoFollow(target + "/passwd")) << "the tidy followed a link";
    for (const int lock : locks)
        ::close(lock);
}

// A segment keeps the process id of its maker after the maker has ended, as one of "ipcmk",
// which another program uses: a server that gets that id later made none of it. In a process
// and IPC namespace of their own the ids are set: the segment's maker takes id 100, the
// program 99 and so its server, a stand-in that says its id and sleeps, 100 again. The script
// answers 0 when the segment outlived the server's end, 1 when it went, 2 when the ids fell
// otherwise.
TEST(VncServerProgramTest, ASegmentOfAnEarlierProcessWithTheServersIdOutlivesTheServer)
{
    const std::string namespaces = "unshare --pid --fork --mount --ipc --mount-proc --propagation private ";
    if (::geteuid() != 0 || ::access("/usr/bin/x11vnc", X_OK) != 0 || ::access("/usr/bin/ipcmk", X_OK) != 0 ||
        test_support::runCommand(namespaces + "true 2>/dev/null") != 0)
        GTEST_SKIP() << "needs root, x11vnc, ipcmk and process, mount and IPC namespaces";
    const test_support::TempFolder folder;
    const std::string standIn = folder / "x11vnc";
    test_support::writeFile(standIn, "#!/bin/sh\necho $$ > \"$MELKO_TEST_FOLDER/ready\"\nexec sleep 30\n");
    ::chmod(standIn.c_str(), 0700);
    const std::string script = folder / "run.sh";
    test_support::writeFile(script, std::string(R"(#!/bin/sh
export MELKO_TEST_FOLDER="$1"
mount --bind "$1/x11vnc" /usr/bin/x11vnc || exit 3
mkfifo "$1/in" "$1/ready" || exit 3
echo 99 > /proc/sys/kernel/ns_last_pid || exit 3
ipcmk -M 4096 > "$1/made" || exit 3
segment=$(sed -n 's/.*: *//p' "$1/made")
echo 98 > /proc/sys/kernel/ns_last_pid
TMPDIR="$1" ")") + MELKO_QUVVNCSERVER_PATH + R"(" -listen 127.0.0.1 -rfbport 6103 < "$1/in" > /dev/null 2>&1 &
exec 3> "$1/in"
echo secret >&3
read server < "$1/ready"
echo stop >&3
exec 3>&-
wait $!
[ "$server" = 100 ] || exit 2
awk -v id="$segment" 'NR > 1 && $2 == id { found = 1 } END { exit !found }' /proc/sysvipc/shm || exit 1
exit 0
)");
    const int status =
        test_support::runCommand("timeout -s KILL 20 " + namespaces + "sh '" + script + "' '" + folder.path() + "'");
    EXPECT_EQ(0, status) << "1: the segment went with the server; 2: the ids fell otherwise; 3: no setup";
}

} // namespace

// An unattended computer shares its screen session after session in one run: each session's
// server goes with its shared memory and password folder, and the service keeps no descriptor
// or thread of it.
TEST_F(ServiceOnDisplayTest, SessionAfterSessionLeavesNoServerSegmentFolderOrDescriptorBehind)
{
    installWrapper(false);
    const test_support::TempFolder temporary;
    const test_support::EnvGuard variable("TMPDIR");
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    // Descriptors and threads besides the pool's.
    const std::function<std::pair<long, long>()> held = [] {
        const auto entriesOf = [](const char* folder) {
            const std::filesystem::directory_iterator entries(folder);
            return static_cast<long>(std::distance(entries, std::filesystem::directory_iterator()));
        };
        return std::make_pair(entriesOf("/proc/self/fd"),
                              entriesOf("/proc/self/task") - static_cast<long>(test_support::poolWorkers()));
    };
    const std::function<void()> pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    std::pair<long, long> before;
    for (int session = 0; session < 8; ++session) {
        SCOPED_TRACE(session);
        start();
        ASSERT_TRUE(listening());
        const std::vector<pid_t> servers = ownProcessesWith("x11vnc");
        ASSERT_EQ(1u, servers.size());
        {
            ViewerAtTheSecurityChoice viewer;
            ASSERT_TRUE(test_support::eventually(worker, [&] { return viewer.reach(port()); }));
            ASSERT_FALSE(sharedMemoryMadeBy(servers[0]).empty()) << "no shared memory to look for";
        }
        EXPECT_EQ(1u, passwordFoldersIn(temporary.path()).size());
        shutDown();
        ASSERT_TRUE(test_support::eventually(worker, [&] { return hasEnded(servers[0]); }));
        test_support::eventually(worker, [&] { return sharedMemoryMadeBy(servers[0]).empty(); });
        EXPECT_EQ(std::vector<std::string>{}, sharedMemoryMadeBy(servers[0]));
        EXPECT_EQ(std::vector<std::string>{}, passwordFoldersIn(temporary.path()));
        // The first sessions make what the process keeps for good.
        if (session == 1)
            before = test_support::settled(held, pause);
    }
    // Once the last session's threads have ended.
    const std::pair<long, long> after = test_support::firstFitting<std::pair<long, long>>(
        held, [&](const std::pair<long, long>& now) { return now.first <= before.first && now.second <= before.second; },
        pause);
    EXPECT_LE(after.first, before.first) << "descriptors";
    EXPECT_LE(after.second, before.second) << "threads";
}
