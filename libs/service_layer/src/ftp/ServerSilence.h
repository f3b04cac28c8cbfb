#pragma once
// Whether a server has gone silent for good while an SSH session waits on it, counted from the
// first wait (a receive or send that cannot go on) since the server last sent a byte, in the time
// that really passed: a wait of libssh2 reads no clock until it ends, and the process clock would
// take that gap for a step and absorb it. A server that has requests of the session to answer
// sends within that time, or the session's own time limit ends the call that waits; past it,
// every further call would wait its own time for a server that no longer answers, and a read of a
// file whose SFTP server program ended (killed) spins on the socket for good.

#include <cstdint>
#include <optional>

namespace service::ftp {

class ServerSilence {
public:
    explicit ServerSilence(int64_t limitMs) : mLimitMs(limitMs) {}

    // Bytes came from the server.
    void heard() { mWaitingSince.reset(); }
    // A receive or send has to wait; true once the server has been silent for the limit.
    bool waitedOutTheLimit();

private:
    int64_t mLimitMs;
    std::optional<int64_t> mWaitingSince;
};

} // namespace service::ftp
