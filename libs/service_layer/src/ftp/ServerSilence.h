#pragma once
// Whether a server has gone silent for good while the client waits on it within one of its own
// calls on the session (a request and its wait for the answer). The count starts with each such
// call and again with each byte the server sends, at the call's first wait (a receive or send that
// cannot go on) since then, in the time that really passed: a wait of libssh2 reads no clock
// until it ends, and the process clock would take that gap for a step and absorb it. The time
// between the client's calls is never counted: libssh2 looks for more bytes, without waiting,
// after each answer and before the next request, and a client may pause as long as it likes
// between two requests (a slow local disk that syncs a received file). A server that has requests
// to answer sends within the limit, or the session's own time limit ends the call that waits;
// past it, every further call would wait its own time for a server that no longer answers, and
// a read of a file whose SFTP server program ended (killed) spins on the socket for good.

#include <cstdint>
#include <optional>

namespace service::ftp {

class ServerSilence {
public:
    explicit ServerSilence(int64_t limitMs) : mLimitMs(limitMs) {}

    // One of the client's calls begins or ends; a call made inside another one belongs to that
    // one. The count starts again with each call, but goes on from the one before when the
    // session's own time limit ended it: the calls that close the connection after that failure
    // must not wait their own time again for a server that stays silent.
    void callBegins();
    void callEnds(bool timedOut);
    bool inCall() const { return mDepth > 0; }

    // Bytes came from the server.
    void heard() { mWaitingSince.reset(); }
    // A receive or send has to wait; true once the server has been silent for the limit within
    // a call of the client.
    bool waitedOutTheLimit();

private:
    int64_t mLimitMs;
    int mDepth = 0;
    bool mLastCallTimedOut = false;
    std::optional<int64_t> mWaitingSince;
};

} // namespace service::ftp
