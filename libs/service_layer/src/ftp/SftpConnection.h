#pragma once
// One SFTP connection of the client: a TCP connection to the local end of a port forwarding,
// an SSH session over it that checks the server's host key against the fingerprint the server
// publishes before it logs in with a password, and the SFTP channel. Every blocking call of
// the session gives up after its time limit (30 s), and once the server has sent nothing for
// that long while a call of the client waits on it the connection is given up: the socket is
// shut, so that every later call fails at once rather than wait again (or, in libssh2's read of
// a file whose SFTP server program ended, spin for good). The client's calls on the session go through call(), which
// marks where each begins and ends; opening and closing do so themselves. Closing (or
// destroying) tears down what was opened, in reverse order. libssh2's process-wide state is set
// up by the first connection and released after the last one. Used on one thread at a time.

#include "ErrorID.h"
#include "ftp/ServerSilence.h"
#include "transport/Url.h"
#include "transport/Url_w_SSH_Auth.h"

#include <string>
#include <sys/types.h>

typedef struct _LIBSSH2_SESSION LIBSSH2_SESSION;
typedef struct _LIBSSH2_SFTP LIBSSH2_SFTP;

namespace service::ftp {

class SftpConnection {
public:
    static constexpr long cTimeoutMs = 30000;

    // The time limit of the connect, of each blocking call and of the server's silence; only
    // tests ask for another than the default.
    explicit SftpConnection(long timeoutMs = cTimeoutMs);
    ~SftpConnection();
    SftpConnection(const SftpConnection&) = delete;
    SftpConnection& operator=(const SftpConnection&) = delete;

    // Connects to the local address, logs in at the server and starts SFTP. sl_ConnectionRefused
    // (no connection or no SSH handshake), sl_ServerCertificateCorrupted (another host key than
    // the published one), sl_UnsupportedProtocol (no password login offered; none is tried),
    // sl_SessionNotAuthenticated (password refused), hx_NotInitialized (no session or no SFTP).
    hx::ErrorID open(const sl::Url& local, const sl::Url_w_SSH_Auth& server);
    void close();

    LIBSSH2_SFTP* sftp() const { return mSftp; }

    // Runs one of the client's libssh2 calls on this connection and gives its result: the
    // server's silence is counted from its start, and never between two calls.
    template <typename Call>
    auto call(Call&& libssh2Call)
    {
        const CallMark mark(*this);
        return libssh2Call();
    }

    // "xx:xx:…" of the published fingerprint ("ssh-rsa BITS xx:xx:…" or its last word alone),
    // lower case; empty when the text holds none.
    static std::string publishedMd5(const std::string& fingerPrint);

private:
    // Marks one of the client's calls on the session for as long as it lives.
    class CallMark {
    public:
        explicit CallMark(SftpConnection& connection);
        ~CallMark();
        CallMark(const CallMark&) = delete;
        CallMark& operator=(const CallMark&) = delete;

    private:
        SftpConnection& mConnection;
    };

    hx::ErrorID connectSocket(const sl::Url& local);
    hx::ErrorID initAndAuthSSH_Session(const sl::Url_w_SSH_Auth& server);
    hx::ErrorID initSFTP_Session();
    bool hostKeyIsPublished(const std::string& fingerPrint) const;
    // libssh2's receives and sends on the socket, each result passed on as libssh2 takes it
    // (-errno for a failure).
    static ssize_t receiveWatched(int socket, void* buffer, std::size_t length, int flags, void** abstract);
    static ssize_t sendWatched(int socket, const void* buffer, std::size_t length, int flags, void** abstract);
    ssize_t watched(ssize_t result, int error, bool received);

    const long mTimeoutMs;
    bool mLibraryHeld = false;
    int mSocket = -1;
    LIBSSH2_SESSION* mSession = nullptr;
    LIBSSH2_SFTP* mSftp = nullptr;
    ServerSilence mSilence;
};

} // namespace service::ftp
