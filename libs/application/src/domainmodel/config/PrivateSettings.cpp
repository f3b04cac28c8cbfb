#include "domainmodel/config/PrivateSettings.h"

#include "io/Path.h"
#include "io/unix/OwnFolders.h"
#include "io/unix/RegularFile.h"
#include "log/FullLog.h"

#include <QFileInfo>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace application::dm {

namespace {

bool isOwn(const struct stat& info)
{
    return info.st_uid == ::geteuid();
}

// How far the way to a file must be trusted: the shared root's files take no folder on the way
// that another user may write to or owns (he could put a link at the name after the look), the
// user's own store no link of another user's.
struct Way {
    std::optional<std::string> (*resolve)(const std::string& name);
    bool (*reachesFolder)(const std::string& name);
};
constexpr Way cThroughOwnFolders{hx::io::resolveThroughOwnFolders, hx::io::isReachedThroughOwnFolders};
constexpr Way cWithoutOthersLinks{hx::io::resolveWithoutOthersLinks, hx::io::isReachedWithoutOthersLinks};

// Opened without following a link or waiting for a pipe's other end, and made 0600 when it is
// a regular file of this user's.
bool restrictToOwner(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool restricted = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && isOwn(info) && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return restricted;
}

// What another user put at the name (a file whose mode this user cannot change, a link, a
// pipe) gives way to a new empty file of this user's; false when it cannot be removed.
bool replaceByOwnFile(const std::string& file)
{
    if (::unlink(file.c_str()) != 0)
        return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The file a link leads to (through links of this user's or root's alone) made a regular 0600
// file of this user's; a link that leads nowhere gets a new one.
bool restrictLinkedToOwner(const std::string& link, const Way& way)
{
    const std::optional<std::string> target = way.resolve(link);
    return target && restrictToOwner(*target);
}

// claimForOwnerOnly, with the way to the file trusted as the given way has it.
bool claim(const std::string& file, const Way& way)
{
    hx::io::createSharedFolders(QFileInfo(QString::fromStdString(file)).absolutePath().toUtf8().toStdString());
    if (!way.reachesFolder(file))
        return false;
    struct stat named {};
    if (::lstat(file.c_str(), &named) != 0)
        return restrictToOwner(file);
    // A link of the user's own (a dotfile manager's) may lead the file elsewhere.
    if (S_ISLNK(named.st_mode) && isOwn(named))
        return restrictLinkedToOwner(file, way);
    if (S_ISREG(named.st_mode) && isOwn(named))
        return restrictToOwner(file);
    // Another user's file that others cannot open holds that user's secrets: it stays.
    if (S_ISREG(named.st_mode) && (named.st_mode & 077) == 0)
        return false;
    return replaceByOwnFile(file);
}

// Before each write of the user's own store, what lies at its name is made his alone again as at
// the start (a file that went meanwhile is made 0600, as Qt would make it readable by all);
// another user's link put there gives way to a file of his, never followed.
bool reclaimOwnStore(const std::string& file)
{
    if (!hx::io::isReachedWithoutOthersLinks(file))
        return false;
    struct stat named {};
    if (::lstat(file.c_str(), &named) != 0 || !S_ISLNK(named.st_mode)) {
        // What is no link is written as before, when even its mode cannot be changed.
        restrictToOwner(file);
        return true;
    }
    if (isOwn(named) || named.st_uid == 0)
        return restrictLinkedToOwner(file, cWithoutOthersLinks);
    return replaceByOwnFile(file);
}

// The missing folders of the user's own store made his alone whatever the umask, as his store's
// own write makes them, since their names and times tell what he keeps there; none where another
// user's link, or a folder he may swap, lies on the way.
void makeOwnStoreFolders(const std::string& folder)
{
    if (hx::io::resolveKeptFromOthers(folder))
        hx::io::OwnFolders::makeMissingPrivate(folder);
}

SettingsPersister::Ptr keptInMemory(const std::string& file)
{
    hx::FullLog(hx::LogError) << "the secrets file '" << file
                              << "' cannot be made this user's alone: its secrets are kept in memory only" << std::endl;
    return SettingsPersister::createInMemoryOnly(file);
}

} // namespace

// A link of the user's own (a dotfile manager's) may lead the store elsewhere: the file it leads
// to is made the user's alone as well, or the store kept in memory.
void keepOwnerOnly(SettingsPersister::Ptr& store)
{
    const std::string file = store->fileName().toUtf8().toStdString();
    makeOwnStoreFolders(QFileInfo(store->fileName()).absolutePath().toUtf8().toStdString());
    struct stat named {};
    if (::lstat(file.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
        if (!restrictLinkedToOwner(file, cWithoutOthersLinks)) {
            store = keptInMemory(file);
            return;
        }
    } else {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
    }
    store->checkBeforeEachWrite(reclaimOwnStore);
}

bool claimForOwnerOnly(const std::string& file)
{
    return claim(file, cThroughOwnFolders);
}

SettingsPersister::Ptr createAllUserSecrets(const std::string& name)
{
    const std::string companion = name + "-secrets";
    // Made the user's own before a store reads it: a pipe at the name would hold the read.
    const std::string file = SettingsPersister::allUsersFileName(companion.c_str());
    if (!claimForOwnerOnly(file))
        return keptInMemory(file);
    SettingsPersister::Ptr store = SettingsPersister::createAllUsersStore(companion.c_str());
    // Claimed again before each write: what lies at the name may have changed meanwhile.
    store->checkBeforeEachWrite(claimForOwnerOnly);
    return store;
}

} // namespace application::dm
