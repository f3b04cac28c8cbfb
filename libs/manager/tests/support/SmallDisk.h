#pragma once
// A disk of its own, small enough for a test to fill: a memory file system mounted on a new
// folder while the object lives, open to its owner alone as a test's folder is. Only a process
// that may mount gets one (the tests run as root); where mounting is refused the case is meant
// to skip, and any other failure fails it. A test process killed while the disk is mounted
// leaves it mounted below its folder until the machine starts again or it is unmounted by hand.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

#include <string>

namespace test_support {

class SmallDisk {
public:
    SmallDisk(const std::string& folder, const std::string& size) : mFolder(folder), mMounted(mountAt(folder, size)) {}
    ~SmallDisk()
    {
        if (mMounted)
            ::umount2(mFolder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mMounted; }

private:
    static bool mountAt(const std::string& folder, const std::string& size)
    {
        if (::mkdir(folder.c_str(), 0700) != 0) {
            ADD_FAILURE() << "no folder for a small disk at " << folder << ": " << std::strerror(errno);
            return false;
        }
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("mode=0700,size=" + size).c_str()) == 0)
            return true;
        if (errno != EPERM && errno != EACCES)
            ADD_FAILURE() << "the small disk at " << folder << " was not mounted: " << std::strerror(errno);
        return false;
    }

    std::string mFolder;
    bool mMounted;
};

} // namespace test_support
