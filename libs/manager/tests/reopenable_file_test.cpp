#include "io/unix/ReopenableFile.h"

#include "io/unix/HeldOpenFile.h"
#include "support/Nobody.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using test_support::TempFolder;

namespace {

void plantReadOnly(const std::string& file)
{
    test_support::writeFile(file, "an earlier start's records\n");
    ASSERT_EQ(::chown(file.c_str(), test_support::cNobody, test_support::cNobody), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
}

// The open as nobody under a umask that takes the owner's own bits: 0 when it opened, else errno.
[[noreturn]] void openAsNobody(const std::string& file)
{
    if (!test_support::becomeNobody())
        std::_Exit(255);
    ::umask(0277);
    const int fd = hx::io::openReopenableFile(file, O_WRONLY | O_CREAT, 0644);
    std::_Exit(fd >= 0 ? 0 : errno);
}

} // namespace

// A file opened again later keeps its owner's read and write bits whatever the umask took, and
// one an earlier start left read-only gets them back; but not where another user may swap a
// folder on the way, as the file changed at its name may then be another one: it stays refused.
TEST(ReopenableFile, KeepsItsOwnersBitsWhereNoOtherUserMaySwapIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    TempFolder base;
    ASSERT_TRUE(test_support::handFolderTo(base.path(), test_support::cNobody, 0700));
    ASSERT_EQ(::mkdir((base / "open").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((base / "open").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((base / "open/inner").c_str(), 0700), 0);
    ASSERT_TRUE(test_support::handFolderTo(base / "open/inner", test_support::cNobody, 0700));
    const struct {
        const char* what;
        std::string file;
        bool leftReadOnly;
        int answer; // 0 for an open, else the error
        unsigned mode;
    } rows[] = {
        {"made under the umask", base / "made.txt", false, 0, 0600},
        {"left read-only by an earlier start", base / "left.txt", true, 0, 0600},
        {"left read-only behind a folder another user may swap", base / "open/inner/left.txt", true, EACCES, 0400},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.leftReadOnly)
            plantReadOnly(row.file);
        EXPECT_EXIT(openAsNobody(row.file), testing::ExitedWithCode(row.answer), "");
        EXPECT_EQ(test_support::modeOf(row.file), row.mode);
    }
}

// The file written again and again stays open from write to write while its name leads to it:
// the very same open file, its offset where the last write left it; a file put at its name
// meanwhile is opened anew.
TEST(HeldOpenFile, StaysOpenWhileItsNameLeadsToItAndOpensAFileThatReplacedIt)
{
    TempFolder base;
    const std::string name = base / "log.xml";
    hx::io::HeldOpenFile file(name, O_WRONLY | O_CREAT, 0600);
    struct stat info {};
    bool openedAnew = false;
    const int fd = file.descriptor(info, openedAnew);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(openedAnew);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    EXPECT_EQ(file.descriptor(info, openedAnew), fd);
    EXPECT_FALSE(openedAnew);
    EXPECT_EQ(info.st_size, 3) << "what it holds now";
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3) << "the held file, not its name opened anew";

    test_support::writeFile(base / "other.xml", "a longer text");
    ASSERT_EQ(::rename((base / "other.xml").c_str(), name.c_str()), 0);
    const int replaced = file.descriptor(info, openedAnew);
    ASSERT_GE(replaced, 0);
    EXPECT_TRUE(openedAnew);
    EXPECT_EQ(info.st_size, 13);
    EXPECT_EQ(::lseek(replaced, 0, SEEK_CUR), 0) << "the file now at the name, opened anew";
}

// The room the held file got ahead of its end goes back to the disk when the file is let go:
// when another file takes its name (the held one kept elsewhere) and when it is released.
TEST(HeldOpenFile, GivesBackTheRoomAheadOfItsEndWhenItLetsTheFileGo)
{
    TempFolder base;
    const std::string name = base / "log.xml";
    const std::string kept = base / "kept.xml";
    hx::io::HeldOpenFile file(name, O_WRONLY | O_CREAT, 0600);
    const auto writeLine = [&] {
        struct stat info {};
        bool openedAnew = false;
        const int fd = file.descriptor(info, openedAnew);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(file.reserveRoom(info, static_cast<std::size_t>(info.st_size) + 6));
        ASSERT_EQ(::pwrite(fd, "<Log/>", 6, info.st_size), 6);
    };
    // The blocks a file of that length takes, give or take one of the file system's own.
    const auto holdsOnlyItsText = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && info.st_size == 6 && info.st_blocks * 512 <= 2 * 4096;
    };
    writeLine();
    ASSERT_FALSE(holdsOnlyItsText(name)) << "room reserved ahead";
    ASSERT_EQ(::link(name.c_str(), kept.c_str()), 0);
    ASSERT_EQ(::unlink(name.c_str()), 0);
    writeLine();
    EXPECT_TRUE(holdsOnlyItsText(kept));
    file.release();
    EXPECT_TRUE(holdsOnlyItsText(name));
}
