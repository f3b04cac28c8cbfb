// What a failed accept of a listening TCP socket says about the next one, and how a listener
// tells the accepts that fail for a while.
#pragma once

#include <boost/system/error_code.hpp>
#include <string>

namespace tx {

enum class AcceptFailure {
    None, // the accept took its connection
    // The process or the system is out of descriptors or memory for the moment; the client that
    // could not be taken waits in the backlog meanwhile.
    Shortage,
    // The accept failed for the connection it was to take (Linux passes an error pending on that
    // connection to the accept, as ENETDOWN or EHOSTUNREACH), which is lost, or it was refused
    // (EPERM of a firewall, but also of a filter of this process's calls or a security hook,
    // which refuse every accept for as long as they last).
    ForItsConnection,
    Ending, // any other error: accepting ends
};

AcceptFailure acceptFailureOf(const boost::system::error_code& error);

// A listener's run of accepts that fail without ending its accepting. Each next accept follows
// cRetryWaitMs later: at once it would fail again at once for as long as the shortage or the
// refusal lasts, while a connection lost to its own error costs the next client no more than
// that. The run is logged as it begins (and when its kind of failure changes) and as it ends,
// not at every accept.
class AcceptStreak {
public:
    static constexpr int cRetryWaitMs = 100;

    // The listener as its log lines name it, as "the server".
    explicit AcceptStreak(std::string listener);

    // The line to log after an accept that failed so (a Shortage or ForItsConnection); empty
    // when the run of that failure was logged already.
    std::string failed(AcceptFailure failure, const std::string& reason);
    // The line to log after an accept that took its connection; empty unless it ends a run.
    std::string accepted();

private:
    std::string listener_;
    AcceptFailure logged_ = AcceptFailure::None;
};

} // namespace tx
