/*
 * Brings up an SFTP channel over a TCP socket and an SSH session, and takes it down again. open()
 * runs its steps in a fixed order and stops at the first that fails, leaving whatever it had
 * opened in the members for close() to release. The session does its socket input and output
 * through the two static callbacks, which find the connection by the session's abstract pointer
 * and hand each result to watched(). CallMark and watched() share mSilence: the mark bounds a
 * call, and watched() asks it whether the wait has lasted too long.
 */
#include "ftp/SftpConnection.h"

#include "tools/AsciiCase.h"

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace service::ftp {
namespace {

constexpr int cReasonByApplication = 11;
constexpr const char* cDisconnectDescription = "Normal Shutdown, Thank you for playing";

// libssh2_init and libssh2_exit are not thread-safe and act for the whole process: the count
// of open connections decides when.
std::mutex gLibraryMutex;
// Guarded by gLibraryMutex. Two open connections count 0, 1, 2; closing both counts back to 0,
// where the library is released.
int gLibraryUsers = 0;

bool holdLibrary()
{
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    // A failed initialisation leaves the count at 0, so the next connection tries it again.
    if (gLibraryUsers == 0 && libssh2_init(0) != 0)
        return false;
    ++gLibraryUsers;
    return true;
}

void releaseLibrary()
{
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    if (--gLibraryUsers == 0)
        libssh2_exit();
}

// Waits for a non-blocking connect to end; true once connected.
bool connectWithin(int socket, const sockaddr_in& address, long timeoutMs)
{
    // The original flags are kept so that the socket gets its former mode back whether or not the
    // connect succeeded.
    const int flags = ::fcntl(socket, F_GETFL);
    ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (result != 0 && errno == EINPROGRESS) {
        pollfd wanted{socket, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // POLLOUT is also reported for a connect that failed, so a writable socket proves nothing
        // until SO_ERROR reads 0. A poll that times out (0) or fails (-1) counts as not connected.
        result = ::poll(&wanted, 1, int(timeoutMs)) == 1 &&
                         ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0
                     ? 0
                     : -1;
    }
    ::fcntl(socket, F_SETFL, flags);
    return result == 0;
}

std::string hexWithColons(const unsigned char* bytes, std::size_t count)
{
    std::string text;
    // Room for the longest piece, a colon, two digits and the terminating null. The bytes 0a and
    // ff give "0a:ff".
    char digits[4];
    for (std::size_t at = 0; at < count; ++at) {
        std::snprintf(digits, sizeof digits, at ? ":%02x" : "%02x", bytes[at]);
        text += digits;
    }
    return text;
}

} // namespace

SftpConnection::SftpConnection(long timeoutMs) : mTimeoutMs(timeoutMs), mSilence(timeoutMs) {}

// The session's last error is cleared before a call, so that afterwards it tells whether the
// session's own time limit ended that call.
SftpConnection::CallMark::CallMark(SftpConnection& connection) : mConnection(connection)
{
    // Only the outermost mark clears the error: a mark nested in another call must not wipe what
    // that call has recorded.
    if (mConnection.mSession && !mConnection.mSilence.inCall())
        libssh2_session_set_last_error(mConnection.mSession, 0, "");
    mConnection.mSilence.callBegins();
}

SftpConnection::CallMark::~CallMark()
{
    // Read here and not in the constructor, because open() creates the session after its mark was
    // set and close() frees it before its mark ends; null then means no time-out to report.
    LIBSSH2_SESSION* const session = mConnection.mSession;
    mConnection.mSilence.callEnds(session && libssh2_session_last_errno(session) == LIBSSH2_ERROR_TIMEOUT);
}

SftpConnection::~SftpConnection()
{
    close();
}

hx::ErrorID SftpConnection::open(const sl::Url& local, const sl::Url_w_SSH_Auth& server)
{
    const CallMark mark(*this);
    mLibraryHeld = holdLibrary();
    if (!mLibraryHeld)
        return hx::hx_NotInitialized;
    if (const hx::ErrorID error = connectSocket(local))
        return error;
    if (const hx::ErrorID error = initAndAuthSSH_Session(server))
        return error;
    return initSFTP_Session();
}

// Tears down only what was opened.
void SftpConnection::close()
{
    // Each resource is reset to its empty value once released, so a second close(), such as the
    // destructor's after an explicit one, releases nothing twice.
    const CallMark mark(*this);
    if (mSftp)
        libssh2_sftp_shutdown(mSftp);
    mSftp = nullptr;
    if (mSession) {
        // The disconnect message still travels over the socket, so the session has to go before
        // the socket is closed.
        libssh2_session_disconnect_ex(mSession, cReasonByApplication, cDisconnectDescription, "");
        libssh2_session_free(mSession);
    }
    mSession = nullptr;
    if (mSocket >= 0)
        ::close(mSocket);
    mSocket = -1;
    if (mLibraryHeld)
        releaseLibrary();
    mLibraryHeld = false;
}

hx::ErrorID SftpConnection::connectSocket(const sl::Url& local)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    const std::string port = local.getPort();
    char* end = nullptr;
    const long number = std::strtol(port.c_str(), &end, 10);
    // Text after the digits ("22x"), an empty port and numbers outside 1 to 65535 are refused.
    // inet_pton takes dotted IPv4 addresses only, so a host name is refused too and nothing is
    // looked up.
    if (port.empty() || *end || number <= 0 || number > 65535 ||
        ::inet_pton(AF_INET, local.getServer().c_str(), &address.sin_addr) != 1)
        return hx::sl_ConnectionRefused;
    address.sin_port = htons(uint16_t(number));
    // Stored in the member before connecting, so that close() also finds the socket of a failed
    // connect.
    mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mSocket < 0 || !connectWithin(mSocket, address, mTimeoutMs))
        return hx::sl_ConnectionRefused;
    // A transfer has one request in flight: the end of each one, held back until the server
    // acknowledges what went before (Nagle), would wait for the server's delayed acknowledgement.
    const int on = 1;
    ::setsockopt(mSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return hx::NoError;
}

hx::ErrorID SftpConnection::initAndAuthSSH_Session(const sl::Url_w_SSH_Auth& server)
{
    // The session carries this pointer as its abstract for the callbacks, so the object must stay
    // at its address while the session lives.
    mSession = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
    if (!mSession)
        return hx::hx_NotInitialized;
    // Both callbacks are in place before the handshake, so that its traffic is watched as well.
    libssh2_session_callback_set(mSession, LIBSSH2_CALLBACK_RECV, reinterpret_cast<void*>(&receiveWatched));
    libssh2_session_callback_set(mSession, LIBSSH2_CALLBACK_SEND, reinterpret_cast<void*>(&sendWatched));
    libssh2_session_set_blocking(mSession, 1);
    libssh2_session_set_timeout(mSession, mTimeoutMs);
    // Compression is negotiated in the handshake and has to be asked for before it.
    libssh2_session_flag(mSession, LIBSSH2_FLAG_COMPRESS, 1);
    if (libssh2_session_handshake(mSession, mSocket) != 0)
        return hx::sl_ConnectionRefused;
    // The password goes only to the server whose key the customer's side published.
    if (!hostKeyIsPublished(server.getServerHostKey()))
        return hx::sl_ServerCertificateCorrupted;
    const std::string user = server.getLogin();
    // This request sends the user name but no password. A null list ends the login just as a list
    // without "password" does.
    const char* methods = libssh2_userauth_list(mSession, user.data(), unsigned(user.size()));
    if (!methods || !std::strstr(methods, "password"))
        return hx::sl_UnsupportedProtocol;
    const std::string password = server.getPassphrase();
    if (libssh2_userauth_password_ex(mSession, user.data(), unsigned(user.size()), password.data(),
                                     unsigned(password.size()), nullptr) != 0)
        return hx::sl_SessionNotAuthenticated;
    return hx::NoError;
}

hx::ErrorID SftpConnection::initSFTP_Session()
{
    mSftp = libssh2_sftp_init(mSession);
    return mSftp ? hx::NoError : hx::hx_NotInitialized;
}

ssize_t SftpConnection::receiveWatched(int socket, void* buffer, std::size_t length, int flags, void** abstract)
{
    const ssize_t result = ::recv(socket, buffer, length, flags);
    // errno is handed over along with the result; watched() looks at it only when the result is
    // negative.
    return static_cast<SftpConnection*>(*abstract)->watched(result, errno, true);
}

ssize_t SftpConnection::sendWatched(int socket, const void* buffer, std::size_t length, int flags, void** abstract)
{
    const ssize_t result = ::send(socket, buffer, length, flags);
    return static_cast<SftpConnection*>(*abstract)->watched(result, errno, false);
}

ssize_t SftpConnection::watched(ssize_t result, int error, bool received)
{
    if (result >= 0) {
        // Only bytes received count as a sign of life. A successful send says nothing about the
        // server, and a receive of 0 means that it closed its side.
        if (received && result > 0)
            mSilence.heard();
        return result;
    }
    if (error != EAGAIN && error != EWOULDBLOCK)
        return -error;
    // -EAGAIN lets the blocking session wait and try again; once the limit has passed, the socket
    // is shut down and the error becomes final.
    if (!mSilence.waitedOutTheLimit())
        return -EAGAIN;
    ::shutdown(mSocket, SHUT_RDWR);
    return -ETIMEDOUT;
}

bool SftpConnection::hostKeyIsPublished(const std::string& fingerPrint) const
{
    const std::string expected = publishedMd5(fingerPrint);
    const char* hash = libssh2_hostkey_hash(mSession, LIBSSH2_HOSTKEY_HASH_MD5);
    // A published text without a usable MD5 yields an empty string and is refused. The hash is 16
    // raw bytes without a terminator, hence the explicit count.
    return hash && !expected.empty() && hexWithColons(reinterpret_cast<const unsigned char*>(hash), 16) == expected;
}

std::string SftpConnection::publishedMd5(const std::string& fingerPrint)
{
    // Without a blank, find_last_of gives npos, and adding 1 wraps to 0: the whole text is then
    // the last word.
    std::size_t start = fingerPrint.find_last_of(' ') + 1;
    if (fingerPrint.compare(start, 4, "MD5:") == 0)
        start += 4;
    // 16 two-digit hexadecimal numbers with colons between them.
    if (fingerPrint.size() - start != 47)
        return {};
    // Positions 2, 5, 8 and so on up to 44 must be colons, the others hexadecimal digits: 32
    // digits and 15 colons make 47.
    for (std::size_t at = 0; at < 47; ++at) {
        const char c = fingerPrint[start + at];
        if (at % 3 == 2 ? c != ':' : !std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    // Lower case, because hexWithColons() writes lower-case digits and the two texts are compared
    // byte by byte.
    return hx::tools::asciiLower(fingerPrint.substr(start));
}

} // namespace service::ftp
