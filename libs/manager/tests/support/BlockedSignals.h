#pragma once
// Blocks signals on the calling thread while it lives, as a starter's mask that the programs it
// starts inherit; the thread's mask before comes back at its end. The signals go by number, as
// Qt's headers take the word "signals".

#include <csignal>
#include <vector>

namespace test_support {

class BlockedSignals {
public:
    explicit BlockedSignals(const std::vector<int>& numbers)
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int number : numbers)
            sigaddset(&blocked, number);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &mBefore);
    }
    ~BlockedSignals() { ::pthread_sigmask(SIG_SETMASK, &mBefore, nullptr); }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

private:
    sigset_t mBefore{};
};

} // namespace test_support
