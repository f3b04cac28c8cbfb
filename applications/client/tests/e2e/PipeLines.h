#pragma once
// The lines a child process writes to a pipe, read as they come: a line counts once its newline
// came, what follows the last newline waits for the next read.

#include <string>
#include <vector>

namespace test_support {

class PipeLines {
public:
    // Waits at most timeoutMs for bytes on the pipe's reading end and adds the lines they
    // complete to `lines`; false when none came in time, at the pipe's end or on an error.
    bool readSome(int fd, int timeoutMs, std::vector<std::string>& lines);

private:
    std::string mPending;
};

} // namespace test_support
