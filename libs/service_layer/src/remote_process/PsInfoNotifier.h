#pragma once
// Tells every process of this user that the process records changed, without a connection
// between them: all share one 64-bit change counter in a shared-memory segment named
// "quvenl15_PsInfoNotifier" (its key file in the user's data folder, given by absolute path so
// that no process changes its working folder for it). A writer raises the counter after each
// change; every notifier checks it every 50 ms and tells its observers (notifyChange) when it
// differs from the value seen last. The counter is read and raised with atomic operations on
// the segment, as Qt locks no segment named by its native key. Two raises between two checks make one notification; a
// notifier made while the counter is non-zero stays quiet until it moves. Without the segment
// a counter of this process takes its place, so notifications still work within the process.
// The checks run on the timer thread (the first on the maker's thread); observers on other
// threads connect with their thread. Made only by createNotifier and createObserver.

#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "time/PeriodicTimer.h"

#include <QSharedMemory>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace service {

class PsInfoNotifier : public hx::delegate::Observable, public hx::delegate::CallBack {
public:
    static constexpr const char* cKeyName = "quvenl15_PsInfoNotifier";
    static constexpr unsigned int cCheckPeriodMs = 50;

    ~PsInfoNotifier() override;

    static boost::shared_ptr<PsInfoNotifier> createNotifier();
    static boost::shared_ptr<PsInfoNotifier> createObserver();
    // Another process may make the segment between this one's attach, which found none, and
    // its create: that segment is then attached. `beforeCreate` runs in that moment (a test
    // makes the segment there).
    static boost::shared_ptr<PsInfoNotifier> create(QSharedMemory::AccessMode mode,
                                                    const std::function<void()>& beforeCreate = {});
    // The segment's key file: the name in the user's data folder (made when missing); the bare
    // name when there is none.
    static std::string nativeKey();

    // Raises the counter by one (wrapping); only a notifier made by createNotifier may.
    void notifySessionWide();
    // Takes the current value as seen, without notifying.
    void updateState();
    // The timer's check.
    void verifyState();
    // Whether the shared segment is in use (else the process's own counter).
    bool shared() const { return mMemory->isAttached(); }

private:
    PsInfoNotifier(const boost::shared_ptr<QSharedMemory>& memory, bool writable);
    uint64_t readCounter();

    uint64_t mSeen = 0;
    boost::shared_ptr<QSharedMemory> mMemory;
    // QSharedMemory is not thread-safe: the check timer's thread reads while callers notify.
    std::mutex mMemoryLock;
    bool mWritable;
    std::mutex mSeenLock;
    hx::time::PeriodicTimer mTimer;
};

} // namespace service
