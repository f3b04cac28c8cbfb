#pragma once
// A home of the test program's own: HOME and the XDG base folders (settings, data, cache,
// state) name a private folder while the object lives, and the folder goes with everything in
// it when the object does. So does the runtime folder where the environment names none (a
// parent test program may hand its child one): without it the client's locks and IPC sockets,
// and Qt's runtime folder, would lie in folders of /tmp that outlive the tests. A test support
// library that makes one at the start of its programs keeps their settings, data, keys and
// window manager logs out of the home of whoever runs the tests; tests that look at one of these
// folders set one of their own on top.
// A death test's child is the program run again, with a private home of its own, and it ends by
// _exit, abort or a signal, which remove nothing: the homes of the programs a test program starts
// lie in a folder of its own, which goes with it.

#include "support/TempFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace test_support {

// Names the folder the private homes of a test program's children are made in.
constexpr const char* cChildHomesVariable = "MELKO_TEST_CHILD_HOMES_IN";

class PrivateHome {
public:
    PrivateHome() : mHome(folderOfHome()), mChildHomes(folderOfHome())
    {
        ::setenv(cChildHomesVariable, mChildHomes.path().c_str(), 1);
        ::setenv("HOME", mHome.path().c_str(), 1);
        baseFolder("XDG_CONFIG_HOME", ".config");
        baseFolder("XDG_CACHE_HOME", ".cache");
        ::mkdir((mHome / ".local").c_str(), 0700);
        baseFolder("XDG_DATA_HOME", ".local/share");
        baseFolder("XDG_STATE_HOME", ".local/state");
        if (!std::getenv("XDG_RUNTIME_DIR"))
            baseFolder("XDG_RUNTIME_DIR", "run");
    }

private:
    // The folder a parent that kills its child names for all the child's folders goes sooner
    // than the parent's folder of its children's homes.
    static std::string folderOfHome()
    {
        const char* parent = std::getenv(cChildHomesVariable);
        if (std::getenv(cTempFoldersParentVariable) || !parent || !*parent)
            return tempFoldersParent();
        return parent;
    }

    void baseFolder(const char* variable, const std::string& below)
    {
        const std::string folder = mHome / below;
        ::mkdir(folder.c_str(), 0700);
        ::setenv(variable, folder.c_str(), 1);
    }

    const EnvGuard mChildHomesVariable{cChildHomesVariable};
    TempFolder mHome, mChildHomes;
};

} // namespace test_support
