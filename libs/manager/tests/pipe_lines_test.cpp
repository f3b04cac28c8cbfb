#include "support/PipeLines.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

using test_support::PipeLines;

namespace {

void put(int fd, const std::string& text)
{
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Whether the thread of this process waits in a call to poll now: /proc names the call a
// thread is blocked in, and tells "running" of one that is not.
bool waitsInPoll(pid_t thread)
{
    std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    if (!(call >> number))
        return false;
#ifdef __NR_poll
    if (number == __NR_poll)
        return true;
#endif
    return number == __NR_ppoll;
}

} // namespace

// A line cut between two writes is whole only once its newline came; lines that came in one read
// are handed out one at a time, an empty one too; what is left unfinished at the pipe's end is
// no line.
TEST(PipeLines, HandsOutWholeLinesOneAtATimeWhateverTheWritesCutThemInto)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const auto later = PipeLines::Clock::now() + std::chrono::seconds(30);
    PipeLines lines;
    put(ends[1], "first\nsec");
    EXPECT_EQ(lines.nextLine(ends[0], later), "first");
    EXPECT_EQ(lines.nextLine(ends[0], PipeLines::Clock::now()), std::nullopt) << "the deadline passed first";
    put(ends[1], "ond\n\nthird\nfour");
    EXPECT_EQ(lines.nextLine(ends[0], later), "second");
    EXPECT_EQ(lines.nextLine(ends[0], later), "");
    EXPECT_EQ(lines.nextLine(ends[0], PipeLines::Clock::now()), "third") << "read with the line before it";
    ::close(ends[1]);
    EXPECT_EQ(lines.nextLine(ends[0], later), std::nullopt);
    ::close(ends[0]);
}

// A line the child begins before the read and ends only while the reader already waits is
// still its next line. The child ends it once the reading thread waits in poll, or once the read
// gave up without waiting.
TEST(PipeLines, WaitsUntilTheDeadlineForALineStillToCome)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    put(ends[1], "la");
    const pid_t reader = static_cast<pid_t>(::syscall(SYS_gettid));
    std::atomic<bool> readDone{false};
    std::thread child([&] {
        while (!readDone && !waitsInPoll(reader))
            std::this_thread::yield();
        put(ends[1], "te\n");
    });
    PipeLines lines;
    const auto line = lines.nextLine(ends[0], PipeLines::Clock::now() + std::chrono::seconds(30));
    readDone = true;
    EXPECT_EQ(line, "late");
    child.join();
    ::close(ends[1]);
    ::close(ends[0]);
}
