// dropbear -r KEYFILE -F -p ADDRESS:PORT -E
// dropbear --help
//
// The SFTP server program of the client. Listens on ADDRESS:PORT with the RSA host key of
// KEYFILE (six length-prefixed fields: "ssh-rsa", e, n, d, p, q), lets in only the user who runs
// it, with the password of its environment variable DROPBEAR_PASSWORD, and serves the "sftp"
// subsystem through OpenSSH's sftp-server; nothing else. Always runs in the foreground ("-F") and
// logs to standard error ("-E"); both are accepted for the launcher's command line. Each
// connection runs in a child process; SIGTERM, SIGINT or SIGHUP ends the server and its
// connections.

#include "Connection.h"
#include "HostKeyFile.h"

#include <libssh/server.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>

#include "ChildExit.h"
#include "PortNumber.h"
#include "io/unix/StandardStreams.h"
#include "io/unix/WriteFailureSignals.h"

namespace {

using helper_common::isPortNumber;
using helper_common::kEndingSignals;
using helper_common::kUsageError;
constexpr int kCannotServe = 1;
constexpr const char* kPasswordVariable = "DROPBEAR_PASSWORD";
constexpr int kAcceptRetryWaitMs = 100;
// The SHA-2 signatures first; libssh2 (the client's SFTP library) checks RSA host keys with
// SHA-1 signatures alone, so that form stays offered after them.
constexpr const char* kHostKeyAlgorithms = "rsa-sha2-512,rsa-sha2-256,ssh-rsa";

const char* const kUsage =
    "usage: dropbear -r KEYFILE -F -p ADDRESS:PORT -E\n"
    "       dropbear --help\n"
    "\n"
    "Serves SFTP on ADDRESS:PORT with the RSA host key of KEYFILE to the user who runs it, whose\n"
    "password is the environment variable DROPBEAR_PASSWORD. Runs in the foreground and logs to\n"
    "standard error; SIGTERM ends it.\n";

struct Options {
    std::string keyFile;
    std::string address;
    std::string port;
};

// False (with the reason on standard error) for a command line this program cannot follow.
bool parseOptions(int argc, char** argv, Options& options)
{
    for (int at = 1; at < argc; ++at) {
        const std::string word = argv[at];
        const bool hasValue = at + 1 < argc;
        if (word == "-r" && hasValue) {
            options.keyFile = argv[++at];
        } else if (word == "-p" && hasValue) {
            const std::string endpoint = argv[++at];
            const auto colon = endpoint.rfind(':');
            if (colon == std::string::npos || colon == 0) {
                std::fprintf(stderr, "dropbear: -p wants ADDRESS:PORT, not %s\n", endpoint.c_str());
                return false;
            }
            options.address = endpoint.substr(0, colon);
            options.port = endpoint.substr(colon + 1);
        } else if (word != "-F" && word != "-E") {
            std::fprintf(stderr, "dropbear: unknown or incomplete option %s\n", word.c_str());
            return false;
        }
    }
    if (options.keyFile.empty() || !isPortNumber(options.port)) {
        std::fputs("dropbear: -r KEYFILE and -p ADDRESS:PORT are needed\n", stderr);
        return false;
    }
    return true;
}

// The password leaves the environment at once, so that no program started from here sees it.
bool takePassword(std::string& password)
{
    const char* value = std::getenv(kPasswordVariable);
    password = value ? value : "";
    unsetenv(kPasswordVariable);
    if (password.empty())
        std::fprintf(stderr, "dropbear: %s is not set\n", kPasswordVariable);
    return !password.empty();
}

bool takeUserName(std::string& name)
{
    const passwd* user = getpwuid(geteuid());
    if (!user) {
        std::fputs("dropbear: the user running this program has no name\n", stderr);
        return false;
    }
    name = user->pw_name;
    return true;
}

volatile sig_atomic_t gEndRequested = 0;

void requestEnd(int)
{
    gEndRequested = 1;
}

void reapConnections(int)
{
    const int saved = errno;
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

// The ending signals interrupt the blocking accept (no SA_RESTART); ended connections are
// reaped as they end. A mask inherited through exec (a starter's thread that had them blocked)
// would leave both pending for the whole run, so they are unblocked.
void installSignalHandlers()
{
    sigset_t handled;
    sigemptyset(&handled);
    struct sigaction ending {};
    ending.sa_handler = requestEnd;
    for (int signal : kEndingSignals) {
        sigaction(signal, &ending, nullptr);
        sigaddset(&handled, signal);
    }
    struct sigaction child {};
    child.sa_handler = reapConnections;
    child.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &child, nullptr);
    sigaddset(&handled, SIGCHLD);
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

// An SFTP client waits for the answer to each request before it sends the next: a short answer
// held back until the client acknowledges the previous one (Nagle) stalls every request for the
// client's delayed acknowledgement.
void sendWithoutDelay(int socket)
{
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

[[noreturn]] void runConnection(ssh_bind bind, ssh_session session, const dropbear::Login& login)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    for (int signal : kEndingSignals)
        std::signal(signal, SIG_DFL);
    std::signal(SIGCHLD, SIG_DFL);
    ssh_bind_free(bind);
    // libssh accepts without close-on-exec: sftp-server would hold the connection open after
    // this process ended it.
    fcntl(ssh_get_fd(session), F_SETFD, FD_CLOEXEC);
    sendWithoutDelay(ssh_get_fd(session));
    const int code = dropbear::serveConnection(session, login);
    ssh_disconnect(session);
    ssh_free(session);
    _exit(code);
}

// A failed accept is tried again at once, as it may have failed for the client it was to take
// alone (one that went away, or whose handshake failed). From the second failure in a row on,
// each next accept follows this much later: at once it would fail again at once for as long as
// the process or the system is short of descriptors or memory, or a filter of this program's
// calls or a security hook refuses every accept, while the client that could not be taken
// waits in the backlog. No error ends the serving: the error number after the library's failed
// accept may come from a later step of its own, so it cannot tell a listening socket no longer
// usable (which this program never closes) from a passing failure. The ending signals cut the
// wait short.
void waitAfterFailedAccept(ssh_bind bind, int& failedInARow)
{
    failedInARow = std::min(failedInARow + 1, 3); // the first, the second, and any later
    if (failedInARow == 1)
        return;
    if (failedInARow == 2)
        std::fprintf(stderr, "dropbear: accept failed: %s: it is tried again every %d ms until it can\n",
                     ssh_get_error(bind), kAcceptRetryWaitMs);
    const timespec pause{0, kAcceptRetryWaitMs * 1000L * 1000L};
    nanosleep(&pause, nullptr);
}

int serve(ssh_bind bind, const dropbear::Login& login)
{
    int failedInARow = 0;
    while (!gEndRequested) {
        ssh_session session = ssh_new();
        if (!session)
            return kCannotServe;
        if (ssh_bind_accept(bind, session) == SSH_OK) {
            if (failedInARow >= 2)
                std::fputs("dropbear: accepts again\n", stderr);
            failedInARow = 0;
            const pid_t child = fork();
            if (child == 0)
                runConnection(bind, session, login);
            if (child < 0)
                std::perror("dropbear: cannot serve a connection");
        } else if (const int error = errno; !gEndRequested && error != EINTR) {
            waitAfterFailedAccept(bind, failedInARow);
        }
        // The child has the connection now; this process only lets go of its copy.
        ssh_free(session);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Its messages go to the standard error, which must not be a client's connection.
    hx::io::openClosedStandardStreams();
    // A peer that went away or a full standard error shows as a failed write, not as the end of
    // this program.
    hx::io::ignoreWriteFailureSignals();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    dropbear::Login login;
    if (!takePassword(login.password) || !takeUserName(login.user))
        return kUsageError;
    std::string error;
    ssh_key key = dropbear::readHostKeyFile(options.keyFile, error);
    if (!key) {
        std::fprintf(stderr, "dropbear: %s\n", error.c_str());
        return kCannotServe;
    }
    installSignalHandlers();
    ssh_bind bind = ssh_bind_new();
    if (!bind || ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDADDR, options.address.c_str()) != SSH_OK ||
        ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDPORT_STR, options.port.c_str()) != SSH_OK ||
        ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK ||
        ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HOSTKEY_ALGORITHMS, kHostKeyAlgorithms) != SSH_OK ||
        ssh_bind_listen(bind) != SSH_OK) {
        std::fprintf(stderr, "dropbear: cannot listen on %s:%s: %s\n", options.address.c_str(),
                     options.port.c_str(), bind ? ssh_get_error(bind) : "no memory");
        ssh_bind_free(bind);
        return kCannotServe;
    }
    std::fprintf(stderr, "dropbear: listening on %s:%s\n", options.address.c_str(), options.port.c_str());
    const int code = serve(bind, login);
    ssh_bind_free(bind);
    return code;
}
