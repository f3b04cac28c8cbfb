// The exit tests' helper itself: what it takes for a fault of the exiting child.
#include "support/ExitWhileCalling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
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
