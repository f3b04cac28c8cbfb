#pragma once
// One retry at a time of a write that the server's key-value store timed out on. Such a store
// may take the write a moment later, and one that keeps timing out is likely overloaded: the
// pause doubles with each further time-out up to a cap and starts anew once the store took a
// whole push: a push of several calls that the store took only in part (a record's write beside
// the registration of its expiring keys, an entry beside its logoff action) does not show that
// the store is well again.
// The call is its owner's thread-bound call; the owner's end stops an armed one.

#include <boost/function.hpp>

#include <memory>

namespace application::service {

class StoreWriteRetry {
public:
    static constexpr int cFirstPauseMs = 2000;
    static constexpr int cLongestPauseMs = 60000;

    // The name is the timer's, for the timer thread's log.
    explicit StoreWriteRetry(const char* name) : mName(name) {}
    ~StoreWriteRetry();
    StoreWriteRetry(const StoreWriteRetry&) = delete;
    StoreWriteRetry& operator=(const StoreWriteRetry&) = delete;

    // Arms the call after the current pause, unless a retry is armed already.
    void arm(const boost::function<void()>& call);
    // The armed call runs: the next time-out arms again.
    void fired() { mTimer = 0; }
    // The calls of one push that the store has not taken yet, shared by their answers.
    using Push = std::shared_ptr<int>;
    static Push push(int calls) { return std::make_shared<int>(calls); }
    // The store took one call of the push; once it took them all, the next time-out waits the
    // first pause again.
    void taken(const Push& push)
    {
        if (--*push == 0)
            mPauseMs = cFirstPauseMs;
    }

private:
    const char* mName;
    long mTimer = 0;
    int mPauseMs = cFirstPauseMs;
};

} // namespace application::service
