#include "xserver/XServerStart.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace test_support {

namespace {

// X servers take the numbers whose TCP port (6000 + n) exists.
constexpr int cNumbers = 65536 - 6000;

bool pathTaken(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// A socket bound to the abstract name, or -1 when the name is taken in this network.
int abstractNameHeld(const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int holder = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (holder >= 0 && ::bind(holder, reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return holder;
    if (holder >= 0)
        ::close(holder);
    return -1;
}

} // namespace

XServerStart::XServerStart() : mFile(::open("/tmp/melko-xvfb-start.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666))
{
    // Without the file a start goes on unguarded, as before.
    if (mFile >= 0)
        ::flock(mFile, LOCK_EX);
}

XServerStart::~XServerStart()
{
    if (mFile >= 0)
        ::close(mFile);
}

const std::vector<std::string>& XServerStart::ownSocketOnly()
{
    static const std::vector<std::string> options{"-nolisten", "tcp", "-nolisten", "local"};
    return options;
}

DisplayNumber::DisplayNumber()
{
    for (int number = 0; number < cNumbers && mAbstractName < 0; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (pathTaken("/tmp/.X" + std::to_string(number) + "-lock") || pathTaken(socket))
            continue;
        mAbstractName = abstractNameHeld(socket);
        if (mAbstractName >= 0)
            mDisplay = ":" + std::to_string(number);
    }
}

DisplayNumber::~DisplayNumber()
{
    if (mAbstractName >= 0)
        ::close(mAbstractName);
}

} // namespace test_support
