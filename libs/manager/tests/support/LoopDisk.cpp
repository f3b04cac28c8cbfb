#include "support/LoopDisk.h"

#include "support/SpawnArguments.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace test_support {
namespace {

// Whether the program (argv[0] a path) ran and exited with 0; false also when its end was not
// heard (a child reaped by others).
bool ran(std::vector<std::string> argv)
{
    std::vector<char*> arguments = pointers(argv);
    pid_t child = -1;
    if (::posix_spawn(&child, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0)
        return false;
    int status = 0;
    pid_t ended = -1;
    while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    return ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool mountImage(const std::string& folder, const std::string& image, int megabytes, LoopDisk::Layout layout)
{
    // Block maps reach only 32-bit block numbers.
    const char* features = layout == LoopDisk::Layout::Extents ? "^has_journal" : "^has_journal,^extent,^64bit";
    if (::geteuid() != 0 || ::access("/sbin/mkfs.ext4", X_OK) != 0 || ::mkdir(folder.c_str(), 0700) != 0)
        return false;
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ::ftruncate(fd, off_t{megabytes} << 20) == 0;
    if (fd >= 0)
        ::close(fd);
    // No reserved blocks and no journal: the disk fills to its last block, and soon.
    return sized && ran({"/sbin/mkfs.ext4", "-q", "-F", "-m", "0", "-O", features, image}) &&
           ran({"/bin/mount", "-o", "loop", image, folder});
}

// The disk's top folder, opened, with its mount taken off the folder at once: the disk lives as
// long as the descriptor (and what is open on it), and with its last one the kernel lets go of it
// and of its loop device, also at the end of a killed process. -1 without a disk.
int openedDetached(const std::string& folder, const std::string& image, int megabytes, LoopDisk::Layout layout)
{
    if (!mountImage(folder, image, megabytes, layout))
        return -1;
    const int root = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::umount2(folder.c_str(), MNT_DETACH);
    return root;
}

} // namespace

LoopDisk::LoopDisk(const std::string& folder, const std::string& imagePath, int megabytes, Layout layout)
    : mRoot(openedDetached(folder, imagePath, megabytes, layout))
{
}

LoopDisk::~LoopDisk()
{
    if (mRoot >= 0)
        ::close(mRoot);
}

std::string LoopDisk::root() const
{
    return "/proc/self/fd/" + std::to_string(mRoot);
}

bool fillDiskLeaving(const std::string& filler, long left)
{
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::vector<char> block(4096, 'f');
    off_t size = 0;
    ssize_t put = 0;
    while ((put = ::write(fd, block.data(), block.size())) > 0)
        size += put;
    const bool full = put < 0 && errno == ENOSPC && size > left;
    const bool givenBack = full && ::ftruncate(fd, size - left) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    return givenBack;
}

} // namespace test_support
