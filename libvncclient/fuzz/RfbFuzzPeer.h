// The server side of a fuzz run: a socket pair whose peer end sends the input, then closes its
// sending side and drains whatever the client writes, so the client never blocks on a write.
#pragma once

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "rfb/rfbclient.h"

class RfbFuzzPeer {
 public:
  RfbFuzzPeer(const uint8_t* data, size_t size) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) abort();
    peer_ = std::thread([this, data, size] {
      size_t sent = 0;
      while (sent < size) {
        ssize_t n = send(fds_[1], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
      shutdown(fds_[1], SHUT_WR);
      char sink[4096];
      while (read(fds_[1], sink, sizeof sink) > 0) {
      }
    });
  }
  ~RfbFuzzPeer() {
    peer_.join();
    close(fds_[1]);
  }
  // The client's end; the record closes it.
  int clientSocket() const { return fds_[0]; }

 private:
  int fds_[2];
  std::thread peer_;
};

inline void rfbFuzzQuietLog(const char*, ...) {}

inline void rfbFuzzFree(vncclient::rfbClient* client) {
  vncclient::rfbClientCleanup(client);  // closes the socket: the peer's drain ends
  free(client->frameBuffer);
  free(client->cursorSource);
  free(client->cursorMask);
  free(client);
}
