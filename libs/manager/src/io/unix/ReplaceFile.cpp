#include "io/unix/ReplaceFile.h"

#include "io/unix/SyncFolder.h"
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

struct Owner {
    uid_t uid;
    gid_t gid;
};

// A new file given to another owner than the one asked for would take the file from him, so
// that is refused; the group alone may stay this process's, where its owner is the process.
bool ownedAs(int fd, const Owner* owner)
{
    return !owner || ::fchown(fd, owner->uid, owner->gid) == 0 || owner->uid == ::geteuid();
}

// The owner first, as a change of owner clears the set-id bits of the mode.
Replacement filled(int fd, const std::string& text, mode_t mode, const Owner* owner)
{
    if (!ownedAs(fd, owner))
        return Replacement::NoFileOfItsOwn;
    return writeAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0 ? Replacement::Replaced
                                                                             : Replacement::Failed;
}

// The text, whole and synced, in a file of the folder's that has no name yet (O_TMPFILE), so
// that a writer stopped meanwhile leaves nothing behind. -1 otherwise, with `outcome`
// NoFileOfItsOwn where no such file can be made or given the owner, Failed where a write failed.
int unnamedFileWith(const std::string& folder, const std::string& text, mode_t mode, const Owner* owner,
                    Replacement& outcome)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    outcome = Replacement::NoFileOfItsOwn;
    if (fd < 0)
        return -1;
    outcome = filled(fd, text, mode, owner);
    if (outcome == Replacement::Replaced)
        return fd;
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
Replacement replaceThroughNamedFile(const std::string& path, const std::string& text, mode_t mode,
                                    const Owner* owner)
{
    std::vector<char> name(path.begin(), path.end());
    name.insert(name.end(), {'.', 'X', 'X', 'X', 'X', 'X', 'X', '\0'});
    const int fd = ::mkostemp(name.data(), O_CLOEXEC); // mode 0600 until it is whole
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? Replacement::NoFileOfItsOwn
                                                                   : Replacement::Failed;
    Replacement outcome = filled(fd, text, mode, owner);
    if (::close(fd) != 0 && outcome == Replacement::Replaced)
        outcome = Replacement::Failed;
    if (outcome == Replacement::Replaced && ::rename(name.data(), path.c_str()) != 0)
        outcome = Replacement::Failed;
    if (outcome != Replacement::Replaced)
        ::unlink(name.data());
    return outcome;
}

Replacement putInPlace(const std::string& path, const std::string& text, mode_t mode, const Owner* owner)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    Replacement outcome = Replacement::Failed;
    const int fd = unnamedFileWith(folder, text, mode, owner, outcome);
    if (fd < 0)
        return outcome == Replacement::NoFileOfItsOwn ? replaceThroughNamedFile(path, text, mode, owner) : outcome;
    const std::string name = nameBeside(path, fd);
    ::close(fd);
    if (name.empty())
        return replaceThroughNamedFile(path, text, mode, owner);
    if (::rename(name.c_str(), path.c_str()) == 0)
        return Replacement::Replaced;
    ::unlink(name.c_str());
    return Replacement::Failed;
}

// The folder goes to the disk after the rename, so that a power loss leaves the new file under
// the name: the writers answer the save done (a shared-property map's to its peer). A failed
// sync of the folder leaves the file in place, its lasting alone not sure.
Replacement replace(const std::string& path, const std::string& text, mode_t mode, const Owner* owner)
{
    const Replacement outcome = putInPlace(path, text, mode, owner);
    if (outcome == Replacement::Replaced)
        syncFolderOf(path);
    return outcome;
}

} // namespace

bool replaceWithText(const std::string& path, const std::string& text, mode_t mode)
{
    return replace(path, text, mode, nullptr) == Replacement::Replaced;
}

Replacement replaceWithTextAs(const std::string& path, const std::string& text, const struct stat& like)
{
    const Owner owner{like.st_uid, like.st_gid};
    return replace(path, text, like.st_mode & 07777, &owner);
}

} // namespace hx::io
