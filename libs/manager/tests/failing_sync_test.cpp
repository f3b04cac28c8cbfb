#include "io/unix/SyncFolder.h"
#include "support/FailingSync.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using test_support::TempFolder;

bool syncOf(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return synced;
}

// The watcher the durability cases rely on says "synced" only for a sync of the watched folder
// that follows the last change: a sync before it, or of another file after it, leaves the
// change's name as unsure as no sync does, and a watcher that took either would pass a writer
// that forgot the folder, or synced it before its final rename.
TEST(FolderSyncWatcher, CountsOnlyASyncOfTheFolderAfterTheChange)
{
    TempFolder folder;
    const std::string file = folder / "file", renamed = folder / "renamed", other = folder / "other";
    const auto syncFolder = [&] { return syncOf(folder.path(), O_RDONLY | O_DIRECTORY); };
    const auto syncFile = [&] { return syncOf(renamed, O_RDONLY); };
    const auto rename = [&] { return ::rename(file.c_str(), renamed.c_str()) == 0; };
    const auto renameBack = [&] { return ::rename(renamed.c_str(), file.c_str()) == 0; };
    const auto remove = [&] { return ::unlink(file.c_str()) == 0; };
    const auto removeOther = [&] { return ::unlink(other.c_str()) == 0; };
    const struct {
        const char* name;
        bool removal;
        std::vector<std::function<bool()>> steps;
        bool synced;
    } cases[] = {
        {"a rename, then the folder's sync", false, {rename, syncFolder}, true},
        {"the folder's sync, then a rename", false, {syncFolder, rename}, false},
        {"a rename, then the file's sync", false, {rename, syncFile}, false},
        {"a rename, the folder's sync, then a second rename", false, {rename, syncFolder, renameBack}, false},
        {"two renames, then the folder's sync", false, {rename, renameBack, syncFolder}, true},
        {"a removal, then the folder's sync", true, {remove, syncFolder}, true},
        {"the folder's sync, then a removal", true, {syncFolder, remove}, false},
        {"a removal, the folder's sync, then a second removal", true, {removeOther, syncFolder, remove}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(renamed.c_str());
        test_support::writeFile(file, "text");
        test_support::writeFile(other, "text");
        const auto step = [&](const std::atomic<bool>& synced) {
            for (const auto& part : c.steps)
                if (!part())
                    return 2;
            return synced == c.synced ? 0 : 1;
        };
        const int code = c.removal ? test_support::exitCodeWatchingTheFolderSyncAfterRemoval(folder.path(), step)
                                   : test_support::exitCodeWatchingTheFolderSync(folder.path(), false, step);
        if (code == test_support::cNoCallFilter)
            GTEST_SKIP() << "no process may filter its own calls here";
        EXPECT_EQ(code, 0) << "1: the watcher told the sync wrongly; 2: a step failed";
    }
}

// A file system that cannot sync a folder at all (some network file systems answer EINVAL) has
// nothing more to put on its disk, and that counts as synced; a sync that failed (EIO) does
// not, or a name given there would count as lasting while a power loss may still take it.
TEST(FolderSync, OneTheFileSystemCannotDoCountsAsDoneAndAFailedOneDoesNot)
{
    TempFolder folder;
    const struct {
        const char* name;
        int error;
        bool synced;
    } cases[] = {
        {"a file system that cannot sync a folder", EINVAL, true},
        {"a failed sync of the folder", EIO, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int code = test_support::exitCodeWhereFolderSyncsFail(
            c.error, [&] { return hx::io::syncFolder(folder.path()) == c.synced ? 0 : 1; });
        if (code == test_support::cNoFailingSync)
            GTEST_SKIP() << "no process may filter its own calls here";
        EXPECT_EQ(code, 0) << "1: the folder's sync was told wrongly";
    }
}

} // namespace
