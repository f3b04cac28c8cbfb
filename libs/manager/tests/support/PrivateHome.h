#pragma once
// A home of the test program's own: HOME and the XDG base folders (settings, data, cache,
// state) name a private folder while the object lives, and the folder goes with everything in
// it when the object does. So does the runtime folder where the environment names none (a
// parent test program may hand its child one): without it the client's locks and IPC sockets,
// and Qt's runtime folder, would lie in folders of /tmp that outlive the tests. A test support
// library that makes one at the start of its programs keeps their settings, data, keys and
// window manager logs out of the home of whoever runs the tests; tests that look at one of these
// folders set one of their own on top.

#include "support/TempFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace test_support {

class PrivateHome {
public:
    PrivateHome()
    {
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
    void baseFolder(const char* variable, const std::string& below)
    {
        const std::string folder = mHome / below;
        ::mkdir(folder.c_str(), 0700);
        ::setenv(variable, folder.c_str(), 1);
    }

    TempFolder mHome;
};

} // namespace test_support
