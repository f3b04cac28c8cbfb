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
