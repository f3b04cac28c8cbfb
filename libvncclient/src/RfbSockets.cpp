// The connection: IPv4 and local stream sockets, exact reads through the read buffer and
// exact writes.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "RfbWire.h"

namespace vncclient {

namespace {

// Waits until the socket can be read (or written) or the interrupt descriptor becomes readable:
// 1 when the socket is ready, 0 after the time-out (negative: none), -1 on an error or an
// interrupt. poll rather than select, which cannot watch descriptors from 1024 up.
int socketsWaitFor(int sock, bool forWriting, long usecs, int interruptFd) {
  struct pollfd fds[2] = {{sock, short(forWriting ? POLLOUT : POLLIN), 0}, {interruptFd, POLLIN, 0}};
  // Rounded up to milliseconds: 1 microsecond becomes 1 ms, where plain division would give 0 and
  // not wait.
  int timeoutMs = usecs < 0 ? -1 : int((usecs + 999) / 1000);
  int n = poll(fds, interruptFd >= 0 ? 2 : 1, timeoutMs);
  if (n <= 0) return n;
  // The interrupt wins even if the socket is ready too. ECANCELED sets it apart from EINTR, after
  // which the read and write loops try again.
  if (interruptFd >= 0 && fds[1].revents) {
    errno = ECANCELED;
    return -1;
  }
  return 1;
}

// Returns a connected socket that stays non-blocking, or -1 with the socket closed. host is in
// network byte order, port in host order.
int socketsConnectWithin(uint32_t host, int port, unsigned int usecs, int interruptFd) {
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = host;
  // Non-blocking connect so that an unanswered address fails after the time-out.
  if (!SetNonBlocking(sock)) {
    close(sock);
    return -1;
  }
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    int error = 0;
    socklen_t length = sizeof error;
    // Writable means that the attempt has ended, not that it succeeded: a refused connection wakes
    // poll too, and SO_ERROR tells the two apart. A time-out gives 0 and fails as well.
    if (errno != EINPROGRESS || socketsWaitFor(sock, true, long(usecs), interruptFd) <= 0 ||
        getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) < 0 || error != 0) {
      close(sock);
      return -1;
    }
  }
  // Small messages, such as input events, go out at once instead of waiting to be merged.
  int one = 1;
  if (setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0) {
    close(sock);
    return -1;
  }
  return sock;
}

}  // namespace

int rfbConnectClientWithin(rfbClient* client, uint32_t host, int port) {
  return socketsConnectWithin(host, port, client->connectTimeout, client->interruptFd);
}

namespace {

// Reads at least `least` bytes into `out` (room for `room`); answers the count or -1. A handshake
// read gives up after the record's time-out, so a silent server cannot hold the caller.
int socketsReadAtLeast(rfbClient* client, char* out, int least, int room) {
  // The time-out and the interrupt act after EAGAIN, so they need a non-blocking socket; a
  // blocking one waits inside read.
  int got = 0;
  unsigned int waited = 0;
  while (got < least) {
    // Asks for the whole room, not just the missing bytes, which lets one system call fetch data
    // ahead.
    ssize_t n = read(client->serverSocket, out + got, size_t(room - got));
    if (n > 0) {
      got += int(n);
      // The time-out measures silence, not the whole read, so progress starts it again.
      waited = 0;
      continue;
    }
    // The server closed the connection before enough bytes came; those already read are given up.
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // Waiting goes in steps of 100000 microseconds, so a limit of 250000 ends after three silent
    // steps, about 300 ms. A limit of 0 means none.
    if (client->handshakeReadTimeout && waited >= client->handshakeReadTimeout) return -1;
    if (socketsWaitFor(client->serverSocket, false, 100000, client->interruptFd) < 0 && errno != EINTR) return -1;
    waited += 100000;
  }
  return got;
}

}  // namespace

int WaitForMessage(rfbClient* client, unsigned int usecs) {
  // Bytes read ahead with the last message are the next one; the socket may stay silent.
  if (client->readBuffered > 0) return 1;
  return socketsWaitFor(client->serverSocket, false, long(usecs), client->interruptFd);
}

