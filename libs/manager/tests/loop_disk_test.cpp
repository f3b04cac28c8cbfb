// The tests' own ext4 disk on a loop device leaves nothing behind, also when its program is
// killed (a time limit, a person's Ctrl-C twice): neither a mount on a folder nor a loop device.
#include "support/LoopDisk.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr int kNoDisk = 3;

// Whether a mount of this process's mount namespace lies on the folder.
bool isMountedOn(const std::string& folder)
{
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == folder)
            return true;
    }
    return false;
}

bool aLoopDeviceHolds(const std::string& image)
{
    DIR* devices = ::opendir("/sys/block");
    if (!devices)
        return false;
    bool held = false;
    while (const dirent* entry = ::readdir(devices)) {
        std::ifstream backing(std::string("/sys/block/") + entry->d_name + "/loop/backing_file");
        std::string file;
        held = held || (std::getline(backing, file) && file.rfind(image, 0) == 0);
    }
    ::closedir(devices);
    return held;
}

// The kernel lets go of a loop device a moment after its last user.
bool loopDeviceGoes(const std::string& image)
{
    for (int look = 0; look < 100 && aLoopDeviceHolds(image); ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !aLoopDeviceHolds(image);
}

} // namespace

TEST(LoopDisk, AProgramKilledWithItsDiskLeavesNoMountNorLoopDevice)
{
    const test_support::TempFolder temp;
    const std::string folder = temp / "disk";
    const std::string image = temp / "disk.img";
    const int code = test_support::rerunTestProgram("LoopDiskKilled.MakesItsDiskAndIsKilled",
                                                    {{"MELKO_LOOP_DISK_FOLDER", folder}, {"MELKO_LOOP_DISK_IMAGE", image}});
    if (code == kNoDisk)
        GTEST_SKIP() << "no ext4 disk of its own could be mounted here (root and mkfs.ext4 needed)";
    EXPECT_EQ(code, -1) << "the child was not killed with its disk";
    EXPECT_FALSE(isMountedOn(folder));
    EXPECT_TRUE(loopDeviceGoes(image));
}

// The child of the test above.
TEST(LoopDiskKilled, MakesItsDiskAndIsKilled)
{
    const char* folder = std::getenv("MELKO_LOOP_DISK_FOLDER");
    if (!folder)
        GTEST_SKIP() << "played by a run of its own in LoopDisk.AProgramKilledWithItsDiskLeavesNoMountNorLoopDevice";
    const test_support::LoopDisk disk(folder, std::getenv("MELKO_LOOP_DISK_IMAGE"), 8);
    if (!disk.mounted())
        std::_Exit(kNoDisk);
    ::raise(SIGKILL);
}

// A test process whose children are reaped by others (SIGCHLD ignored, or a reaper of all
// children) cannot learn how mkfs.ext4 and mount ended: it gets no disk rather than taking the
// plain folder, on the disk of the temporary folders, for one it may fill. An image of no size
// is one that mkfs.ext4 refuses.
TEST(LoopDisk, NoDiskWhereTheEndOfItsMakingIsNotKnown)
{
    const test_support::TempFolder temp;
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignored, &before), 0);
    const test_support::LoopDisk disk(temp / "disk", temp / "disk.img", 0);
    ::sigaction(SIGCHLD, &before, nullptr);
    EXPECT_FALSE(disk.mounted());
}

// An image that mkfs.ext4 and mount refuse (one of no size) gives no disk: the plain folder left
// by the failed mount must not pass for one that a case may fill.
TEST(LoopDisk, NoDiskWhereItsMakingFails)
{
    const test_support::TempFolder temp;
    const test_support::LoopDisk disk(temp / "disk", temp / "disk.img", 0);
    EXPECT_FALSE(disk.mounted());
}
