#pragma once
// A disk of its own, small enough for a test to fill: a memory file system mounted on a new
// folder while the object lives, open to its owner alone as a test's folder is. Only a process
// that may mount gets one (the tests run as root).

#include <sys/mount.h>
#include <sys/stat.h>

#include <string>

namespace test_support {

class SmallDisk {
public:
    SmallDisk(const std::string& folder, const std::string& size)
        : mFolder(folder),
          mMounted(::mkdir(folder.c_str(), 0700) == 0 &&
                   ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("mode=0700,size=" + size).c_str()) == 0)
    {
    }
    ~SmallDisk()
    {
        if (mMounted)
            ::umount2(mFolder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mMounted; }

private:
    std::string mFolder;
    bool mMounted;
};

} // namespace test_support
