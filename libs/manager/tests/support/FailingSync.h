#pragma once
// A disk that cannot force a file's data down, for tests of writers that must keep the old file
// when a new one cannot be made durable before it takes the old one's name, and a writer
// stopped or held at that moment.

#include "support/FilteredCalls.h"

#include <atomic>
#include <functional>
#include <future>
#include <string>

namespace test_support {

// The exit code of a forked child that runs the step and ends with its answer. In the child
// (and the threads and programs it starts) every fsync and fdatasync of a file fails with EIO,
// while those of folders still work, so that a writer which skips its file's sync is not
// refused by the sync of the folder it renames in. -1 when the child ended otherwise;
// cNoFailingSync when this system lets no process filter its own calls.
constexpr int cNoFailingSync = cNoCallFilter;
int exitCodeWhereSyncsFail(const std::function<int()>& step);

// The exit code of a forked child that runs the step where every fsync and fdatasync of a
// folder fails with the error, while those of files work: EINVAL where the file system cannot
// sync a folder at all, as some network file systems answer, EIO where the disk failed. Values
// as above.
int exitCodeWhereFolderSyncsFail(int error, const std::function<int()>& step);

// The same, with syncs failing or not as told, on a file system that makes no file without a
// name: in the child every open with O_TMPFILE fails with EOPNOTSUPP, as there.
int exitCodeWithoutUnnamedFiles(bool syncsFail, const std::function<int()>& step);

// Runs the step in a forked child that is killed, as a kill or a power cut may stop a writer,
// at its first fsync or fdatasync: 1 when it was, 0 when the step ended without one, -1 when
// the child ended otherwise, cNoFailingSync when this system lets no process filter its calls.
int killedAtFirstSync(const std::function<void()>& step);

// The exit code of a forked child that runs the step, which is told whether the folder has been
// synced since the child last gave a file a name (a rename, or the link of an unnamed file), as
// a writer whose new file's name must outlast a power loss does; on a file system that makes no
// file without a name when so told; values as above.
int exitCodeWatchingTheFolderSync(const std::string& folder, bool withoutUnnamedFiles,
                                  const std::function<int(const std::atomic<bool>& syncedAfterNaming)>& step);

// The same for a writer whose removal of a file must outlast a power loss: the step is told
// whether the folder has been synced since the child last took a name away (an unlink).
int exitCodeWatchingTheFolderSyncAfterRemoval(const std::string& folder,
                                              const std::function<int(const std::atomic<bool>& syncedAfterRemoval)>& step);

// A step run in a forked child, as exitCodeWithCallsAnswered runs it, that is held at its first
// fsync or fdatasync until it is released, so that a test can meet a writer half way, as
// another writer may at any moment.
class ChildHeldAtFirstSync {
public:
    explicit ChildHeldAtFirstSync(const std::function<int()>& step);
    ~ChildHeldAtFirstSync();
    ChildHeldAtFirstSync(const ChildHeldAtFirstSync&) = delete;
    ChildHeldAtFirstSync& operator=(const ChildHeldAtFirstSync&) = delete;

    // Waits until the child is held: false when it ended before its first sync.
    bool held();
    // Lets the child go on; its exit code, cNoFailingSync when this system lets no process
    // filter its calls.
    int release();

private:
    int mHeld[2] = {-1, -1};
    int mRelease[2] = {-1, -1};
    std::future<int> mChild;
};

} // namespace test_support
