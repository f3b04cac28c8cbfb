#pragma once
// The lines a child process writes to a pipe, read as they come: a line counts once its newline
// came, what follows the last newline waits for the next read.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class PipeLines {
public:
    using Clock = std::chrono::steady_clock;

    // Waits until the deadline at most for bytes on the pipe's reading end and adds the lines
    // they complete to `lines`; false when none came in time, at the pipe's end or on an error.
    bool readSome(int fd, Clock::time_point deadline, std::vector<std::string>& lines);
    // The next line, read until the deadline at most; none when none came by then, at the pipe's
    // end or on an error. The lines read with it wait for the next call.
    std::optional<std::string> nextLine(int fd, Clock::time_point deadline);

private:
    std::string mPending;
    std::vector<std::string> mLines;
};

} // namespace test_support
