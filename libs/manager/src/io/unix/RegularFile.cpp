#include "io/unix/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hx::io {

namespace {

// As the kernel allows on one way.
constexpr int cMostLinks = 40;

// The names of the path, the last first, as a stack of names still to walk.
void pushNames(const std::string& path, std::vector<std::string>& toWalk)
{
    for (std::size_t end = path.size(); end > 0;) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
        if (end > begin)
            toWalk.push_back(path.substr(begin, end - begin));
        if (slash == std::string::npos)
            break;
        end = slash;
    }
}

bool isTrustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

// The id the kernel shows for owners this process's user namespace does not map, when root is
// among them (a sandbox or a rootless container that maps only the user's own id); -1 where root
// is mapped, as in the first namespace.
uid_t unmappedRootShownAs()
{
    std::ifstream map("/proc/self/uid_map");
    unsigned long inside = 0, outside = 0, count = 0;
    while (map >> inside >> outside >> count)
        if (outside == 0 && count > 0)
            return static_cast<uid_t>(-1);
    if (!map.eof())
        return static_cast<uid_t>(-1);
    unsigned long overflow = 65534;
    std::ifstream("/proc/sys/kernel/overflowuid") >> overflow;
    return static_cast<uid_t>(overflow);
}

// There root's folders ("/", "/tmp", "/home") show as the overflow id, which they share with
// every other unmapped owner: such a folder is taken by its mode alone.
bool isTrustedFolderOwner(uid_t owner)
{
    if (isTrustedOwner(owner))
        return true;
    const uid_t unmappedRoot = unmappedRootShownAs();
    return unmappedRoot != static_cast<uid_t>(-1) && owner == unmappedRoot;
}

// Beyond this an entry is taken for a damaged file rather than read.
constexpr std::size_t cLongestEntry = std::size_t(1) << 24;

template <typename Entry>
using EntryReader = int (*)(std::FILE*, Entry*, char*, std::size_t, Entry**);

// Whether an entry of the account or group file matches, or the file could not be read to its
// end: an entry left unread may be the one. A long entry is read again into a larger buffer.
template <typename Entry, typename Matches>
bool anyEntryOrUnread(const char* path, EntryReader<Entry> readNext, Matches matches)
{
    std::FILE* file = std::fopen(path, "re");
    if (!file)
        return true;
    std::vector<char> buffer(16384);
    Entry entry {};
    Entry* read = nullptr;
    bool found = false;
    for (;;) {
        const long at = std::ftell(file);
        const int error = readNext(file, &entry, buffer.data(), buffer.size(), &read);
        if (error == ERANGE && buffer.size() < cLongestEntry && at >= 0 && std::fseek(file, at, SEEK_SET) == 0) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !read || matches(*read)) {
            found = error != ENOENT;
            break;
        }
    }
    std::fclose(file);
    return found;
}

// Another account whose primary group it is writes to the group's folders as its member does.
// The accounts of the system's own file are looked at; the user databases a name service may
// add are not enumerated.
bool isPrimaryGroupOfAnother(uid_t owner, gid_t group)
{
    return anyEntryOrUnread<struct passwd>("/etc/passwd", ::fgetpwent_r, [&](const struct passwd& account) {
        return account.pw_gid == group && account.pw_uid != owner;
    });
}

bool listsAnotherMember(const struct group& entry, const std::string& name)
{
    for (char** member = entry.gr_mem; member && *member; ++member)
        if (name != *member)
            return true;
    return false;
}

// A lookup by id shows the first group of that id only; a second one (made with a shared id)
// gives its members the same rights. The system's own group file is looked at for them.
bool isGroupIdSharedWithAnother(gid_t group, const std::string& name)
{
    return anyEntryOrUnread<struct group>("/etc/group", ::fgetgrent_r, [&](const struct group& entry) {
        return entry.gr_gid == group && (name != entry.gr_name || listsAnotherMember(entry, name));
    });
}

// Where each user has a group of his own (named as he is, his primary group, with no other
// member), the login's umask 002 makes his folders writable by that group: no one else may write
// them. A group that lists another member, or that is no one's own, lets others in.
bool isPrivateGroupOfOwner(uid_t owner, gid_t group)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(std::max(size, 16384L)));
    struct passwd account {};
    struct passwd* user = nullptr;
    if (::getpwuid_r(owner, &account, buffer.data(), buffer.size(), &user) != 0 || !user || user->pw_gid != group)
        return false;
    const std::string name = user->pw_name;
    size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> groupBuffer(static_cast<std::size_t>(std::max(size, 16384L)));
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &found) != 0 || !found ||
        name != found->gr_name || listsAnotherMember(*found, name))
        return false;
    return !isGroupIdSharedWithAnother(group, name) && !isPrimaryGroupOfAnother(owner, group);
}

