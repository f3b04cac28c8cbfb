#include "io/unix/FileRoom.h"

#include "support/LoopDisk.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

namespace {

off_t sizeOf(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_size : -1;
}

} // namespace

// The room for a longer text is got before the file is written over in place. On a disk with
// some room left, but not enough, ext4 hands out the blocks it still has and grows the file over
// them before it fails: a document whose rewrite then failed ended in a run of zero bytes after
// its closing tag, which the next read of it stumbled on. A room that fits is got as asked.
TEST(FileRoom, AReservationTheDiskCannotHoldLeavesTheFileAsItWas)
{
    TempFolder temp;
    const test_support::LoopDisk disk(temp / "disk", temp / "disk.img", 8);
    if (!disk.mounted())
        GTEST_SKIP() << "no ext4 disk of its own could be mounted here (root and mkfs.ext4 needed)";
    const std::string file = disk.root() + "/map.xml";
    const std::string text = "<SharedPropertyMap>\n</SharedPropertyMap>\n";
    writeFile(file, text);
    ASSERT_TRUE(test_support::fillDiskLeaving(disk.root() + "/filler", 64 * 1024));

    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(hx::io::reserveRoom(fd, 4u << 20));
    EXPECT_EQ(sizeOf(fd), static_cast<off_t>(text.size()));
    EXPECT_TRUE(hx::io::reserveRoom(fd, 16 * 1024));
    EXPECT_EQ(sizeOf(fd), 16 * 1024);
    ::close(fd);
    EXPECT_EQ(readFile(file).substr(0, text.size()), text);
}

// Room is asked for only beyond what the file's blocks already hold, but a file with holes
// before its end (written by another program) gets them filled as well, so that a rewrite from
// its first byte cannot run out of room in the middle either.
TEST(FileRoom, AFileWithHolesGetsThemFilledAsItGrows)
{
    TempFolder temp;
    const std::string file = temp / "holes.xml";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    constexpr off_t cHoleEnd = 1 << 20;
    ASSERT_EQ(::pwrite(fd, "<end/>", 6, cHoleEnd), 6);
    struct stat before {};
    ASSERT_EQ(::fstat(fd, &before), 0);
    if (before.st_blocks * 512 >= before.st_size)
        GTEST_SKIP() << "this file system leaves no holes";

    EXPECT_TRUE(hx::io::reserveRoom(fd, cHoleEnd + 4096));
    struct stat after {};
    ASSERT_EQ(::fstat(fd, &after), 0);
    ::close(fd);
    EXPECT_EQ(after.st_size, cHoleEnd + 4096);
    EXPECT_GE(after.st_blocks * 512, after.st_size);
}
