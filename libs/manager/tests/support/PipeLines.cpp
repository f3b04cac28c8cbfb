#include "support/PipeLines.h"

#include <poll.h>
#include <unistd.h>

namespace test_support {

bool PipeLines::readSome(int fd, Clock::time_point deadline, std::vector<std::string>& lines)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd readable{fd, POLLIN, 0};
    if (fd < 0 || left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    mPending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = mPending.find('\n')) != std::string::npos; mPending.erase(0, end + 1))
        lines.push_back(mPending.substr(0, end));
    return true;
}

std::optional<std::string> PipeLines::nextLine(int fd, Clock::time_point deadline)
{
    while (mLines.empty())
        if (!readSome(fd, deadline, mLines))
            return std::nullopt;
    std::string line = mLines.front();
    mLines.erase(mLines.begin());
    return line;
}

} // namespace test_support
