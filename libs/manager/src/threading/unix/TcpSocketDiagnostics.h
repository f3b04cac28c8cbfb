#pragma once
// One question to the kernel's socket diagnostics about TCP sockets of a family, for the lookups
// of who listens on a port and who holds a loopback connection's other end.

#include <linux/inet_diag.h>

#include <cstdint>

namespace hx::threading::unix_tools {

// Sends the request (of the family it names; its protocol is set here) with the netlink flags;
// the channel to read the answer from, which the caller closes, or -1 when the kernel takes no
// question.
int askTcpSocketDiagnostics(inet_diag_req_v2 request, uint16_t flags);

} // namespace hx::threading::unix_tools
