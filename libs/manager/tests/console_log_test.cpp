// The test support's capture of the log on the standard output.

#include "support/ConsoleLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>

// What another thread writes while the test takes what came arrives whole and once, in order.
TEST(ConsoleLogTest, TakingWhatCameLosesNoLineOfAnotherThread)
{
    test_support::ConsoleLog log(1);
    std::string expected;
    for (int n = 0; n < 3000; ++n)
        expected += "line " + std::to_string(n) + "\n";
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (size_t at = 0; at < expected.size();) {
            const size_t end = expected.find('\n', at) + 1;
            if (::write(STDOUT_FILENO, expected.data() + at, end - at) < 0)
                break;
            at = end;
        }
        done = true;
    });
    std::string seen;
    while (!done)
        seen += log.take();
    writer.join();
    seen += log.stop();
    EXPECT_TRUE(seen == expected) << seen.size() << " of " << expected.size() << " bytes";
}
