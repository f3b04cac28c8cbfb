#include "ftp/PrivateFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace service {

namespace {

bool writeAll(int fd, const std::string& text)
{
    for (size_t written = 0; written < text.size();) {
        const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += static_cast<size_t>(put);
    }
    return ::fsync(fd) == 0;
}

} // namespace

bool writeContentToFile(const std::string& path, const std::string& text)
{
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, text);
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(name.data(), path.c_str()) == 0)
        return true;
    ::unlink(name.data());
    return false;
}

} // namespace service
