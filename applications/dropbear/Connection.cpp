#include "Connection.h"

#include "io/unix/WriteFailureSignals.h"
#include "log/PrintableText.h"

#include <libssh/callbacks.h>
#include <libssh/server.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dropbear {
namespace {

constexpr const char* kSftpServer = "/usr/lib/openssh/sftp-server";
// A client gets this long to log in and ask for the subsystem.
constexpr long kLoginGraceSeconds = 60;
constexpr long kCloseGraceSeconds = 2;
constexpr int kMaxLoginAttempts = 3;
constexpr int kPollMs = 100;
constexpr int kSocketBuffer = 1 << 20;

long monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec);
}

// Compares without leaking through the time taken where the texts differ or how long the
// expected one is.
bool sameSecret(const std::string& given, const std::string& expected)
{
    unsigned char givenDigest[SHA256_DIGEST_LENGTH];
    unsigned char expectedDigest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(given.data()), given.size(), givenDigest);
    SHA256(reinterpret_cast<const unsigned char*>(expected.data()), expected.size(), expectedDigest);
    return CRYPTO_memcmp(givenDigest, expectedDigest, sizeof givenDigest) == 0;
}

// sftp-server, started with one end of a socket pair as its standard input and output.
class SftpServerChild {
public:
    bool start()
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
        for (int end : ends) {
            setsockopt(end, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
            setsockopt(end, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer);
        }
        mPid = fork();
        if (mPid == 0)
            runServer(ends[1]);
        close(ends[1]);
        if (mPid < 0) {
            close(ends[0]);
            return false;
        }
        mSocket = ends[0];
        return true;
    }

    int socket() const { return mSocket; }

    // The client sent all it will send: sftp-server sees the end of its input.
    void endInput() const { shutdown(mSocket, SHUT_WR); }

    void closeSocket()
    {
        if (mSocket >= 0)
            close(mSocket);
        mSocket = -1;
    }

    int exitStatus()
    {
        int status = 0;
        while (mPid > 0 && waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
        }
        mPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    ~SftpServerChild()
    {
        closeSocket();
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            exitStatus();
        }
    }

private:
    [[noreturn]] static void runServer(int end)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        hx::io::restoreWriteFailureSignals();
        dup2(end, STDIN_FILENO);
        dup2(end, STDOUT_FILENO);
        close_range(3, ~0U, 0); // neither the listener nor other connections reach it
        // Relative paths start in the user's home, as with any SSH server.
        if (const passwd* user = getpwuid(geteuid()))
            if (chdir(user->pw_dir) != 0)
                std::perror("dropbear: home folder");
        execl(kSftpServer, kSftpServer, static_cast<char*>(nullptr));
        std::fprintf(stderr, "dropbear: cannot run %s: %s\n", kSftpServer, std::strerror(errno));
        _exit(127);
    }

    pid_t mPid = -1;
    int mSocket = -1;
};

class Connection {
public:
    Connection(ssh_session session, const Login& login) : mSession(session), mLogin(login)
    {
        mServerCallbacks.userdata = this;
        mServerCallbacks.auth_password_function = &Connection::onPassword;
        mServerCallbacks.channel_open_request_session_function = &Connection::onSessionChannel;
        ssh_callbacks_init(&mServerCallbacks);
        mChannelCallbacks.userdata = this;
        mChannelCallbacks.channel_subsystem_request_function = &Connection::onSubsystem;
        mChannelCallbacks.channel_data_function = &Connection::onClientData;
        mChannelCallbacks.channel_eof_function = &Connection::onClientEof;
        mChannelCallbacks.channel_close_function = &Connection::onClientEof;
        ssh_callbacks_init(&mChannelCallbacks);
    }

    ~Connection()
    {
        if (mEvent)
            ssh_event_free(mEvent);
    }

