#include "io/Path.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"

#include "support/CompiledLocale.h"
#include "support/ConsoleLog.h"
#include "support/FilteredCalls.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QString>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <vector>

using hx::io::Path;
using test_support::existsNoFollow;
using test_support::modeOf;
using test_support::TempFolder;
using test_support::writeFile;

namespace {

TEST(PathFileSystem, AttributesOfFileFolderAndMissingPath)
{
    TempFolder folder;
    writeFile(folder / "f.txt", "12345");
    chmod((folder / "f.txt").c_str(), 0755);
    Path file(folder / "f.txt", false);
    uint32_t attributes = file.getAttributes();
    EXPECT_EQ(attributes & (hx::io::ATTRIBUTE_EXISTS | hx::io::ATTRIBUTE_FILE | hx::io::ATTRIBUTE_EXECUTABLE),
              hx::io::ATTRIBUTE_EXISTS | hx::io::ATTRIBUTE_FILE | hx::io::ATTRIBUTE_EXECUTABLE);
    EXPECT_TRUE(file.isFile()); // the refresh corrects the caller's flag
    EXPECT_EQ(file.Length(), 5);

    Path dir(folder.path(), true);
    EXPECT_TRUE(dir.getAttributes() & hx::io::ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(dir.isFile());
    EXPECT_EQ(dir.Length(), 0);

    Path missing(folder / "none", true);
    EXPECT_EQ(missing.getAttributes(), 0u);
    EXPECT_EQ(missing.Length(), -1);
    EXPECT_FALSE(hx::io::exist(folder / "none"));
    EXPECT_TRUE(hx::io::exist(folder.path()));

    // The parent of a file path whose attributes were read reports its own attributes.
    EXPECT_TRUE(file.GetParent().getAttributes() & hx::io::ATTRIBUTE_DIRECTORY);
}

TEST(PathFileSystem, SetAttributesFollowsThePermissionRules)
{
    TempFolder folder;
    std::string name = folder / "f";
    writeFile(name, "x");
    chmod(name.c_str(), 0755);
    Path file(name, true);
    ASSERT_EQ(file.setAttributes(hx::io::ATTRIBUTE_READONLY), hx::NoError);
    EXPECT_EQ(modeOf(name), 0444u);
    EXPECT_TRUE(file.getAttributes() & hx::io::ATTRIBUTE_READONLY);
    ASSERT_EQ(file.setAttributes(hx::io::ATTRIBUTE_EXECUTABLE), hx::NoError);
    EXPECT_EQ(modeOf(name), 0744u);
    ASSERT_EQ(file.setAttributes(hx::io::ATTRIBUTE_ACCESS_ALL), hx::NoError);
    EXPECT_EQ(modeOf(name), 0666u);
    EXPECT_EQ(Path(folder / "none", true).setAttributes(0), hx::hx_CouldNotOpenFile);
}

TEST(PathFileSystem, ModificationDateRoundTripsInUtc)
{
    TempFolder folder;
    writeFile(folder / "f", "x");
    Path file(folder / "f", true);
    struct tm when {};
    when.tm_year = 2001 - 1900;
    when.tm_mon = 6;
    when.tm_mday = 14;
    when.tm_hour = 3;
    when.tm_min = 4;
    when.tm_sec = 5;
    ASSERT_EQ(file.setModificationDate(when), hx::NoError);
    const struct tm& read = file.getModificationDate();
    EXPECT_EQ(read.tm_year, when.tm_year);
    EXPECT_EQ(read.tm_hour, when.tm_hour);
    EXPECT_EQ(read.tm_sec, when.tm_sec);
}

TEST(PathFileSystem, CreatePathMakesTheChainWithoutWideningRights)
{
    TempFolder folder;
    // Open to all as /tmp is: sticky, else another user could swap the chain's folders.
    chmod(folder.path().c_str(), 01777);
    Path deep(folder / "a/b/c", false);
    ASSERT_EQ(deep.CreatePath(), hx::NoError);
    EXPECT_TRUE(deep.getAttributes() & hx::io::ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(modeOf(folder / "a") & 0022, 0u);
    EXPECT_EQ(deep.CreatePath(), hx::NoError);

    // A file path creates only the folders above it.
    ASSERT_EQ(hx::io::CreatePath(folder / "x/y/file.txt", true), hx::NoError);
    EXPECT_TRUE(existsNoFollow(folder / "x/y"));
    EXPECT_FALSE(existsNoFollow(folder / "x/y/file.txt"));
    EXPECT_EQ(Path().CreatePath(), hx::hx_IsNoDirectory);

    // A parent that is a file cannot hold folders: the parent chain's error is the answer.
    writeFile(folder / "plain", "x");
    EXPECT_NE(hx::io::CreatePath(folder / "plain/sub/deeper", false), hx::NoError);
}

// A folder's path may come from the environment or an update's description: the lines about a
// folder that cannot be made name it escaped, so that a line end or a terminal control in it
// starts no log line of its own.
TEST(PathFileSystem, AFolderThatCannotBeMadeIsNamedEscaped)
{
    TempFolder folder;
    writeFile(folder / "plain", "x");
    test_support::ConsoleLog log(hx::LogError);
    EXPECT_NE(hx::io::CreatePath(folder / "plain/x\nLogError:1: forged\x1b[2J/deeper", false), hx::NoError);
    const std::string written = log.stop();
    EXPECT_NE(written.find("could not create path"), std::string::npos) << written;
    EXPECT_NE(written.find("x\\nLogError:1: forged\\x1b[2J"), std::string::npos) << written;
    EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;

    // A name too long for a folder is reached, but its folder cannot be made, nor one below it.
    test_support::ConsoleLog unmade(hx::LogError);
    EXPECT_NE(hx::io::CreatePath(folder / ("x\nLogError:1: forged\x1b[2J" + std::string(300, 'a') + "/deeper"), false),
              hx::NoError);
    const std::string said = unmade.stop();
    EXPECT_NE(said.find("ACE could not create path '"), std::string::npos) << said;
    EXPECT_NE(said.find("aaaa/deeper"), std::string::npos) << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
}

TEST(PathFileSystem, RemoveCountsAndNeverFollowsLinks)
{
    TempFolder folder;
    TempFolder outside;
    writeFile(outside / "keep.txt", "precious");
    std::string tree = folder / "tree";
    ASSERT_EQ(hx::io::CreatePath(tree + "/sub/subsub", false), hx::NoError);
    writeFile(tree + "/a.txt", "a");
    writeFile(tree + "/sub/b.txt", "b");
    chmod((tree + "/sub/b.txt").c_str(), 0444);
    ASSERT_EQ(symlink(outside.path().c_str(), (tree + "/sub/link").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent", (tree + "/dangling").c_str()), 0);

    int count = 0;
    EXPECT_EQ(hx::io::Remove(tree, false, &count), hx::NoError);
    EXPECT_FALSE(existsNoFollow(tree));
    EXPECT_EQ(count, 7); // a.txt, b.txt, link, dangling, subsub, sub, tree
    EXPECT_EQ(test_support::readFile(outside / "keep.txt"), "precious");
}

// Whoever may write a folder of the tree may put a link at a folder's name after the removal
// looked at it and before it opened it: the removal does not empty the folder the link leads to.
TEST(PathFileSystem, RemoveNeverFollowsALinkPutAtAFoldersNameWhileItRuns)
{
    for (const char* swapped : {"tree", "sub"}) {
        SCOPED_TRACE(swapped);
        TempFolder folder;
        TempFolder outside;
        writeFile(outside / "keep.txt", "precious");
        const std::string tree = folder / "tree";
        ASSERT_EQ(hx::io::CreatePath(tree + "/sub", false), hx::NoError);
        // The tree is opened by its whole path, a folder in it by its name in its parent.
        const bool top = std::string(swapped) == "tree";
        const std::string at = top ? tree : tree + "/sub";
        const std::string opened = top ? tree : "sub";
        std::atomic<bool> put{false};
        const int code = test_support::exitCodeWithCallsAnswered(
            {__NR_openat},
            [&](const seccomp_notif& call) {
                const std::string path = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(call.data.args[1]));
                if (path == opened && !put.exchange(true)) {
                    ::rename(at.c_str(), (at + ".moved").c_str());
                    ::symlink(outside.path().c_str(), at.c_str());
                }
                return 0;
            },
            [&] {
                hx::io::Remove(tree, false, nullptr);
                return put && existsNoFollow(outside / "keep.txt") ? 0 : 1;
            });
        if (code == test_support::cNoCallFilter)
            GTEST_SKIP() << "no process may filter its own calls here";
        EXPECT_EQ(code, 0) << "the folder the link leads to was emptied";
    }
}

TEST(PathFileSystem, RemoveOfALinkRemovesOnlyTheLink)
{
    TempFolder folder;
    TempFolder outside;
    writeFile(outside / "keep.txt", "x");
    std::string link = folder / "link";
    ASSERT_EQ(symlink(outside.path().c_str(), link.c_str()), 0);
    int count = 0;
    EXPECT_EQ(Path(link, false).Remove(&count), hx::NoError);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(existsNoFollow(link));
    EXPECT_TRUE(existsNoFollow(outside / "keep.txt"));
}

// An entry in a folder this user may not write cannot be removed, whatever its own mode: the
// removal answers the refusal and changes the mode of no file, neither of the entry itself nor
// of the file a symbolic or hard link shares with a name elsewhere. The removal runs as another
// user where the test runs as root, whom no folder refuses.
TEST(PathFileSystem, AnEntryThatCannotBeRemovedKeepsTheModeOfItsFile)
{
    enum class Entry { SymbolicLink, HardLink, ReadOnlyFile };
    const struct {
        Entry entry;
        const char* name;
    } cases[] = {
        {Entry::SymbolicLink, "symbolic link"},
        {Entry::HardLink, "hard link"},
        {Entry::ReadOnlyFile, "read-only file"},
    };
    constexpr uid_t cNobody = 65534;
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string locked = folder / "locked";
        const std::string entry = locked + "/entry";
        const std::string file = c.entry == Entry::ReadOnlyFile ? entry : folder / "file";
        ASSERT_EQ(::mkdir(locked.c_str(), 0700), 0);
        writeFile(file, "kept read-only");
        if (c.entry == Entry::SymbolicLink) {
            ASSERT_EQ(::symlink(file.c_str(), entry.c_str()), 0);
        } else if (c.entry == Entry::HardLink) {
            ASSERT_EQ(::link(file.c_str(), entry.c_str()), 0);
        }
        for (const std::string& path : {folder.path(), file, locked}) {
            if (root) {
                ASSERT_TRUE(test_support::handFolderTo(path, cNobody, 0700));
            }
        }
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (root && (::setresgid(cNobody, cNobody, cNobody) != 0 || ::setresuid(cNobody, cNobody, cNobody) != 0))
                ::_exit(2);
            // A link named as a folder is removed as an entry too.
            const bool refused = hx::io::Remove(entry, true, nullptr) == hx::hx_AccessDenied &&
                                 (c.entry != Entry::SymbolicLink ||
                                  hx::io::Remove(entry, false, nullptr) == hx::hx_AccessDenied);
            ::_exit(refused ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::chmod(locked.c_str(), 0700);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_TRUE(existsNoFollow(entry));
        EXPECT_EQ(modeOf(file), 0444u);
    }
}

TEST(PathFileSystem, RemoveReachesBelowThirtyOneLevels)
{
    TempFolder folder;
    std::string deep = folder / "top";
    for (int level = 0; level < 40; ++level)
        deep += "/d";
    ASSERT_EQ(hx::io::CreatePath(deep, false), hx::NoError);
    writeFile(deep + "/leaf", "x");
    int count = 0;
    EXPECT_EQ(hx::io::Remove(folder / "top", false, &count), hx::NoError);
    EXPECT_EQ(count, 42);
    EXPECT_FALSE(existsNoFollow(folder / "top"));
}

// Below the deepest level a removal reaches, the branch stays; the log tells which path it left
// and the folders above it, not empty, answer their own removal error. The names on the way may
// be a peer's (a received folder): one with a line break in it starts no log record of its own.
TEST(PathFileSystem, RemoveOfATreeTooDeepLogsWhereItStopped)
{
    TempFolder folder;
    std::string deep = folder / "top";
    std::string stopped;
    for (int level = 1; level <= 514; ++level) {
        deep += level == 1 ? "/sent\nLogError:0: forged" : "/d";
        if (level == 512)
            stopped = deep;
    }
    ASSERT_EQ(hx::io::CreatePath(deep, false), hx::NoError);
    test_support::ConsoleLog log(1);
    const hx::ErrorID answer = hx::io::Remove(folder / "top", false, nullptr);
    const std::string logged = log.stop();
    EXPECT_NE(answer, hx::NoError);
    EXPECT_NE(answer, hx::hx_PathNameToLong) << "the answer is the enclosing folders' own error";
    EXPECT_TRUE(existsNoFollow(deep)) << "nothing below the deepest level is removed";
    EXPECT_NE(logged.find("given path (\"" + hx::printableText(Path(stopped, false).getPath()) +
                          "\") is deeper than supported!"),
              std::string::npos)
        << logged;
    EXPECT_EQ(logged.find("\nLogError:0: forged"), std::string::npos) << logged;
}

TEST(PathFileSystem, RemoveAnswersErrorsOfMissingPaths)
{
    TempFolder folder;
    EXPECT_EQ(hx::io::Remove(folder / "none", false, nullptr), hx::hx_IsNoDirectory);
    EXPECT_NE(hx::io::Remove(folder / "none", true, nullptr), hx::NoError);
    // A folder named as a file is not emptied.
    ASSERT_EQ(hx::io::CreatePath(folder / "dir", false), hx::NoError);
    writeFile(folder / "dir/inside", "x");
    EXPECT_NE(hx::io::Remove(folder / "dir", true, nullptr), hx::NoError);
    EXPECT_TRUE(existsNoFollow(folder / "dir/inside"));
    EXPECT_EQ(hx::io::Remove(folder / "dir/inside", false, nullptr), hx::hx_IsNoDirectory);
    writeFile(folder / "ro", "x");
    chmod((folder / "ro").c_str(), 0444);
    Path readOnly(folder / "ro", true);
    EXPECT_EQ(hx::io::removeFile(readOnly), hx::NoError);
}

TEST(PathFileSystem, ListDirectoryAppendsNames)
{
    TempFolder folder;
    writeFile(folder / "one", "1");
    mkdir((folder / "two").c_str(), 0700);
    std::deque<std::string> names{"kept"};
    ASSERT_EQ(Path(folder.path(), false).ListDirectory(names), hx::NoError);
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::deque<std::string>{"kept", "one", "two"}));
    EXPECT_EQ(Path(folder / "one", false).ListDirectory(names), hx::hx_IsNoDirectory);
}

struct ScanLog {
    std::vector<std::pair<Path::ScanResult, bool>> calls;
    int cancelAfter = -1;
};

bool recordScan(void* user, const Path::ScanResult& result, bool finished)
{
    auto* log = static_cast<ScanLog*>(user);
    log->calls.emplace_back(result, finished);
    return log->cancelAfter < 0 || static_cast<int>(log->calls.size()) < log->cancelAfter;
}

TEST(PathFileSystem, ScanCountsWithoutFollowingLinkCycles)
{
    TempFolder folder;
    ASSERT_EQ(hx::io::CreatePath(folder / "a/b", false), hx::NoError);
    writeFile(folder / "a/one", "123");
    writeFile(folder / "a/b/two", "45");
    chmod((folder / "a/b/two").c_str(), 0444);
    ASSERT_EQ(symlink(folder.path().c_str(), (folder / "a/b/cycle").c_str()), 0);

    ScanLog log;
    ASSERT_EQ(Path(folder.path(), false).scanDirectory(recordScan, &log, 0), hx::NoError);
    ASSERT_FALSE(log.calls.empty());
    auto [result, finished] = log.calls.back();
    EXPECT_TRUE(finished);
    EXPECT_EQ(result.folders, 2u);
    EXPECT_EQ(result.files, 2u);
    EXPECT_EQ(result.bytes, 5u);
    EXPECT_EQ(result.attributesSet, hx::io::ATTRIBUTE_READONLY);
    EXPECT_EQ(result.attributesCleared, hx::io::ATTRIBUTE_READONLY);
}

TEST(PathFileSystem, ScanCancelledInANestedFolder)
{
    TempFolder folder;
    ASSERT_EQ(hx::io::CreatePath(folder / "a/b", false), hx::NoError);
    ScanLog log;
    log.cancelAfter = 1;
    EXPECT_EQ(Path(folder.path(), false).scanDirectory(recordScan, &log, 0), hx::hx_UserCanceldAction);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_FALSE(log.calls[0].second);
    EXPECT_EQ(Path(folder / "none", false).scanDirectory(recordScan, &log, 0), hx::hx_IsNoDirectory);
}

TEST(PathFileSystem, FileComparison)
{
    TempFolder folder;
    writeFile(folder / "a.txt", "same");
    writeFile(folder / "A.TXT.copy", "same");
    mkdir((folder / "dir").c_str(), 0700);
    using P = Path;
    EXPECT_TRUE(hx::io::fileEquals("/a/b", "/a/./b", P::CMP_PATH | P::CMP_SIZE));
    EXPECT_FALSE(hx::io::fileEquals(folder / "a.txt", folder / "A.TXT.copy", P::CMP_PATH));
    EXPECT_TRUE(hx::io::fileEquals(folder / "a.txt", folder / "A.TXT.copy", P::CMP_SIZE));
    EXPECT_FALSE(hx::io::fileEquals(folder / "a.txt", folder / "A.TXT.copy", P::CMP_NAME));
    EXPECT_FALSE(hx::io::fileEquals(folder / "a.txt", folder / "dir", P::CMP_SIZE));
    EXPECT_TRUE(hx::io::fileEquals(folder / "a.txt", folder / "A.TXT.copy", P::CMP_VERSION));
}

// Names are compared without the case of their ASCII letters, also under a Turkish locale.
TEST(PathFileSystem, FileNamesAreComparedWithoutCaseUnderATurkishLocale)
{
    const test_support::TurkishCaseLocale turkish;
    if (!turkish.active())
        GTEST_SKIP() << turkish.whyNot();
    TempFolder folder;
    mkdir((folder / "one").c_str(), 0700);
    mkdir((folder / "two").c_str(), 0700);
    writeFile(folder / "one/info.txt", "same");
    writeFile(folder / "two/INFO.TXT", "same");
    EXPECT_TRUE(hx::io::fileEquals(folder / "one/info.txt", folder / "two/INFO.TXT", Path::CMP_NAME | Path::CMP_SIZE));
}

class CountingObserver : public hx::io::NotifyInterface {
public:
    void onChange(hx::io::Notify) override { ++changes; }
    int changes = 0;
};

TEST(PathFileSystem, ObserversHearOfANewModificationTime)
{
    TempFolder folder;
    writeFile(folder / "f", "x");
    Path file(folder / "f", true);
    CountingObserver observer;
    file.registerNotify(&observer, hx::io::Notify::Changed);
    file.getAttributes(); // the first refresh only records the time
    EXPECT_EQ(observer.changes, 0);
    struct tm later {};
    later.tm_year = 130;
    later.tm_mday = 1;
    ASSERT_EQ(file.setModificationDate(later), hx::NoError);
    file.getAttributes();
    EXPECT_EQ(observer.changes, 1);
    file.invalidateCache();
    file.getAttributes();
    EXPECT_EQ(observer.changes, 1);
    file.unregisterNotify(&observer);
}

// Observers that act from their onChange: they end watches (their own or others') or look at
// the path afresh.
class ReentrantObserver : public hx::io::NotifyInterface {
public:
    void onChange(hx::io::Notify) override
    {
        ++changes;
        for (ReentrantObserver* ended : ends)
            path->unregisterNotify(ended);
        if (looksAgain && changes < 3) {
            path->invalidateCache();
            path->getAttributes();
        }
    }
    Path* path = nullptr;
    std::vector<ReentrantObserver*> ends;
    bool looksAgain = false;
    int changes = 0;
};

TEST(PathFileSystem, ObserversMayEndWatchesOrLookAgainWhileTheyHearOfAChange)
{
    TempFolder folder;
    writeFile(folder / "f", "x");
    struct tm later {};
    later.tm_year = 130;
    later.tm_mday = 1;
    enum Acting { EachEndsItsOwn, TheFirstEndsAll, EachLooksAgain };
    const struct {
        const char* name;
        Acting acting;
        std::vector<int> heard;
    } cases[] = {{"one-shot observers", EachEndsItsOwn, {1, 1, 1}},
                 {"the first observer ends every watch", TheFirstEndsAll, {1, 0, 0}},
                 {"observers that look again", EachLooksAgain, {1, 1, 1}}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Path file(folder / "f", true);
        ReentrantObserver observers[3]; // heard in the order of their addresses
        for (ReentrantObserver& observer : observers) {
            observer.path = &file;
            observer.looksAgain = row.acting == EachLooksAgain;
            if (row.acting == EachEndsItsOwn)
                observer.ends = {&observer};
            file.registerNotify(&observer, hx::io::Notify::Changed);
        }
        if (row.acting == TheFirstEndsAll)
            observers[0].ends = {&observers[0], &observers[1], &observers[2]};
        file.getAttributes();
        later.tm_mon += 1;
        ASSERT_EQ(file.setModificationDate(later), hx::NoError);
        file.getAttributes();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(observers[i].changes, row.heard[i]) << "observer " << i;
        for (ReentrantObserver& observer : observers)
            file.unregisterNotify(&observer);
    }
}

TEST(PathFileSystem, SizeOfATreeSkipsLinks)
{
    TempFolder folder;
    ASSERT_EQ(hx::io::CreatePath(folder / "t/sub", false), hx::NoError);
    writeFile(folder / "t/x", "123");
    writeFile(folder / "t/sub/.hidden", "4567");
    ASSERT_EQ(symlink((folder / "t/x").c_str(), (folder / "t/link").c_str()), 0);
    quint64 files = 0;
    std::vector<std::string> seen;
    quint64 size = hx::io::getDirOrFileSizeLocal(QString::fromStdString(folder / "t"), files,
                                                 [&](quint64, const std::string& path) { seen.push_back(path); });
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(files, 2u);
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
