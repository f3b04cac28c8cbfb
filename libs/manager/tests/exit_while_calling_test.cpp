// The exit tests' helper itself: what it takes for a fault of the exiting child, and what it
// leaves behind when it cannot start one.
#include "support/DescriptorLimit.h"
#include "support/ExitWhileCalling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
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
