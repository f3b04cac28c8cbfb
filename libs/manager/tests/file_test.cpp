#include "io/File.h"
#include "mem/MemoryAtomList.h"
#include "io/Path.h"
#include "io/unix/LockCompanion.h"
#include "io/unix/RegularFile.h"

#include "support/CompiledLocale.h"
#include "support/ConsoleLog.h"
#include "support/FilteredCalls.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <fstream>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <grp.h>
#include <iterator>
#include <sched.h>
#include <string>
#include <vector>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using hx::io::File;
using test_support::existsNoFollow;
using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

namespace {

TEST(File, ExclusiveOpenHoldsTheLockCompanion)
{
    TempFolder folder;
    std::string name = folder / "app.log";
    SmartPtr<File> first(new File(name, "we"));
    ASSERT_TRUE(first->isOpen());
    EXPECT_TRUE(existsNoFollow(name));
    EXPECT_TRUE(existsNoFollow(name + ".lock"));

    File second;
    errno = 0;
    EXPECT_FALSE(second.Open(name, "we"));
    EXPECT_EQ(errno, EBUSY);
    EXPECT_FALSE(second.isOpen());

    EXPECT_TRUE(first->Close());
    EXPECT_FALSE(existsNoFollow(name + ".lock"));
    EXPECT_TRUE(second.Open(name, "we"));
}

TEST(File, LeftOverCompanionDoesNotBlock)
{
    TempFolder folder;
    std::string name = folder / "app.log";
    writeFile(name + ".lock", "");
    File file(name, "we");
    EXPECT_TRUE(file.isOpen());
    file.Close();
    EXPECT_FALSE(existsNoFollow(name + ".lock"));
}

TEST(File, PlantedCompanionsAreReplacedNotObeyed)
{
    TempFolder folder;
    TempFolder outside;
    std::string name = folder / "app.log";
    writeFile(outside / "victim", "keep");
    // A link planted at the companion's name is neither followed nor obeyed.
    ASSERT_EQ(symlink((outside / "victim").c_str(), (name + ".lock").c_str()), 0);
    {
        File file(name, "we");
        EXPECT_TRUE(file.isOpen());
    }
    EXPECT_EQ(readFile(outside / "victim"), "keep");

    if (geteuid() != 0)
        GTEST_SKIP() << "handing a companion to another user needs root";
    // Another user's companion, even one locked by that user, cannot block the file.
    writeFile(name + ".lock", "");
    ASSERT_EQ(chown((name + ".lock").c_str(), 65534, 65534), 0);
    int foreign = open((name + ".lock").c_str(), O_RDWR);
    ASSERT_GE(foreign, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(foreign, F_OFD_SETLK, &lock), 0);
    File file(name, "we");
    EXPECT_TRUE(file.isOpen());
    close(foreign);
}

// Between an open's open of the companion and its lock, a releasing holder may remove the
// companion and another open make a new one: the lock then holds a file no name leads to, and
// the next open would hold the file too. The open that finds another file at the name starts over.
TEST(File, AnOpenWhoseCompanionWasReplacedBeforeItsLockStartsOver)
{
    TempFolder folder;
    const std::string name = folder / "app.log";
    const std::string companion = name + ".lock";
    std::atomic<bool> replaced{false};
    const int code = test_support::exitCodeWithCallsAnswered(
        {__NR_fcntl},
        [&](const seccomp_notif& call) {
            if (call.data.args[1] == F_OFD_SETLK && !replaced.exchange(true)) {
                ::unlink(companion.c_str());
                ::close(::open(companion.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            }
            return 0;
        },
        [&] {
            File first(name, "we");
            File second;
            const bool held = first.isOpen() && existsNoFollow(companion);
            return held && !second.Open(name, "we") && errno == EBUSY ? 0 : 1;
        });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(code, 0) << "the removed companion's lock was taken for the file's";
}

// The tidy of companions left by killed runs looks at one, opens it and locks it: a companion
// put at its name meanwhile, a new holder's or another user's, is not the one it found, and stays.
TEST(File, TheTidyLeavesACompanionPutAtTheNameOfAnAbandonedOne)
{
    TempFolder folder;
    const std::string companion = folder / "old.txt.lock";
    const std::string other = folder / "other";
    const struct {
        const char* what;
        int call;
        bool needsRoot;
    } rows[] = {
        {"a new holder's, made before the lock", __NR_fcntl, false},
        {"another user's, put there before the open", __NR_openat, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && geteuid() != 0)
            continue; // only root hands a file to another user
        writeFile(companion, "");
        writeFile(other, "");
        if (row.needsRoot) {
            ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
        }
        std::atomic<bool> put{false};
        const int code = test_support::exitCodeWithCallsAnswered(
            {row.call},
            [&](const seccomp_notif& call) {
                const bool ours = row.call == __NR_fcntl
                                      ? call.data.args[1] == F_OFD_SETLK
                                      : companion == reinterpret_cast<const char*>(static_cast<std::uintptr_t>(call.data.args[1]));
                if (ours && !put.exchange(true))
                    ::rename(other.c_str(), companion.c_str());
                return 0;
            },
            [&] {
                hx::io::LockCompanion::removeAbandoned(folder.path(), ".txt");
                return put && existsNoFollow(companion) ? 0 : 1;
            });
        if (code == test_support::cNoCallFilter)
            GTEST_SKIP() << "no process may filter its own calls here";
        EXPECT_EQ(code, 0) << "the companion put at the name was removed";
        ::unlink(companion.c_str());
    }
}

TEST(File, ExclusiveOpenDoesNotWriteThroughALink)
{
    TempFolder folder;
    TempFolder outside;
    writeFile(outside / "victim", "keep");
    ASSERT_EQ(symlink((outside / "victim").c_str(), (folder / "app.log").c_str()), 0);
    File file(folder / "app.log", "we");
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(readFile(outside / "victim"), "keep");
    EXPECT_FALSE(existsNoFollow(folder / "app.log.lock"));
}

// A name that is the person's own to place may be a link to a file kept elsewhere, which is
// opened, but what lies there may also be a pipe, which holds no open, or a folder: only a regular
// file is taken, and read from blocking as usual.
TEST(File, AnOpenFollowingLinksTakesOnlyARegularFileAndWaitsForNoPipe)
{
    TempFolder folder;
    writeFile(folder / "kept", "bytes");
    ASSERT_EQ(symlink((folder / "kept").c_str(), (folder / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    const struct {
        const char* name;
        int error;
    } rows[] = {{"kept", 0}, {"link", 0}, {"pipe", EINVAL}, {".", EINVAL}, {"missing", ENOENT}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = folder / row.name;
        std::future<std::pair<int, int>> opened = std::async(std::launch::async, [&name] {
            const int fd = hx::io::openRegularFollowingLinks(name, O_RDONLY);
            return std::make_pair(fd, fd < 0 ? errno : 0);
        });
        if (opened.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
            // A writer that closes at once lets a held open go on.
            const int writer = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
            ADD_FAILURE() << "the open waits on the pipe";
        }
        const auto [fd, error] = opened.get();
        EXPECT_EQ(error, row.error);
        if (fd < 0)
            continue;
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        char bytes[8] = {};
        EXPECT_EQ(read(fd, bytes, sizeof bytes), 5);
        EXPECT_STREQ(bytes, "bytes");
        close(fd);
    }
}

namespace {

// The ways the log, the session records and the recordings make their files and folders.
const struct {
    const char* what;
    std::function<bool(const std::string& name)> make;
} cLogAndRecordingMakers[] = {
    {"a file in a shared folder", [](const std::string& name) { return File(name, "wbs").isOpen(); }},
    {"an exclusive file", [](const std::string& name) { return File(name, "we").isOpen(); }},
    {"the session record", [](const std::string& name) {
         const int fd = hx::io::openRegularFile(name, O_WRONLY | O_CREAT, 0644);
         return fd >= 0 && close(fd) == 0;
     }},
    {"shared folders", [](const std::string& name) { return hx::io::createSharedFolders(name) == hx::NoError; }},
    {"a session's log folder", [](const std::string& name) { return hx::io::CreatePath(name, false) == hx::NoError; }},
    {"the folders of a recording", [](const std::string& name) {
         return hx::io::CreatePath(name + "/movie.swf", true) == hx::NoError;
     }},
};

} // namespace

// A folder on the way to a log or a recording may be a name another user took in a shared
// folder: a link of that user's there leads neither a file nor its folders into the folder it
// names, nor does something else than a folder; a link of the user's own or root's still does.
TEST(File, NoFileOrFolderIsMadeThroughAnotherUsersLinkOnTheWay)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a link to another user needs root";
    const struct {
        const char* what;
        uid_t owner;
        bool folder;
    } ways[] = {
        {"another user's link", 65534, false},
        {"a file in a folder's place", 0, true},
        {"root's link", 0, false},
    };
    for (const auto& maker : cLogAndRecordingMakers) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(maker.what) + ", " + way.what);
            TempFolder shared;
            TempFolder victim;
            const std::string at = shared / "quvenal";
            if (way.folder) {
                writeFile(at, "");
            } else {
                ASSERT_EQ(symlink(victim.path().c_str(), at.c_str()), 0);
                ASSERT_EQ(lchown(at.c_str(), way.owner, way.owner), 0);
            }
            const bool trusted = !way.folder && way.owner == 0;
            ASSERT_EQ(hx::io::createSharedFolders(victim / "melko"), hx::NoError);
            EXPECT_EQ(maker.make(at + "/melko/notes.txt"), trusted);
            EXPECT_EQ(existsNoFollow(victim / "melko/notes.txt"), trusted);
        }
    }
}

// Another user who owns a folder on the way to a log or a recording, or may write to one before
// the folder that holds the file, may swap the folder below it for a link once it was looked at:
// nothing is made there. A sticky folder of root's, such as /tmp, keeps names to their owners,
// and the folder that holds the file may be open to all, as its name is opened without
// following a link.
TEST(File, NoFileOrFolderIsMadeWhereAnotherUserMaySwapAFolderOnTheWay)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    const struct {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool made;
        std::optional<gid_t> group = std::nullopt;
    } folders[] = {
        {"another user's", 65534, 0755, false},
        {"another user's, sticky", 65534, 01777, false},
        {"root's, open to all", 0, 0777, false},
        {"root's, open to a group many users share", 0, 0775, false, test_support::cGroupOfManyUsers},
        {"root's, sticky and open to all", 0, 01777, true},
        {"this user's", geteuid(), 0755, true},
    };
    for (const auto& maker : cLogAndRecordingMakers) {
        for (const auto& folder : folders) {
            SCOPED_TRACE(std::string(maker.what) + " below a folder " + folder.what);
            TempFolder shared;
            const std::string at = shared / "quvenal";
            ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
            ASSERT_EQ(hx::io::createSharedFolders(at + "/melko"), hx::NoError);
            ASSERT_TRUE(test_support::handFolderTo(at, folder.owner, folder.mode, folder.group));
            EXPECT_EQ(maker.make(at + "/melko/notes.txt"), folder.made);
            EXPECT_EQ(existsNoFollow(at + "/melko/notes.txt"), folder.made);
        }
    }
    for (const char* name : {"log.txt", "sessions.txt"}) {
        SCOPED_TRACE(std::string("a file in root's folder open to all: ") + name);
        TempFolder shared;
        ASSERT_EQ(chmod(shared.path().c_str(), 0777), 0);
        EXPECT_TRUE(File(shared / name, "we").isOpen());
        const int fd = hx::io::openRegularFile(shared / (std::string("record-") + name), O_WRONLY | O_CREAT, 0644);
        EXPECT_GE(fd, 0);
        if (fd >= 0)
            close(fd);
    }
}

// The shared root's stores take no folder on the way that another user owns or that others may
// write to, where he could swap what lies at the file's name after it was looked at, nor one a
// link leads to; a sticky folder, as the shared root itself may be, keeps names to their owners.
TEST(File, AWayThroughOwnFoldersTakesNoFolderOthersMayWriteToOrOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    const struct {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool taken;
        std::optional<gid_t> group = std::nullopt;
    } folders[] = {
        {"this user's", geteuid(), 0755, true},
        {"root's, sticky and open to all", 0, 01777, true},
        {"open to all", 0, 0777, false},
        {"open to a group many users share", 0, 0775, false, test_support::cGroupOfManyUsers},
        {"another user's", 65534, 0755, false},
        {"another user's, sticky", 65534, 01777, false},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.what);
        TempFolder shared;
        const std::string at = shared / "quvenal";
        ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
        ASSERT_TRUE(test_support::handFolderTo(at, folder.owner, folder.mode, folder.group));
        const std::string file = at + "/melko/melko.ini";
        EXPECT_EQ(hx::io::resolveThroughOwnFolders(file).has_value(), folder.taken);
        EXPECT_EQ(hx::io::isReachedThroughOwnFolders(file), folder.taken);
        EXPECT_TRUE(hx::io::resolveWithoutOthersLinks(file)) << "for links alone the folder is no matter";
        TempFolder elsewhere;
        const std::string link = elsewhere / "to-quvenal";
        ASSERT_EQ(symlink(at.c_str(), link.c_str()), 0);
        EXPECT_EQ(hx::io::isReachedThroughOwnFolders(link + "/melko.ini"), folder.taken) << "through root's link";
    }
}

