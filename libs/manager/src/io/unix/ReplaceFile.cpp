#include "io/unix/ReplaceFile.h"

#include "io/unix/WriteAll.h"
#include "tools/RandomPatterns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace hx::io {

namespace {

constexpr int cNameAttempts = 16;

// The text, whole and synced, in a file of the folder's that has no name yet (O_TMPFILE), so
// that a writer stopped meanwhile leaves nothing behind; -1 when the file system makes no such
// file, or on a failed write (`failed`).
int unnamedFileWith(const std::string& folder, const std::string& text, mode_t mode, bool& failed)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    failed = false;
    if (fd < 0)
        return -1;
    if (writeAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0)
        return fd;
    failed = true;
    ::close(fd);
    return -1;
}

// A name beside path ("path.XXXXXX") for the unnamed file, from which it is renamed at once;
// empty when none could be given (no /proc, say).
std::string nameBeside(const std::string& path, int fd)
{
    const std::string descriptor = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < cNameAttempts; ++attempt) {
        const std::string name = path + "." + std::createUID("~~~~~~");
        if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return std::string();
}

// The text under a name of its own beside path from the start, where no unnamed file can be made.
bool replaceThroughNamedFile(const std::string& path, const std::string& text, mode_t mode)
{
    std::vector<char> name(path.begin(), path.end());
    name.insert(name.end(), {'.', 'X', 'X', 'X', 'X', 'X', 'X', '\0'});
    const int fd = ::mkostemp(name.data(), O_CLOEXEC); // mode 0600 until it is whole
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(name.data(), path.c_str()) == 0)
        return true;
    ::unlink(name.data());
    return false;
}

} // namespace

bool replaceWithText(const std::string& path, const std::string& text, mode_t mode)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    bool failed = false;
    const int fd = unnamedFileWith(folder, text, mode, failed);
    if (failed)
        return false;
    if (fd < 0)
        return replaceThroughNamedFile(path, text, mode);
    const std::string name = nameBeside(path, fd);
    ::close(fd);
    if (name.empty())
        return replaceThroughNamedFile(path, text, mode);
    if (::rename(name.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(name.c_str());
    return false;
}

} // namespace hx::io
