#pragma once
// A fresh working folder with an empty "assets" folder in it, for tests that put files there
// which the code must not take from the working folder. The working folder becomes "/" again
// when it goes away.

#include "support/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace test_support {

class AssetsFolder {
public:
    AssetsFolder()
    {
        if (mkdir((mFolder / "assets").c_str(), 0700) != 0 || chdir(mFolder.path().c_str()) != 0)
            throw std::runtime_error("cannot set up the assets folder");
    }
    ~AssetsFolder() { (void)chdir("/"); }
    AssetsFolder(const AssetsFolder&) = delete;
    AssetsFolder& operator=(const AssetsFolder&) = delete;

    // The absolute path of a file in the assets folder.
    std::string asset(const std::string& name) const { return mFolder / ("assets/" + name); }

private:
    TempFolder mFolder;
};

} // namespace test_support
