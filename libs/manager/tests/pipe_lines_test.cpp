#include "support/PipeLines.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using test_support::PipeLines;

namespace {

void put(int fd, const std::string& text)
{
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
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
