#pragma once
// A disk that cannot force a file's data down, for tests of writers that must keep the old file
// when a new one cannot be made durable before it takes the old one's name, and a writer
// stopped at that moment.

#include "support/FilteredCalls.h"

#include <functional>

namespace test_support {

// The exit code of a forked child that runs the step and ends with its answer. In the child
// (and the threads and programs it starts) every fsync and fdatasync of a file fails with EIO,
// while those of folders still work, so that a writer which skips its file's sync is not
// refused by the sync of the folder it renames in. -1 when the child ended otherwise;
// cNoFailingSync when this system lets no process filter its own calls.
constexpr int cNoFailingSync = cNoCallFilter;
int exitCodeWhereSyncsFail(const std::function<int()>& step);

// The same, with syncs failing or not as told, on a file system that makes no file without a
// name: in the child every open with O_TMPFILE fails with EOPNOTSUPP, as there.
int exitCodeWithoutUnnamedFiles(bool syncsFail, const std::function<int()>& step);

// Runs the step in a forked child that is killed, as a kill or a power cut may stop a writer,
// at its first fsync or fdatasync: 1 when it was, 0 when the step ended without one, -1 when
// the child ended otherwise, cNoFailingSync when this system lets no process filter its calls.
int killedAtFirstSync(const std::function<void()>& step);

} // namespace test_support