    int serve()
    {
        ssh_set_auth_methods(mSession, SSH_AUTH_METHOD_PASSWORD);
        ssh_set_server_callbacks(mSession, &mServerCallbacks);
        if (ssh_handle_key_exchange(mSession) != SSH_OK) {
            // libssh quotes what the peer sent (its banner, say), and whoever reaches the port
            // chooses it: the terminal that started the client gets it escaped.
            std::fprintf(stderr, "dropbear: key exchange failed: %s\n",
                         hx::printableText(ssh_get_error(mSession)).c_str());
            return 1;
        }
        mEvent = ssh_event_new();
        if (!mEvent || ssh_event_add_session(mEvent, mSession) != SSH_OK)
            return 1;
        if (!awaitSubsystem())
            return 1;
        relay();
        return 0;
    }

private:
    bool awaitSubsystem()
    {
        const long deadline = monotonicSeconds() + kLoginGraceSeconds;
        while (!mSftpStarted) {
            if (mFailedLogins >= kMaxLoginAttempts || monotonicSeconds() > deadline ||
                ssh_event_dopoll(mEvent, kPollMs) == SSH_ERROR || !ssh_is_connected(mSession)) {
                std::fputs("dropbear: no SFTP session was opened\n", stderr);
                return false;
            }
        }
        return true;
    }

    void relay()
    {
        ssh_event_add_fd(mEvent, mSftp.socket(), POLLIN, &Connection::onServerOutput, this);
        while (!mServerEnded && !mClientGone && ssh_is_connected(mSession) &&
               ssh_event_dopoll(mEvent, kPollMs) != SSH_ERROR) {
        }
        ssh_event_remove_fd(mEvent, mSftp.socket());
        // A client that went without closing its channel never sent its end: sftp-server would
        // wait for it for ever, and this process for sftp-server.
        if (!mServerEnded)
            mSftp.closeSocket();
        const int status = mSftp.exitStatus();
        if (!ssh_channel_is_open(mChannel))
            return;
        ssh_channel_request_send_exit_status(mChannel, status);
        ssh_channel_send_eof(mChannel);
        ssh_channel_close(mChannel);
        // The client leaves on its own after the close, so that it sees an orderly end.
        const long deadline = monotonicSeconds() + kCloseGraceSeconds;
        while (ssh_is_connected(mSession) && monotonicSeconds() <= deadline &&
               ssh_event_dopoll(mEvent, kPollMs) != SSH_ERROR) {
        }
    }

    static int onPassword(ssh_session, const char* user, const char* password, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        const bool sameUser = user && self->mLogin.user == user;
        const bool samePassword = sameSecret(password ? password : "", self->mLogin.password);
        if (sameUser && samePassword)
            return SSH_AUTH_SUCCESS;
        ++self->mFailedLogins;
        return SSH_AUTH_DENIED;
    }

    static ssh_channel onSessionChannel(ssh_session session, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        if (self->mChannel)
            return nullptr; // one SFTP session per connection
        self->mChannel = ssh_channel_new(session);
        ssh_set_channel_callbacks(self->mChannel, &self->mChannelCallbacks);
        return self->mChannel;
    }

    static int onSubsystem(ssh_session, ssh_channel, const char* subsystem, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        if (self->mSftpStarted || std::string(subsystem) != "sftp" || !self->mSftp.start())
            return SSH_ERROR;
        self->mSftpStarted = true;
        return SSH_OK;
    }

    static int onClientData(ssh_session, ssh_channel, void* data, uint32_t length, int isStderr, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        if (!self->mSftpStarted || isStderr)
            return int(length);
        const char* bytes = static_cast<const char*>(data);
        uint32_t written = 0;
        while (written < length) {
            const ssize_t now = write(self->mSftp.socket(), bytes + written, length - written);
            if (now < 0 && errno == EINTR)
                continue;
            if (now <= 0)
                break; // sftp-server is gone; its end is seen on its output
            written += uint32_t(now);
        }
        return int(length);
    }

    static void onClientEof(ssh_session, ssh_channel, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        if (self->mSftpStarted)
            self->mSftp.endInput();
    }

    static int onServerOutput(socket_t fd, int, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        char buffer[32 * 1024];
        const ssize_t length = read(fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            return 0;
        if (length <= 0)
            self->mServerEnded = true;
        else if (ssh_channel_write(self->mChannel, buffer, uint32_t(length)) == SSH_ERROR)
            self->mClientGone = true;
        return 0;
    }

    ssh_session mSession;
    const Login& mLogin;
    ssh_event mEvent = nullptr;
    ssh_channel mChannel = nullptr;
    SftpServerChild mSftp;
    bool mSftpStarted = false;
    bool mServerEnded = false; // sftp-server closed its output
    bool mClientGone = false; // the channel took no more of its output
    int mFailedLogins = 0;
    ssh_server_callbacks_struct mServerCallbacks{};
    ssh_channel_callbacks_struct mChannelCallbacks{};
};

} // namespace

int serveConnection(ssh_session session, const Login& login)
{
    return Connection(session, login).serve();
}

} // namespace dropbear