// Under a umask that takes the owner's own bits (277) the folders made for session logs,
// recordings and updates were 0500, and a user who is no root could put nothing in them; what the
// umask gives the group and others stays as it is.
TEST(File, MadeFoldersAreTheOwnersToWriteWhateverTheUmask)
{
    const struct {
        mode_t mask;
        mode_t mode;
    } cases[] = {{0277, 0700}, {0377, 0700}, {0237, 0740}, {0027, 0750}, {0022, 0755}};
    for (const auto& made : cases) {
        SCOPED_TRACE(std::to_string(made.mask));
        TempFolder folder;
        const mode_t saved = ::umask(made.mask);
        const hx::ErrorID result = hx::io::Path(folder / "sessions/2027", false).CreatePath();
        ::umask(saved);
        ASSERT_EQ(result, hx::NoError);
        for (const char* name : {"sessions", "sessions/2027"})
            EXPECT_EQ(test_support::modeOf(folder / name), made.mode) << name;
    }
}

// Every user's client reads the shared folders: each made is 0755 whatever the umask, one that
// takes the owner's own bits or closes them to others included.
TEST(File, SharedFoldersAre0755WhateverTheUmask)
{
    for (const mode_t mask : {0000, 0077, 0277, 0777}) {
        SCOPED_TRACE(std::to_string(mask));
        TempFolder folder;
        const mode_t saved = ::umask(mask);
        const hx::ErrorID result = hx::io::createSharedFolders(folder / "shared/melko");
        ::umask(saved);
        ASSERT_EQ(result, hx::NoError);
        for (const char* name : {"shared", "shared/melko"})
            EXPECT_EQ(test_support::modeOf(folder / name), 0755u) << name;
    }
}

