#include "io/unix/ReadAll.h"

#include "support/FilteredCalls.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using test_support::TempFolder;

// A text over several reads of the reader's buffer, each part telling its place.
std::string textOfSeveralReads()
{
    std::string text;
    for (int line = 0; text.size() < 30000; ++line)
        text += "line " + std::to_string(line) + "\n";
    return text;
}

// The reader goes on after a read a signal interrupted and after short reads, and answers a
// read that failed otherwise as a failure, not as the end of the file: a file taken as read
// whole from its first part would be written back without the rest (the known-hosts file of
// other programs' servers).
TEST(ReadAll, GoesOnAfterAnInterruptedReadAndFailsAtAFailedOne)
{
    const struct {
        const char* name;
        int failingRead; // counted from 1; 0 for none
        int error;
        bool whole;
    } cases[] = {
        {"every read answered", 0, 0, true},
        {"the first read interrupted", 1, EINTR, true},
        {"the third read interrupted", 3, EINTR, true},
        {"the second read failing", 2, EIO, false},
    };
    TempFolder folder;
    const std::string path = folder / "text";
    const std::string text = textOfSeveralReads();
    test_support::writeFile(path, text);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::atomic<int> reads{0};
        const int code = test_support::exitCodeWithCallsAnswered(
            {__NR_read},
            [&](const seccomp_notif& call) {
                if (call.data.args[0] != static_cast<uint64_t>(fd))
                    return 0;
                return ++reads == c.failingRead ? c.error : 0;
            },
            [&] {
                std::string read;
                const bool done = hx::io::readAll(fd, read);
                if (done != c.whole)
                    return 1;
                return !done || read == text ? 0 : 2;
            });
        ::close(fd);
        if (code == test_support::cNoCallFilter)
            GTEST_SKIP() << "no process may filter its own calls here";
        EXPECT_EQ(code, 0) << "1: the read answered the wrong outcome; 2: the text read differs";
    }
}

} // namespace
