#pragma once
// TCP sockets on a free port of 127.0.0.1 for tests and benchmarks that need a plain peer
// beside the product's transport.

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace test_support {

// A socket bound to a port the system picks, with `address` filled in (port included); -1 when
// the system refuses.
int bindToLoopback(sockaddr_in& address);
// The same socket, listening with that backlog.
int listenOnLoopback(int backlog, sockaddr_in& address);
// Sends the bytes from a second thread through a plain TCP connection over loopback and
// answers how many arrived: the reference the benchmarks set the product's transfers beside.
uint64_t transferOverLoopback(const std::string& bytes);

struct LoopbackTransfer {
    uint64_t bytes = 0;
    double seconds = 0; // from the acceptance of the connection to its end
};
// The same from a child process, the reference of transfers between two processes.
LoopbackTransfer transferOverLoopbackFromChildProcess(const std::string& bytes);

} // namespace test_support
