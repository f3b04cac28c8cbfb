// The exit tests' helper itself: what it takes for a fault of the exiting child, and what it
// leaves behind when it cannot start one.
#include "support/DescriptorLimit.h"
#include "support/ExitWhileCalling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

// A sanitizer that meets a signal writes its own line before the report's "ERROR:" line, and
// the exit may end the child right after it: that line alone fails the test.
TEST(ExitWhileCalling, AReportCutOffAfterItsSignalLineIsAFault)
{
    EXPECT_FALSE(test_support::exitsWhileCalling([] {
        static std::atomic<bool> told{false}; // the test process never calls: each child tells once
        constexpr char kLine[] = "==1==AddressSanitizer:DEADLYSIGNAL\n";
        if (!told.exchange(true) && ::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0)
            std::_Exit(3);
    }));
}

// A child that ends without a sanitizer's report but not as the test meant fails it: one whose
// thread never called (it ended the process at its first call), and one whose exit ended with
// another code (an exit handler of its own).
TEST(ExitWhileCalling, AChildThatEndsOtherwiseWithoutAReportIsAFault)
{
    const struct {
        const char* name;
        std::function<void()> call;
    } rows[] = {
        {"the thread ends the child at its first call",
         [] {
             static std::atomic<int> calls{0}; // the test process never calls: each child counts
             if (++calls == 2)
                 std::_Exit(0);
         }},
        {"the exit ends with code 3",
         [] {
             static std::atomic<bool> registered{false};
             if (!registered.exchange(true))
                 std::atexit([] { std::_Exit(3); });
         }},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(test_support::exitsWhileCalling(row.call)) << row.name;
}

// A static with a thread of its own that its destructor waits for, as a library's connection
// manager started by an earlier case: the exit of the test process waits for it.
class ThreadAwaitedAtExit {
public:
    ~ThreadAwaitedAtExit()
    {
        {
            const std::lock_guard<std::mutex> hold(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        mThread.join();
    }

private:
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStop = false;
    // It stays until the test process ends, and takes none of the signals that later cases
    // send to the process.
    std::thread mThread{[this] {
        sigset_t all;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::unique_lock<std::mutex> hold(mMutex);
        mWake.wait(hold, [this] { return mStop; });
    }};
};

// Such a thread of the test process is none of the child's: its exit does not wait for it.
TEST(ExitWhileCalling, AThreadThatTheTestProcessAwaitsAtExitDoesNotHoldTheChild)
{
    static ThreadAwaitedAtExit running;
    EXPECT_TRUE(test_support::exitsWhileCalling([] {}));
}

// One descriptor left takes the child's standard error, and then its pipe cannot be made: the
// test fails without keeping the descriptor.
TEST(ExitWhileCalling, NoPipeForTheChildKeepsNoDescriptor)
{
    const int spare = ::dup(STDERR_FILENO);
    ASSERT_GE(spare, 0);
    test_support::NoDescriptorsLeft none;
    ::close(spare);
    EXPECT_FALSE(test_support::exitsWhileCalling([] {}));
    EXPECT_EQ(::fcntl(spare, F_GETFD), -1) << "descriptor " << spare << " is still open";
}