namespace {

// Whether this user has a group of his own: his primary group, named as he is, with no other
// member (as where each account gets such a group and the login's umask is 002).
bool hasPrivateGroup()
{
    const struct passwd* user = getpwuid(geteuid());
    if (!user || user->pw_gid != getegid())
        return false;
    const std::string name = user->pw_name;
    const struct group* own = getgrgid(user->pw_gid);
    if (!own || name != own->gr_name)
        return false;
    for (char** member = own->gr_mem; *member; ++member)
        if (name != *member)
            return false;
    return true;
}

} // namespace

// Folders the product makes under a umask of 002 are open to the user's own group: where that
// group is his alone, the way is his, and logs, session records and stores are made there.
TEST(File, AFolderOpenOnlyToItsOwnersPrivateGroupIsOwn)
{
    if (!hasPrivateGroup())
        GTEST_SKIP() << "this user has no group of his own";
    const struct {
        const char* what;
        mode_t mode;
        bool taken;
    } folders[] = {
        {"open to the owner's group", 0775, true},
        {"open to the owner's group and to all", 0777, false},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.what);
        TempFolder home;
        const std::string at = home / "logs";
        ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((at + "/melko").c_str(), 0700), 0);
        ASSERT_EQ(chmod(at.c_str(), folder.mode), 0);
        EXPECT_EQ(hx::io::isReachedThroughOwnFolders(at + "/melko/melko.ini"), folder.taken);
        const int fd = hx::io::openRegularFile(at + "/melko/sessions.txt", O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(fd >= 0, folder.taken) << (fd < 0 ? std::strerror(errno) : "");
        if (fd >= 0)
            close(fd);
    }
}