// Delivers exactly n bytes or fails. With 10 bytes buffered, n = 4 leaves 6; n = 30 takes the 10
// and needs 20 more, and if 100 then arrive, 80 stay for the next call. After a failure the
// buffered bytes are gone, so the read cannot be repeated.
rfbBool ReadFromRFBServer(rfbClient* client, char* out, unsigned int n) {
  if (n <= unsigned(client->readBuffered)) {
    memcpy(out, client->readPosition, n);
    client->readPosition += n;
    client->readBuffered -= int(n);
    return rfbTrue;
  }
  unsigned int buffered = unsigned(client->readBuffered);
  memcpy(out, client->readPosition, buffered);
  out += buffered;
  unsigned int rest = n - buffered;
  client->readPosition = client->readBuffer;
  client->readBuffered = 0;
  // A remainder larger than the read buffer goes straight to the caller's memory, without reading
  // ahead.
  if (rest > unsigned(RFB_READ_BUFFER_SIZE)) {
    return socketsReadAtLeast(client, out, int(rest), int(rest)) == int(rest) ? rfbTrue : rfbFalse;
  }
  int got = socketsReadAtLeast(client, client->readBuffer, int(rest), RFB_READ_BUFFER_SIZE);
  if (got < 0) return rfbFalse;
  memcpy(out, client->readBuffer, rest);
  client->readPosition = client->readBuffer + rest;
  client->readBuffered = got - int(rest);
  return rfbTrue;
}

namespace {

bool socketsWriteAll(rfbClient* client, const char* buf, int n) {
  int sent = 0;
  while (sent < n) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    ssize_t written = send(client->serverSocket, buf + sent, size_t(n - sent), MSG_NOSIGNAL);
    if (written > 0) {
      sent += int(written);
      continue;
    }
    if (written == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // No time-out here: a server that stops reading holds the caller until the interrupt
    // descriptor fires or the connection breaks.
    if (socketsWaitFor(client->serverSocket, true, -1, client->interruptFd) < 0 && errno != EINTR) return false;
  }
  return true;
}

}  // namespace

// A failure may leave half a message on the wire, and anything sent after it would be misread. The
// flag therefore refuses later writes until rfbClientCleanup clears it.
rfbBool WriteToRFBServer(rfbClient* client, const char* buf, int n) {
  if (client->writeFailed || !socketsWriteAll(client, buf, n)) {
    client->writeFailed = rfbTrue;
    return rfbFalse;
  }
  return rfbTrue;
}

// Without a record there is no interrupt descriptor, so the wait ends by result, time-out or
// error.
int ConnectClientToTcpAddrWithin(uint32_t host, int port, unsigned int usecs) {
  return socketsConnectWithin(host, port, usecs, -1);
}

// Ten seconds, the same as the record's default.
int ConnectClientToTcpAddr(uint32_t host, int port) { return ConnectClientToTcpAddrWithin(host, port, 10000000); }

// IPv6 is not supported; the answer is a failed connection.
int ConnectClientToTcpAddr6(const char*, int) { return -1; }

int ConnectClientToUnixSock(const char* path) {
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  // A path as long as sun_path is refused as well, since strcpy also writes the terminator.
  if (strlen(path) >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, path);
  int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    close(sock);
    return -1;
  }
  // Unlike the TCP sockets above, this one is returned in blocking mode.
  return sock;
}

rfbBool SetNonBlocking(int sock) {
  // The present flags are read first, so that setting O_NONBLOCK does not clear the others.
  int flags = fcntl(sock, F_GETFL);
  return flags >= 0 && fcntl(sock, F_SETFL, flags | O_NONBLOCK) >= 0 ? rfbTrue : rfbFalse;
}

rfbBool SetDSCP(int sock, int dscp) {
  struct sockaddr_storage address;
  socklen_t length = sizeof address;
  // IP_TOS is an IPv4 option, so a socket of another family is refused.
  if (getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) < 0 || address.ss_family != AF_INET) {
    return rfbFalse;
  }
  return setsockopt(sock, IPPROTO_IP, IP_TOS, &dscp, sizeof dscp) == 0 ? rfbTrue : rfbFalse;
}

// The address is stored in network byte order, as socketsConnectWithin expects it. An empty host
// means this machine.
rfbBool StringToIPAddr(const char* host, uint32_t* address) {
  if (host[0] == 0) {
    *address = htonl(INADDR_LOOPBACK);
    return rfbTrue;
  }
  in_addr parsed;
  // Numeric addresses are settled here without asking the resolver.
  if (inet_aton(host, &parsed)) {
    *address = parsed.s_addr;
    return rfbTrue;
  }
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. The first
  // address found is used.
  hints.ai_family = AF_INET;
  struct addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return rfbFalse;
  *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return rfbTrue;
}

rfbBool SameMachine(int sock) {
  struct sockaddr_in local, peer;
  socklen_t localLength = sizeof local, peerLength = sizeof peer;
  if (getsockname(sock, reinterpret_cast<sockaddr*>(&local), &localLength) < 0 ||
      getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &peerLength) < 0 || local.sin_family != AF_INET) {
    return rfbFalse;
  }
  return local.sin_addr.s_addr == peer.sin_addr.s_addr ? rfbTrue : rfbFalse;
}

}  // namespace vncclient
