// quvvncserver -listen ADDRESS -rfbport PORT [-interactive] [--x0vncserver]
// quvvncserver --help
//
// The VNC server program of the client: shares the X display of its environment ($DISPLAY)
// through x11vnc (or, with --x0vncserver, TigerVNC's scraping server X0tigervnc) on
// ADDRESS:PORT. The password is the first line of standard input: on a command line every local
// user could read it, so it reaches the server only through a 0600 file in a private folder. Further lines are commands;
// "stop", or the end of standard input, ends the server (SIGTERM, then SIGKILL after 1.5 s), and
// so does a SIGTERM, SIGINT or SIGHUP of this program. Ends with the server's exit status (128 +
// the signal number when a signal ended it).

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "ChildExit.h"
#include "PortNumber.h"
#include "io/unix/StandardStreams.h"
#include "io/unix/TemporaryFolder.h"
#include "io/unix/WriteFailureSignals.h"
#include "io/unix/WriteAll.h"

namespace {

using helper_common::exitCodeOf;
using helper_common::isPortNumber;
using helper_common::kCannotRun;
using helper_common::kUsageError;
// How long the server may take to end after SIGTERM before it gets SIGKILL: less than the 2 s
// that watchrun and the client give this program after theirs, so that this program lives to
// kill a server that does not end on SIGTERM (its parent-death signal is SIGTERM too) and to
// remove the password folder.
constexpr int kStopGraceMs = 1500;
using helper_common::kEndingSignals;

const char* const kUsage =
    "usage: quvvncserver -listen ADDRESS -rfbport PORT [-interactive] [--x0vncserver]\n"
    "       quvvncserver --help\n"
    "\n"
    "Shares the display of $DISPLAY on ADDRESS:PORT through x11vnc (TigerVNC's x0vncserver with\n"
    "--x0vncserver). The first line of standard input is the VNC password; a later line \"stop\",\n"
    "the end of standard input or SIGTERM ends the server. \"-interactive\" is accepted and has no\n"
    "effect. Ends with the server's exit status.\n";

struct Options {
    std::string address = "127.0.0.1";
    std::string port;
    bool tigerVnc = false;
};

// False (with the reason on standard error) for a command line this program cannot follow.
bool parseOptions(int argc, char** argv, Options& options)
{
    for (int at = 1; at < argc; ++at) {
        const std::string word = argv[at];
        const bool hasValue = at + 1 < argc;
        if (word == "-listen" && hasValue) {
            options.address = argv[++at];
        } else if (word == "-rfbport" && hasValue) {
            options.port = argv[++at];
        } else if (word == "-interactive") {
            // The client asks for it; the servers behind this program have no such mode.
        } else if (word == "--x0vncserver") {
            options.tigerVnc = true;
        } else if (word == "-passwd") {
            std::fputs("quvvncserver: the password is read from standard input, never from the command line\n", stderr);
            return false;
        } else {
            std::fprintf(stderr, "quvvncserver: unknown or incomplete option %s\n", word.c_str());
            return false;
        }
    }
    if (!isPortNumber(options.port)) {
        std::fputs("quvvncserver: -rfbport needs a port from 1 to 65535\n", stderr);
        return false;
    }
    return true;
}

// Standard input, read as lines: the password first, then commands.
class InputLines {
public:
    // The next complete line without its end; false at the end of input (or on an error).
    bool next(std::string& line)
    {
        for (;;) {
            const size_t end = mPending.find('\n');
            if (end != std::string::npos) {
                line = mPending.substr(0, end);
                mPending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            if (mEnded || !fill())
                return false;
        }
    }
    // Reads what is there now; false at the end of input.
    bool fill()
    {
        char block[512];
        ssize_t count;
        do
            count = ::read(STDIN_FILENO, block, sizeof block);
        while (count < 0 && errno == EINTR);
        if (count <= 0) {
            mEnded = true;
            return false;
        }
        mPending.append(block, static_cast<size_t>(count));
        return true;
    }
    bool hasLine() const { return mPending.find('\n') != std::string::npos; }
    bool ended() const { return mEnded; }

private:
    std::string mPending;
    bool mEnded = false;
};

constexpr char kPasswordFolderPrefix[] = "quvvncserver-";
constexpr char kPasswordFileName[] = "passwd";
constexpr char kInUseName[] = "in-use";
// A program locks its "in-use" file a moment after making its folder: a younger folder may not
// be locked yet.
constexpr time_t kLeftFolderAge = 60;

// A program holds the "in-use" file of its password folder locked while it lives, so a folder
// whose file no one holds was left by a program that was killed (its server, whose parent-death
// signal ends it, went with it), and it may still hold the password file (TigerVNC's, or x11vnc's
// when the kill came before x11vnc read it). Such folders
// of this user's, last changed more than a minute ago, go with their files. A folder without that
// file belongs to an older program, which takes no lock and may still be serving from it: TigerVNC
// reads its password file again at every connection, so it stays.
void removeLeftPasswordFolders(const std::string& temporary)
{
    DIR* folder = ::opendir(temporary.c_str());
    if (!folder)
        return;
    const std::string prefix = kPasswordFolderPrefix;
    const time_t before = ::time(nullptr) - kLeftFolderAge;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int left = ::openat(::dirfd(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (left < 0)
            continue;
        struct stat info {};
        if (::fstat(left, &info) == 0 && info.st_uid == ::geteuid() && info.st_mtime < before) {
            const int inUse = ::openat(left, kInUseName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (inUse >= 0 && ::flock(inUse, LOCK_EX | LOCK_NB) == 0) {
                ::unlinkat(left, kPasswordFileName, 0);
                ::unlinkat(left, kInUseName, 0);
                ::unlinkat(::dirfd(folder), name.c_str(), AT_REMOVEDIR);
            }
            if (inUse >= 0)
                ::close(inUse);
        }
        ::close(left);
    }
    ::closedir(folder);
}

// The password file in a private folder of its own, whose "in-use" file this program holds locked
// while it lives; all go at the end.
class PasswordFile {
public:
    ~PasswordFile()
    {
        if (!mPath.empty())
            ::unlink(mPath.c_str());
        if (!mInUse.empty())
            ::unlink(mInUse.c_str());
        if (!mFolder.empty())
            ::rmdir(mFolder.c_str());
        if (mLock >= 0)
            ::close(mLock);
    }
    // Creates the folder (0700) and the empty file (0600); the open file, or -1. The folder lies
    // in TMPDIR only when no other user may rename it away and put his own password file in its
    // place before the server reads it; a stale TMPDIR would keep the screen from being shared.
    int create()
    {
        const std::string temporary = hx::io::temporaryFolder();
        removeLeftPasswordFolders(temporary);
        std::string pattern = temporary + "/" + kPasswordFolderPrefix + "XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return -1;
        mFolder = pattern;
        // A umask that takes the owner's own bits (277) leaves mkdtemp's folder one this program
        // cannot write the password into; no other user may change the temporary folder.
        ::chmod(mFolder.c_str(), 0700);
        // Without the lock (a file system that grants none) the folder is only not tidied after a
        // kill, so the start goes on.
        mInUse = mFolder + "/" + kInUseName;
        mLock = ::open(mInUse.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mLock >= 0)
            ::flock(mLock, LOCK_EX);
        mPath = mFolder + "/" + kPasswordFileName;
        return ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    const std::string& path() const { return mPath; }

private:
    std::string mFolder;
    std::string mPath;
    std::string mInUse;
    int mLock = -1;
};

// Starts words[0], a program of the system's folder by its whole path (a folder early on PATH may
// be one a package or version manager writes into), with the given standard input and output
// and no other descriptor of this program; the child ends with this program. -1 when it could
// not be started.
pid_t spawn(const std::vector<std::string>& words, int input, int output, const sigset_t& childMask)
{
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    // SIGTERM, not SIGKILL: x11vnc removes its shared-memory segments of the screen only when it
    // may end by itself, and a program that died cannot follow up with SIGKILL after a grace.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(kCannotRun);
    if (input >= 0)
        ::dup2(input, STDIN_FILENO);
    if (output >= 0)
        ::dup2(output, STDOUT_FILENO);
    ::close_range(3, ~0U, 0); // only the standard streams are handed on
    hx::io::restoreWriteFailureSignals();
    // An ignored signal stays ignored through exec: a server that ignored SIGTERM until it set its
    // own handler would throw its parent-death signal away while it starts.
    for (int signal : kEndingSignals)
        ::signal(signal, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &childMask, nullptr);
    ::execv(argv[0], argv.data());
    std::fprintf(stderr, "quvvncserver: cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(kCannotRun);
}

// Waits for the child's end; its exit code.
int reap(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return kCannotRun;
    return exitCodeOf(status);
}

// Calls visit(id, maker) for each shared-memory segment of the machine, maker being the id of
// the process that made it.
template <class Visit> void forEachSegment(Visit visit)
{
    std::FILE* table = std::fopen("/proc/sysvipc/shm", "re");
    if (table == nullptr)
        return;
    char line[512];
    bool header = true;
    while (std::fgets(line, sizeof line, table) != nullptr) {
        long key = 0;
        int id = -1;
        unsigned int mode = 0;
        unsigned long size = 0;
        long maker = 0;
        if (!header && std::sscanf(line, "%ld %d %o %lu %ld", &key, &id, &mode, &size, &maker) == 5)
            visit(id, maker);
        header = false;
    }
    std::fclose(table);
}

// The server, and the segments there were before it started: a segment keeps the process id of
// its maker after the maker ended (one made by "ipcmk" for other programs to use), and the
// server may get that id.
struct Server {
    pid_t pid = -1;
    std::vector<int> olderSegments;
};

std::vector<int> existingSegments()
{
    std::vector<int> ids;
    forEachSegment([&ids](int id, long) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A server that died of a signal it could not answer (SIGKILL after the grace, or SIGTERM in the
// moment of its start before it set its handler) leaves the shared-memory segments it held the
// screen in, which no later start knows: they go here, while the server is a zombie whose
// process id no other process can have yet. Only a segment made since its start is the
// server's. A segment the X server still shares goes once it lets go as well.
void removeSegmentsLeftBy(const Server& server)
{
    forEachSegment([&server](int id, long maker) {
        if (maker == server.pid &&
            !std::binary_search(server.olderSegments.begin(), server.olderSegments.end(), id))
            ::shmctl(id, IPC_RMID, nullptr);
    });
}

// Waits (with WNOHANG: looks) for the server's end, then removes what it left and collects it:
// its exit code, or -1 while it runs.
int collectServer(const Server& server, int options)
{
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(server.pid), &ended, WEXITED | WNOWAIT | options) != 0)
        if (errno != EINTR)
            return kCannotRun;
    if (ended.si_pid != server.pid)
        return -1;
    removeSegmentsLeftBy(server);
    return reap(server.pid);
}

// x0vncserver reads only TigerVNC's obfuscated form, which its own tool writes: the password
// goes to it through a pipe, never as an argument.
bool writeTigerVncPassword(int file, const std::string& password, const sigset_t& childMask)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    const pid_t tool = spawn({"/usr/bin/tigervncpasswd", "-f"}, ends[0], file, childMask);
    ::close(ends[0]);
    const bool sent = tool > 0 && hx::io::writeAll(ends[1], password + "\n");
    ::close(ends[1]);
    return tool > 0 && reap(tool) == 0 && sent;
}

std::vector<std::string> serverCommand(const Options& options, const std::string& passwordPath)
{
    const char* display = std::getenv("DISPLAY");
    std::vector<std::string> words;
    if (options.tigerVnc) {
        // Debian's "x0vncserver" is a front that reads its own configuration files and detaches
        // the server from its caller; the server itself stays a child this program can end.
        words = {"/usr/bin/X0tigervnc", "-interface", options.address, "-rfbport", options.port, "-PasswordFile",
                 passwordPath, "-SecurityTypes", "VncAuth", "-AlwaysShared"};
    } else {
        // The client keeps the server for the whole session, for every viewer that comes:
        // x11vnc's default would end it after the first viewer left. "rm:" has x11vnc remove
        // the file as soon as it has read it. "-listen" binds only x11vnc's IPv4 listener: it
        // also listens on every IPv6 address, at the port and at 5900, unless IPv6 is off and
        // its IPv6 port is none. x11vnc's tracking of the pointer's shape through the XFIXES
        // extension dies of a segmentation fault when the root window's pointer changes after a
        // program's window gave the pointer a shape of its own while a viewer watched: without
        // it x11vnc still paints the pointer into the picture, in a shape of its own choice.
        // The viewers send each key's keysym as the supporter's own lock keys made it (a capital
        // with his Caps Lock on, KP_1 with his Num Lock on): the lock keys they send as well
        // must not toggle this display's locks, which would apply them a second time, and a
        // keypad digit goes as the digit, whatever this display's Num Lock.
        words = {"/usr/bin/x11vnc", "-listen", options.address, "-rfbport", options.port, "-noipv6", "-rfbportv6", "-1",
                 "-forever", "-shared", "-passwdfile", "rm:" + passwordPath, "-norc", "-nocmds", "-quiet", "-noxfixes",
                 "-skip_lockkeys"};
    }
    if (display && *display) {
        words.emplace_back("-display");
        words.emplace_back(display);
    }
    return words;
}

long nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Runs until the server has ended: a "stop" line, the end of input or an ending signal sends
// it SIGTERM, and SIGKILL when it outlives the grace time.
int superviseServer(const Server& server, int signals, InputLines& input)
{
    long killAt = -1;
    const auto beginStop = [&] {
        if (killAt < 0) {
            ::kill(server.pid, SIGTERM);
            killAt = nowMs() + kStopGraceMs;
        }
    };
    for (;;) {
        std::string line;
        while (input.hasLine() && input.next(line))
            if (line == "stop")
                beginStop();
        if (input.ended())
            beginStop();
        pollfd watched[2] = {{signals, POLLIN, 0}, {input.ended() ? -1 : STDIN_FILENO, POLLIN, 0}};
        const int timeout = killAt < 0 ? -1 : static_cast<int>(std::max(0L, killAt - nowMs()));
        const int ready = ::poll(watched, 2, timeout);
        if (ready == 0 && killAt >= 0) {
            ::kill(server.pid, SIGKILL);
            return collectServer(server, 0);
        }
        if (watched[1].revents & (POLLIN | POLLHUP | POLLERR))
            input.fill();
        if (watched[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
                continue;
            if (info.ssi_signo != SIGCHLD) {
                beginStop();
                continue;
            }
            if (const int code = collectServer(server, WNOHANG); code >= 0)
                return code;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Its messages go to the standard error, and the server gets the standard streams as they are here.
    hx::io::openClosedStandardStreams();
    // A message to a standard error that cannot take it must not leave the server unsupervised.
    hx::io::ignoreWriteFailureSignals();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    // The signals arrive through a descriptor beside standard input; the server gets the
    // mask this program started with, less SIGTERM: that stops it and is its parent-death
    // signal, which a starter's blocked SIGTERM handed on would hold pending.
    sigset_t handled, childMask;
    ::sigemptyset(&handled);
    for (int signal : kEndingSignals)
        ::sigaddset(&handled, signal);
    ::sigaddset(&handled, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &handled, &childMask);
    ::sigdelset(&childMask, SIGTERM);
    // An inherited SIG_IGN would have the kernel collect the server before this program could.
    ::signal(SIGCHLD, SIG_DFL);
    const int signals = ::signalfd(-1, &handled, SFD_CLOEXEC);

    InputLines input;
    std::string password;
    if (!input.next(password) || password.empty()) {
        std::fputs("quvvncserver: no password on the first line of standard input\n", stderr);
        return kUsageError;
    }
    PasswordFile passwordFile;
    const int file = passwordFile.create();
    const bool stored = file >= 0 && (options.tigerVnc ? writeTigerVncPassword(file, password, childMask)
                                                       : hx::io::writeAll(file, password + "\n"));
    if (file >= 0)
        ::close(file);
    if (!stored || signals < 0) {
        std::fprintf(stderr, "quvvncserver: cannot store the password: %s\n", std::strerror(errno));
        return kCannotRun;
    }
    // x11vnc prints each password it reads when this is set, on the output it shares with the
    // client.
    ::unsetenv("DEBUG_PASSWDFILE");
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    Server server;
    server.olderSegments = existingSegments();
    server.pid = spawn(serverCommand(options, passwordFile.path()), nothing, -1, childMask);
    ::close(nothing);
    if (server.pid < 0) {
        std::fprintf(stderr, "quvvncserver: cannot start the server: %s\n", std::strerror(errno));
        return kCannotRun;
    }
    return superviseServer(server, signals, input);
}
