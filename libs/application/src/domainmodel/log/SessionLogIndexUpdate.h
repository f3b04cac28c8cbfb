#pragma once
// One new entry into the session-log index, read and rewritten under the index's lock, without
// holding the thread that asks for it. The processes that log below the same base folder share
// the index and may hold its lock as long as they take (one that stopped while it rewrote it,
// or a base folder on a network share that stopped answering): while another holds it, the
// lock is tried again every 100 ms from a timer of the asking thread, for 5 s; after that, or
// when stopped first, the index stays without the entry and the log says so. The change is
// made on the asking thread, so what it touches needs no lock of its own. For call-queue
// threads.

#include "delegate/CallBack.h"
#include "time/PeriodicTimer.h"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace application::dm {

class SessionLogIndexFile;

class SessionLogIndexUpdate : public hx::delegate::CallBack {
public:
    // The index's text with the new entry, made from its content (empty in a file just
    // created); none leaves the file as it is.
    using Change = boost::function<std::optional<std::string>(const std::string& content)>;

    static constexpr unsigned int cRetryPeriodMs = 100;
    static constexpr uint64_t cLongestWaitMs = 5000;

    SessionLogIndexUpdate();
    // Stops a wait that still goes on.
    ~SessionLogIndexUpdate() override;
    SessionLogIndexUpdate(const SessionLogIndexUpdate&) = delete;
    SessionLogIndexUpdate& operator=(const SessionLogIndexUpdate&) = delete;

    // Opens the index at the path, creating it when it is missing, and makes the change once its
    // lock is taken: at once, or on a later turn of this thread. A file that cannot be opened,
    // read or written is logged and left as it is. Once per object.
    void start(const std::string& path, const Change& change);
    // Ends a wait that still goes on; the change is not made.
    void stop();

private:
    // False while another open file holds the lock.
    bool tryChange();
    void change();
    void onRetry();
    void giveUp();
    void finish();

    std::string mPath;
    std::unique_ptr<SessionLogIndexFile> mIndex;
    Change mChange;
    uint64_t mGiveUpAtMs = 0;
    hx::time::PeriodicTimer mRetry;
};

} // namespace application::dm
