// The direct relay check and the time-limited name look-up of the route detection.

#include "transport/detection/DetectInternetSettings.h"

#include "delegate/QueuedCalls.h"
#include "threading/Posting.h"
#include "time/Clock.h"
#include "log/PrintableText.h"
#include "transport/detection/private/DetectionLog.h"

#include <ace/Handle_Set.h>
#include <ace/Time_Value.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sl {

const char* const DetectInternetSettings::cRelayRequest = "DETECT RELAY\r\n\r\n";

namespace {

// Closes the socket on every path out of the check.
class SocketCloser {
public:
    explicit SocketCloser(int socket) : mSocket(socket) {}
    ~SocketCloser() { ::close(mSocket); }
    SocketCloser(const SocketCloser&) = delete;
    SocketCloser& operator=(const SocketCloser&) = delete;

private:
    int mSocket;
};

bool isWouldBlock(int error)
{
    return error == EWOULDBLOCK || error == EAGAIN || error == EINPROGRESS;
}

} // namespace

bool DetectInternetSettings::resolveDNSName(const std::string& host, std::string& address)
{
    in_addr numeric{};
    if (inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
        address = host;
        return true;
    }
    DETECTION_LOG() << "try to resolve server address ....";
    SmartPtr<myIPstruct> record(new myIPstruct);
    SmartPtr<DetectInternetSettings> self(this); // pinned until the pool call has run
    hx::threading::post2pool(hx::delegate::makeFunctorBox(
        [self, host, record]() { self->hostNameResolver(host, record); }));
    const uint64_t start = hx::time::time_ms();
    while (!record->mDone.load(std::memory_order_acquire) && !mCancelled &&
           hx::time::time_ms() - start <= cResolveWaitMs)
        hx::threading::Sleep(50);
    if (record->mDone.load(std::memory_order_acquire) && record->mResolved) {
        address = record->mIP;
        return true;
    }
    return false;
}

void DetectInternetSettings::hostNameResolver(std::string host, SmartPtr<myIPstruct> record)
{
    if (mSocket->resolveDNSName(host, record->mIP)) {
        record->mResolved = true;
        DETECTION_LOG() << "IP adress resolution successful: " << record->mIP;
    }
    record->mDone.store(true, std::memory_order_release);
}

bool DetectInternetSettings::checkForDirectConnection(const Route& route, std::string& address)
{
    const Url& url = route.mUrl;
    DETECTION_LOG() << "check for direct connection to " << url.getServer() << " : " << url.getPort();
    if (!resolveDNSName(url.getServer(), address))
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        DETECTION_LOG() << "create socket failed: " << errno;
        return false;
    }
    SocketCloser closer(fd);
    int nonBlocking = 1;
    const int ioctlResult = ::ioctl(fd, FIONBIO, &nonBlocking);
    if (ioctlResult != 0)
        DETECTION_LOG() << "error putting socket to nonblocking mode";
    DETECTION_LOG() << "output if ioctl " << ioctlResult;

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(url.getPortAsInt()));
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
        DETECTION_LOG() << "no IPv4 address for the relay: " << address;
        return false;
    }
    if (mSocket->connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0 && !isWouldBlock(errno)) {
        const int error = errno;
        hx::FullLog(hx::LogProfile).site(detection_log::cSourcePath, __LINE__)
            << "[DetectionLog] no direct connection - error " << error << "(" << std::strerror(error) << ")\n";
        return false;
    }
    ACE_Handle_Set writable;
    const int ready = waitForSocket(fd, nullptr, &writable, cRelayConnectWaitMs);
    if (ready < 1) {
        DETECTION_LOG() << "socket not writable , probably timeout - select returned : " << ready;
        return false;
    }
    DETECTION_LOG() << "writefd is set - select returned : " << ready;
    mSocket->send(fd, cRelayRequest, std::strlen(cRelayRequest), 0);
    DETECTION_LOG() << "request was sent : " << hx::printableText(cRelayRequest);
    return readRelayAnswer(fd);
}

// The waits are measured on the process clock, in slices of real time: a select of the full
// time would not see the clock move, nor a cancel.
int DetectInternetSettings::waitForSocket(int fd, ACE_Handle_Set* readable, ACE_Handle_Set* writable,
                                          uint64_t limitMs)
{
    ACE_Handle_Set& watched = readable ? *readable : *writable;
    const uint64_t start = hx::time::time_ms();
    for (;;) {
        watched.reset(); // select leaves only the ready descriptors set
        watched.set_bit(fd);
        const uint64_t waited = std::min(hx::time::time_ms() - start, limitMs);
        const uint64_t sliceMs = std::min(limitMs - waited, cSocketWaitSliceMs);
        const ACE_Time_Value slice(0, static_cast<suseconds_t>(sliceMs * 1000));
        const int ready = mSocket->select(fd + 1, readable, writable, nullptr, &slice);
        if (ready != 0 || mCancelled || hx::time::time_ms() - start >= limitMs)
            return ready;
    }
}

// True when the answer holds both words. Five rounds without data end the wait; a
// peer that keeps talking without the words is cut after cMaxRelayMs or cMaxRelayAnswer bytes.
bool DetectInternetSettings::readRelayAnswer(int fd)
{
    std::string received;
    int emptyRounds = 0;
    const uint64_t start = hx::time::time_ms();
    for (;;) {
        if (mCancelled)
            return false;
        bool done = false;
        char buffer[1000];
        std::memset(buffer, 0, sizeof(buffer));
        ACE_Handle_Set readable;
        const int ready = waitForSocket(fd, &readable, nullptr, cRelayRoundWaitMs);
        if (ready < 0) {
            DETECTION_LOG() << "error in select - probably no direct connection";
            return false;
        }
        if (ready > 0 && readable.is_set(fd)) {
            const ssize_t count = mSocket->recv(fd, buffer, sizeof(buffer) - 1, 0);
            const int error = errno;
            DETECTION_LOG() << "recv returned " << count;
            if (count > 0) {
                DETECTION_LOG() << "recv returned " << count << " Bytes.";
                received.append(buffer, strnlen(buffer, static_cast<size_t>(count)));
            } else if (count == 0 || !isWouldBlock(error)) {
                DETECTION_LOG() << "recv returned 0 or last_error is not EWOULDBLOCK";
                done = true;
            }
            if (received.find("OK") != std::string::npos && received.find("12345") != std::string::npos) {
                DETECTION_LOG() << "readfd is set and response contains 'OK' -> direct connection found - buf (" << count
                                << ")" << hx::printableText(received);
                return true;
            }
            DETECTION_LOG() << "readfd is set but response does not contain 'OK' -> no direct connection found - buf ("
                            << count << ")" << hx::printableText(received);
        } else {
            DETECTION_LOG() << "select was 0 or readfd is not set.";
            done = emptyRounds > 3;
            ++emptyRounds;
        }
        if (!done && (received.size() >= cMaxRelayAnswer || hx::time::time_ms() - start > cMaxRelayMs)) {
            DETECTION_LOG() << "relay answer without its words after " << received.size() << " bytes - giving up";
            done = true;
        }
        if (done)
            return false;
    }
}

} // namespace sl
