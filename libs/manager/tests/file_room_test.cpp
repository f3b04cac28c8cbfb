#include "io/unix/FileRoom.h"

#include "support/FilesUpTo.h"
#include "support/LoopDisk.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

namespace {

struct stat statOf(int fd)
{
    struct stat info {};
    EXPECT_EQ(::fstat(fd, &info), 0);
    return info;
}

off_t sizeOf(int fd)
{
    return statOf(fd).st_size;
}

constexpr off_t cBlockUnit = 512;

bool hasRoomFor(int fd, off_t size)
{
    return statOf(fd).st_blocks * cBlockUnit >= size;
}

// Blocks beyond the page the file's end lies in, allowing one of the file system's own
// bookkeeping.
bool keepsRoomBeyondItsEnd(int fd)
{
    constexpr off_t cPage = 4096;
    const struct stat info = statOf(fd);
    return info.st_blocks * cBlockUnit > (info.st_size + cPage - 1) / cPage * cPage + cPage;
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

// A log grows by a line per write, and asking the file system for each line's room cost about as
// much as writing it: the room is reserved ahead, beyond the file's end so that its length
// stays what was written, and given back when the file is let go. Each disk keeps the lines and
// gives each one its room; the file-size limit fails a write whole also inside the room got
// ahead. A file system that cannot reserve beyond the end (ext4 on block maps) gets each write's
// room as before, the file grown over it.
TEST(RoomAhead, AFileGrowingALineAtATimeHasItsRoomAheadAndGivesBackWhatItDidNotTake)
{
    TempFolder temp;
    const test_support::SmallDisk memory(temp / "memory", "4m");
    const test_support::LoopDisk ext4(temp / "ext4", temp / "ext4.img", 8);
    const test_support::LoopDisk blockMaps(temp / "maps", temp / "maps.img", 8, test_support::LoopDisk::Layout::BlockMaps);
    const struct {
        const char* what;
        bool there;
        std::string folder;
        bool reservesAhead;
    } disks[] = {
        {"the test's folder", true, temp.path(), true},
        {"a memory disk", memory.mounted(), temp / "memory", true},
        {"an ext4 disk", ext4.mounted(), ext4.mounted() ? ext4.root() : "", true},
        {"an ext4 disk on block maps", blockMaps.mounted(), blockMaps.mounted() ? blockMaps.root() : "", false},
    };
    const std::string line = "\t\t<Entry time=\"2015-03-02T10:11:12.000Z\" sender=\"System\" text=\"Kunde 7 kam dazu\"/>\n";
    for (const auto& disk : disks) {
        SCOPED_TRACE(disk.what);
        if (!disk.there)
            continue; // no disk of that kind here (root and mkfs.ext4 needed)
        const std::string file = disk.folder + "/session.xml";
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        hx::io::RoomAhead room;
        std::string written;
        for (int i = 0; i < 300; ++i) {
            const struct stat before = statOf(fd);
            const std::size_t size = written.size() + line.size();
            ASSERT_TRUE(room.reserve(fd, before, size));
            EXPECT_EQ(sizeOf(fd), disk.reservesAhead ? before.st_size : static_cast<off_t>(size));
            EXPECT_TRUE(hasRoomFor(fd, static_cast<off_t>(size)));
            ASSERT_EQ(::pwrite(fd, line.data(), line.size(), static_cast<off_t>(written.size())),
                      static_cast<ssize_t>(line.size()));
            written += line;
        }
        EXPECT_EQ(keepsRoomBeyondItsEnd(fd), disk.reservesAhead);
        {
            const test_support::FilesUpTo full(written.size() + line.size() / 2);
            errno = 0;
            EXPECT_FALSE(room.reserve(fd, statOf(fd), written.size() + line.size()));
            EXPECT_EQ(errno, EFBIG);
        }
        room.giveBack(fd);
        EXPECT_FALSE(keepsRoomBeyondItsEnd(fd));
        ::close(fd);
        EXPECT_EQ(readFile(file), written);
    }
}

// A disk with too little left for the room ahead still gives a write the room it needs; the
// room ahead it handed out before it ran out is not kept. A write it has no room for is refused
// as before, the file as long as it was.
TEST(RoomAhead, ADiskTooFullForTheRoomAheadStillGivesAWriteItsOwnRoom)
{
    TempFolder temp;
    const test_support::LoopDisk disk(temp / "disk", temp / "disk.img", 8);
    if (!disk.mounted())
        GTEST_SKIP() << "no ext4 disk of its own could be mounted here (root and mkfs.ext4 needed)";
    const std::string file = disk.root() + "/session.xml";
    const std::string text = "<Log>\n\t<Session/>\n</Log>\n";
    writeFile(file, text);
    ASSERT_TRUE(test_support::fillDiskLeaving(disk.root() + "/filler", 16 * 1024));

    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    hx::io::RoomAhead room;
    EXPECT_TRUE(room.reserve(fd, statOf(fd), 4096));
    EXPECT_EQ(sizeOf(fd), 4096);
    EXPECT_FALSE(keepsRoomBeyondItsEnd(fd));
    EXPECT_FALSE(room.reserve(fd, statOf(fd), 4u << 20));
    EXPECT_EQ(sizeOf(fd), 4096);
    EXPECT_FALSE(keepsRoomBeyondItsEnd(fd));
    ::close(fd);
    EXPECT_EQ(readFile(file).substr(0, text.size()), text);
}

// Only the room this descriptor got counts: a file cut and written again by another program
// has the same length, but no longer the room beyond it.
TEST(RoomAhead, RoomTakenFromTheFileByAnotherProgramIsAskedForAgain)
{
    TempFolder temp;
    const std::string file = temp / "session.xml";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string text(10000, 'x');
    hx::io::RoomAhead room;
    ASSERT_TRUE(room.reserve(fd, statOf(fd), text.size()));
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    writeFile(file, text);

    EXPECT_TRUE(room.reserve(fd, statOf(fd), 2 * text.size()));
    EXPECT_TRUE(hasRoomFor(fd, static_cast<off_t>(2 * text.size())));
    room.giveBack(fd);
    ::close(fd);
}
