// The exit tests' helper itself: what it takes for a fault of the exiting child, and what it
// leaves behind when it cannot start one.
#include "support/DescriptorLimit.h"
#include "support/ExitWhileCalling.h"
#include "support/TestProgramRerun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

// The sanitizers' hooks on every allocation and release; absent from a build without them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, size_t),
                                                         void (*onRelease)(const volatile void*))
    __attribute__((weak));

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

// A case that calls the helper more than once has each call made by a child of its own: the
// second child makes the second call, not the first one again, and the earlier calls of the case
// pass in a child that makes a later one.
TEST(ExitWhileCalling, EachCallOfACaseIsMadeByAChildOfItsOwn)
{
    const auto harmless = [] {};
    const auto endsAtOnce = [] { std::_Exit(3); };
    ASSERT_TRUE(test_support::exitsWhileCalling(harmless));
    EXPECT_FALSE(test_support::exitsWhileCalling(endsAtOnce));
    EXPECT_TRUE(test_support::exitsWhileCalling(harmless));
}

// The child runs the case anew as a test program of its own: its lines of the test run stay out
// of the test process's output, where they would read as a second run of the case.
TEST(ExitWhileCalling, TheChildsTestLinesStayOutOfTheTestProcesssOutput)
{
    // The children run the case anew and end in the call: only the test process captures, as a
    // capture left open at a child's end would leave its temporary file behind.
    if (!test_support::runsAsAnExitingChild())
        testing::internal::CaptureStdout();
    const bool exited = static_cast<bool>(test_support::exitsWhileCalling([] {}));
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(exited);
    EXPECT_EQ(shown.find("[ RUN"), std::string::npos) << shown;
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

// A case run again within one run of the test program (--gtest_repeat, as when a rare failure is
// hunted) calls the helper anew, and each of its children makes the call of its own run.
TEST(ExitWhileCalling, ACaseRunAgainCallsAnew)
{
    EXPECT_EQ(test_support::rerunTestProgram("ExitWhileCallingRepeated.ExitsWhileCallingNothing",
                                             {{"MELKO_EXIT_WHILE_CALLING_REPEATED", "1"}}, {"--gtest_repeat=3"}),
              0);
}

TEST(ExitWhileCallingRepeated, ExitsWhileCallingNothing)
{
    if (!std::getenv("MELKO_EXIT_WHILE_CALLING_REPEATED"))
        GTEST_SKIP() << "played by a run of its own in ExitWhileCalling.ACaseRunAgainCallsAnew";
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

namespace {

// Set while the case below runs, and then in each child forked, until it starts anew.
std::atomic<bool> gWatchingForks{false};
std::atomic<bool> gInForkedChild{false};

void endAForkedChildThatAllocates(const volatile void*, size_t)
{
    if (!gInForkedChild.load())
        return;
    constexpr char kLine[] = "the child allocated between its fork and its new start\n";
    if (::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0)
        std::_Exit(6);
    std::_Exit(5);
}

void onRelease(const volatile void*) {}

bool watchesForkedChildren()
{
    static const bool watching =
        __sanitizer_install_malloc_and_free_hooks &&
        __sanitizer_install_malloc_and_free_hooks(endAForkedChildThatAllocates, onRelease) != 0 &&
        ::pthread_atfork(nullptr, nullptr, [] { gInForkedChild.store(gWatchingForks.load()); }) == 0;
    return watching;
}

} // namespace

// Until it starts the test program anew, a child is a fork of a process with other threads: an
// allocation there could wait for good on a lock of the allocator that one of them held at the
// fork. The child makes none.
TEST(ExitWhileCalling, AChildAllocatesNothingBeforeItStartsAnew)
{
    if (!watchesForkedChildren())
        GTEST_SKIP() << "no sanitizer here to tell of each allocation";
    gWatchingForks.store(true);
    const testing::AssertionResult ended = test_support::exitsWhileCalling([] {});
    gWatchingForks.store(false);
    EXPECT_TRUE(ended);
}