// Another account writes to the user's group's folders when that group is its primary group or
// when a second group of the same id lists it, whatever the user's own group entry says; an
// account or group file read only up to a long entry is no proof of either. The system's files
// are seen in a mount namespace with such entries.
TEST(File, AGroupAnotherAccountWritesThroughIsNoPrivateGroup)
{
    if (geteuid() != 0 || !hasPrivateGroup())
        GTEST_SKIP() << "seeing other account files needs root with a group of his own";
    TempFolder home;
    const std::string at = home / "logs";
    ASSERT_EQ(mkdir(at.c_str(), 0775), 0);
    ASSERT_EQ(chmod(at.c_str(), 0775), 0);
    ASSERT_TRUE(hx::io::isReachedThroughOwnFolders(at + "/melko.ini"));
    const std::string gid = std::to_string(getegid());
    const std::string intruder = "intruder:x:4243:" + gid + "::/nonexistent:/usr/sbin/nologin\n";
    const std::string longAccount = "longname:x:4244:4244:" + std::string(40000, 'g') + ":/nonexistent:/bin/false\n";
    const std::string longGroup = "big:x:4245:" + std::string(40000, 'g') + "\n";
    const struct {
        const char* what;
        std::string accounts;
        std::string groups;
        bool taken;
    } cases[] = {
        {"another account with the group as its primary", intruder, "", false},
        {"a second group of the id listing another account", "", "shared:x:" + gid + ":intruder\n", false},
        {"a second group of the id under another name", "", "shared:x:" + gid + ":\n", false},
        {"that account after an account entry of 40000 bytes", longAccount + intruder, "", false},
        {"that second group after a group entry of 40000 bytes", "", longGroup + "shared:x:" + gid + ":intruder\n",
         false},
        {"long entries of others alone", longAccount, longGroup, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string accounts = home / "passwd";
        const std::string groups = home / "group";
        test_support::writeFile(accounts, readFile("/etc/passwd") + c.accounts);
        test_support::writeFile(groups, readFile("/etc/group") + c.groups);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(accounts.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
                mount(groups.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
                _exit(77);
            _exit(hx::io::isReachedThroughOwnFolders(at + "/melko.ini") ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no mount namespace may be made here";
        EXPECT_EQ(WEXITSTATUS(status) == 1, c.taken);
    }
}

namespace {

// Enters a user namespace of its own that maps only this process's ids, as a sandbox or a
// rootless container does; root's folders then show as the overflow id. As root the process
// first takes an id of its own, so that root stays unmapped.
bool enterNamespaceWithoutRoot()
{
    const uid_t user = geteuid() == 0 ? 4242 : geteuid();
    const gid_t group = getegid() == 0 ? 4242 : getegid();
    // a process that changed its ids is no longer dumpable, and its /proc files root's
    if ((geteuid() == 0 && (setresgid(group, group, group) != 0 || setresuid(user, user, user) != 0 ||
                            prctl(PR_SET_DUMPABLE, 1) != 0)) ||
        unshare(CLONE_NEWUSER) != 0)
        return false;
    const auto write = [](const char* file, const std::string& text) {
        std::ofstream out(file);
        out << text;
        return static_cast<bool>(out.flush());
    };
    return write("/proc/self/setgroups", "deny") &&
           write("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") &&
           write("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1");
}

} // namespace

// In a user namespace that maps root to no id, "/" and "/tmp" belong to the overflow id: their
// modes still decide, so the stores, logs and recordings below the user's own folders are
// written as elsewhere.
TEST(File, AWayThroughOwnFoldersHoldsInANamespaceThatMapsNoRoot)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!enterNamespaceWithoutRoot())
            _exit(77);
        char folder[] = "/tmp/melko-namespace-XXXXXX";
        if (!mkdtemp(folder))
            _exit(2);
        const bool taken = hx::io::resolveThroughOwnFolders(std::string(folder) + "/melko.ini").has_value() &&
                           hx::io::isReachedKeptFromOthers(std::string(folder) + "/Logging/log.txt");
        rmdir(folder);
        _exit(taken ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no user namespace may be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(File, OpenFailures)
{
    TempFolder folder;
    File file;
    EXPECT_FALSE(file.Open(folder / "x", ""));
    EXPECT_FALSE(file.Open(folder / "missing", "rb"));
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(file.Flush());
}

TEST(File, ReadWriteSeekLengthAndTruncate)
{
    TempFolder folder;
    std::string name = folder / "data";
    writeFile(name, std::string(100, 'a'));
    File file(name, "r+b");
    ASSERT_TRUE(file.isOpen());
    EXPECT_FALSE(file.Open(folder / "other", "wb")); // an open File is not reopened
    EXPECT_FALSE(existsNoFollow(folder / "other"));
    EXPECT_EQ(file.getName(), name);
    ASSERT_TRUE(file.Seek(60, hx::io::SEEK_MODE_BEGIN));
    char buffer[100];
    EXPECT_EQ(file.Read(buffer, 100), 40u);
    EXPECT_TRUE(file.Eof());
    EXPECT_FALSE(file.Error());
    ASSERT_TRUE(file.Seek(10, hx::io::SEEK_MODE_BEGIN));
    EXPECT_EQ(file.Length(), 100);
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.Write("xyz"), 3u);
    EXPECT_EQ(file.Write(""), 0u);
    EXPECT_TRUE(file.Seek(-3, hx::io::SEEK_MODE_CURRENT));
    EXPECT_TRUE(file.Truncate());
    file.Close();
    EXPECT_EQ(readFile(name), std::string(10, 'a'));
}

TEST(File, LazyOpenRetriesOnlyWhileTheFileExists)
{
    TempFolder folder;
    File missing;
    EXPECT_EQ(missing.LazyOpen((folder / "no/such/file").c_str(), "ab", 10, 50), hx::hx_CouldNotOpenFile);

    std::string name = folder / "busy.log";
    File holder(name, "we");
    ASSERT_TRUE(holder.isOpen());
    File second;
    EXPECT_EQ(second.LazyOpen(name.c_str(), "we", 3, 0), hx::hx_CouldNotOpenFile);
    holder.Close();
    EXPECT_EQ(second.LazyOpen(name.c_str(), "we", 3, 0), hx::NoError);
}

TEST(File, TemporaryFilesAreNewAndPrivate)
{
    File a;
    File b;
    ASSERT_TRUE(a.OpenTemporary());
    ASSERT_TRUE(b.OpenTemporary());
    EXPECT_NE(a.getName(), b.getName());
    struct stat st {};
    ASSERT_EQ(lstat(a.getName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(a.Write("temp"), 4u);
    EXPECT_TRUE(a.Seek(0, hx::io::SEEK_MODE_BEGIN));
    char buffer[8] = {};
    EXPECT_EQ(a.Read(buffer, sizeof buffer), 4u);
    a.Close();
    b.Close();
    hx::io::Path::Exit(); // removes the private folder with both files
    EXPECT_FALSE(existsNoFollow(a.getName()));
}

TEST(File, ModificationDateAndExecutableFlag)
{
    TempFolder folder;
    std::string name = folder / "tool";
    File file(name, "wb");
    ASSERT_TRUE(file.isOpen());
    struct tm when {};
    when.tm_year = 110;
    when.tm_mday = 2;
    EXPECT_EQ(file.setModificationDate(when), hx::NoError);
    EXPECT_EQ(hx::io::Path(name, true).getModificationDate().tm_year, 110);
    EXPECT_EQ(file.setExecutableFlag(), hx::NoError);
    struct stat st {};
    stat(name.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    file.Close();
    EXPECT_EQ(file.setExecutableFlag(), hx::hx_CouldNotWriteFile);
}

// Zip extraction marks an entry executable once it is written: a name swapped for a link in
// between must not pass the mode on to the file the link leads to.
TEST(File, TheExecutableFlagGoesOntoTheOpenFileNotOntoWhatNowStandsAtItsName)
{
    TempFolder folder;
    const std::string name = folder / "tool", moved = folder / "moved", other = folder / "other";
    writeFile(other, "someone else's");
    File file(name, "wb");
    ASSERT_TRUE(file.isOpen());
    ASSERT_EQ(::rename(name.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(other.c_str(), name.c_str()), 0);
    EXPECT_EQ(file.setExecutableFlag(), hx::NoError);
    struct stat st {};
    ASSERT_EQ(::stat(moved.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST(File, ResourcesAreReadInPlaceOfFiles)
{
    static char bytes[] = "resource";
    hx::io::LocalFile::g_fileNames["BUILTIN.TXT"] = {bytes, 8};
    File file("builtin.txt", "rb");
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.Length(), 8);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 8u);
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.Write("x"), 0u);
    EXPECT_FALSE(file.Truncate());
    EXPECT_EQ(file.setModificationDate(tm{}), hx::hx_CouldNotOpenFile);
    EXPECT_FALSE(File("builtin.txt", "r#").isOpen()); // no cached copies on this platform

    hx::io::LocalFile resource;
    ASSERT_EQ(resource.Open("Builtin.txt"), hx::NoError);
    ASSERT_EQ(resource.Seek(3, hx::io::SEEK_MODE_BEGIN), hx::NoError);
    EXPECT_EQ(resource.Seek(-1, hx::io::SEEK_MODE_BEGIN), hx::hx_InvalidOffset);
    EXPECT_EQ(resource.Tell(), 3);
    EXPECT_EQ(resource.Seek(-2, hx::io::SEEK_MODE_END), hx::NoError);
    EXPECT_EQ(resource.Tell(), 6);
    hx::io::LocalFile::g_fileNames.clear();
    EXPECT_EQ(hx::io::LocalFile().Open("builtin.txt"), hx::hx_CouldNotOpenFile);
}

// A resource's name is found whatever the case of its letters, also under a Turkish locale,
// whose upper case of 'i' is not a byte.
TEST(File, ResourcesAreFoundByNameUnderATurkishLocale)
{
    const test_support::TurkishCaseLocale turkish;
    if (!turkish.active())
        GTEST_SKIP() << turkish.whyNot();
    static char bytes[] = "resource";
    hx::io::LocalFile::g_fileNames["BUILTIN.TXT"] = {bytes, 8};
    EXPECT_EQ(hx::io::LocalFile::Exists("builtin.txt"), 8u);
    EXPECT_TRUE(File("Builtin.txt", "rb").isOpen());
    hx::io::LocalFile::g_fileNames.clear();
}

TEST(File, FailuresWriteTheirErrorRecords)
{
    TempFolder folder;
    // A pipe has no position; opened for reading and writing it opens without a partner.
    const std::string pipe = folder / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    static char bytes[] = "resource";
    hx::io::LocalFile::g_fileNames["BUILTIN.TXT"] = {bytes, 8};
    writeFile(folder / "plain", "x");
    const std::string noPosition = "Can't find current position in file '" + pipe + "'\n";
    struct Case {
        const char* operation;
        std::function<bool()> failsWithItsAnswer;
        std::string record;
    };
    const Case cases[] = {
        {"Tell", [&] { return File(pipe, "r+").Tell() == -1; }, noPosition},
        {"Length", [&] { return File(pipe, "r+").Length() == -1; }, noPosition},
        {"Truncate", [&] { return !File(pipe, "r+").Truncate(); }, noPosition},
        {"setModificationDate of a resource",
         [] { return File("builtin.txt", "rb").setModificationDate(tm{}) == hx::hx_CouldNotOpenFile; },
         "Not supported for local files\n"},
        {"CreatePath under a file",
         [&] { return hx::io::CreatePath(folder / "plain/sub", false) != hx::NoError; },
         "ACE could not create path '" + (folder / "plain/sub") + "' due to: "},
    };
    std::vector<bool> answers;
    std::vector<std::string> logged;
    test_support::ConsoleLog log(1);
    for (const Case& c : cases) {
        answers.push_back(c.failsWithItsAnswer());
        logged.push_back(log.take());
    }
    log.stop(); // the checks' own messages must reach the output
    hx::io::LocalFile::g_fileNames.clear();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(answers[i]) << cases[i].operation;
        EXPECT_NE(logged[i].find(cases[i].record), std::string::npos) << cases[i].operation << " logged: " << logged[i];
    }
}

// A file's name may come from outside (a recording's folder typed by the user, a session's
// name): the records of its failures name it escaped, so that no line break or terminal
// control of it forges a record of its own or reaches the terminal.
TEST(File, AFailureNamesAFileWhoseNameHoldsControlsEscaped)
{
    TempFolder folder;
    const std::string odd = "x\nLogError:1: forged\x1b[2J";
    const std::string escaped = folder / "x\\nLogError:1: forged\\x1b[2J";
    const std::string busy = folder / (odd + ".log");
    File holder(busy, "we");
    ASSERT_TRUE(holder.isOpen());
    const std::string full = folder / (odd + ".full"); // a disk with no room at all
    ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
    const std::string pipe = folder / (odd + ".pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        const char* operation;
        std::function<bool()> fails;
        std::string record;
    } cases[] = {
        {"LazyOpen", [&] { return File().LazyOpen(busy.c_str(), "we", 1, 0) == hx::hx_CouldNotOpenFile; },
         "could not open : \"" + escaped + ".log\""},
        {"Write", [&] { return File(full, "w").Write(std::string(1 << 17, 'x').data(), 1 << 17) < (1 << 17); },
         "Write error on file '" + escaped + ".full'"},
        {"Tell", [&] { return File(pipe, "r+").Tell() == -1; },
         "Can't find current position in file '" + escaped + ".pipe'"},
    };
    for (const auto& c : cases) {
        test_support::ConsoleLog log(1);
        const bool failed = c.fails();
        const std::string logged = log.stop();
        EXPECT_TRUE(failed) << c.operation;
        EXPECT_NE(logged.find(c.record), std::string::npos) << c.operation << " logged: " << logged;
        EXPECT_EQ(logged.find('\x1b'), std::string::npos) << c.operation << " logged: " << logged;
    }
}

TEST(File, ConsoleIsNotImplemented)
{
    EXPECT_EQ(hx::io::Console::alloc(), hx::melko_NotImplemented);
    EXPECT_EQ(hx::io::Console::attach(0), hx::melko_NotImplemented);
    EXPECT_EQ(hx::io::Console::detach(), hx::melko_NotImplemented);
}

} // namespace

TEST(FileByteBuffer, WritesAndReadsAList)
{
    test_support::TempFolder folder;
    hx::mem::MemoryAtomList out;
    std::string payload(20000, 'x');
    payload[7] = '\0';
    out.write(payload);
    out.write(payload);
    {
        SmartPtr<hx::io::File> file(new hx::io::File);
        ASSERT_TRUE(file->Open(folder / "list.bin", "wb"));
        EXPECT_EQ(file->Write(out), out.length());
    }
    SmartPtr<hx::io::File> file(new hx::io::File);
    ASSERT_TRUE(file->Open(folder / "list.bin", "rb"));
    hx::mem::MemoryAtomList in;
    EXPECT_EQ(file->Read(in, 100000), 40000u);
    EXPECT_EQ(hx::mem::MemoryAtomList::compare(in, out, nullptr), 0);
}