bool isWritableByOthers(const struct stat& info)
{
    if ((info.st_mode & S_IWOTH) != 0)
        return true;
    return (info.st_mode & S_IWGRP) != 0 && !isPrivateGroupOfOwner(info.st_uid, info.st_gid);
}

} // namespace

// Others than the owner may add names to a sticky folder, but take away none of another's.
bool isOwnFolder(const struct stat& info)
{
    return isTrustedFolderOwner(info.st_uid) && (!isWritableByOthers(info) || (info.st_mode & S_ISVTX) != 0);
}

namespace {

std::string joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? folder + name : folder + "/" + name;
}

std::optional<std::string> refused(int error)
{
    errno = error;
    return std::nullopt;
}

std::string folderOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == 0 ? "/" : name.substr(0, slash);
}

// Which folders the way may pass.
enum class Folders {
    Any,
    Own,
    // Own ones, but the one reached at the end of the name may let others write to it.
    OwnButTheLast,
};

// No one else may rename the folder at the end of the name while its owner is trusted and the
// folders before it are own, and what is put into it is opened without following a link there.
bool isTaken(const struct stat& folder, Folders folders, bool last)
{
    if (folders == Folders::Any)
        return true;
    if (folders == Folders::OwnButTheLast && last)
        return isTrustedFolderOwner(folder.st_uid);
    return io::isOwnFolder(folder); // not a file-local one of the same name in a unity build
}

// Whoever may write a folder on the way may put a link there, and lead whatever this process
// writes below it into any folder of this user's; links of this user's own and of root's are
// followed, as a person may keep the files elsewhere.
std::optional<std::string> resolve(const std::string& name, Folders folders)
{
    std::vector<std::string> toWalk;
    pushNames(name, toWalk);
    std::string reached = !name.empty() && name[0] == '/' ? "/" : ".";
    int links = 0;
    while (!toWalk.empty()) {
        const std::string next = joined(reached, toWalk.back());
        toWalk.pop_back();
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0) {
            reached = next;
            while (!toWalk.empty()) {
                reached = joined(reached, toWalk.back());
                toWalk.pop_back();
            }
            return reached;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (!toWalk.empty() && !S_ISDIR(info.st_mode))
                return refused(ENOTDIR);
            if (S_ISDIR(info.st_mode) && !isTaken(info, folders, toWalk.empty()))
                return refused(EACCES);
            reached = next;
            continue;
        }
        if (!isTrustedOwner(info.st_uid) || ++links > cMostLinks)
            return refused(ELOOP);
        char target[PATH_MAX];
        const ssize_t length = ::readlink(next.c_str(), target, sizeof target);
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof target))
            return refused(ELOOP);
        const std::string leadsTo(target, static_cast<std::size_t>(length));
        if (leadsTo[0] == '/')
            reached = "/";
        pushNames(leadsTo, toWalk);
    }
    return reached;
}

} // namespace

std::optional<std::string> resolveWithoutOthersLinks(const std::string& name)
{
    return resolve(name, Folders::Any);
}

// Whoever else may write a folder on the way, or owns it, may swap what lies at a name there after
// it was looked at: for a link, which a later write of the file would follow.
std::optional<std::string> resolveThroughOwnFolders(const std::string& name)
{
    return resolve(name, Folders::Own);
}

// Whoever else owns a folder on the way, or may write to one before the last, may swap the
// folder below it for a link after it was looked at, and lead what is made there into any
// folder of this user's.
std::optional<std::string> resolveKeptFromOthers(const std::string& name)
{
    return resolve(name, Folders::OwnButTheLast);
}

bool isReachedWithoutOthersLinks(const std::string& name)
{
    return name.find('/') == std::string::npos || resolveWithoutOthersLinks(folderOf(name)).has_value();
}

bool isReachedThroughOwnFolders(const std::string& name)
{
    return name.find('/') == std::string::npos || resolveThroughOwnFolders(folderOf(name)).has_value();
}

bool isReachedKeptFromOthers(const std::string& name)
{
    return name.find('/') == std::string::npos || resolveKeptFromOthers(folderOf(name)).has_value();
}

namespace {

// The descriptor, opened without waiting, blocking as usual when it holds a regular file; else it
// is closed. The file is looked at through its descriptor, not its name, which may change
// meanwhile.
int keptIfRegular(int fd)
{
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    ::close(fd);
    errno = EINVAL;
    return -1;
}

} // namespace

// Opened without waiting, so that a pipe nobody reads from does not hold the caller.
int openRegularFile(const std::string& name, int flags, mode_t mode)
{
    if (!isReachedKeptFromOthers(name))
        return -1;
    return keptIfRegular(::open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
}

int openRegularFollowingLinks(const std::string& name, int flags)
{
    return keptIfRegular(::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC));
}

} // namespace hx::io
