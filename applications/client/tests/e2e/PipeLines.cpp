#include "PipeLines.h"

#include <poll.h>
#include <unistd.h>

namespace test_support {

bool PipeLines::readSome(int fd, int timeoutMs, std::vector<std::string>& lines)
{
    pollfd readable{fd, POLLIN, 0};
    if (fd < 0 || ::poll(&readable, 1, timeoutMs) <= 0)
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

} // namespace test_support
