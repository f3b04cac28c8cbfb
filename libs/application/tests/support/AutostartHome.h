#pragma once
// A private configuration folder as $XDG_CONFIG_HOME for one test, so that the autostart
// entries the test makes land there and never in the user's own autostart folder.

#include "support/TempFolder.h"

#include <cstdlib>
#include <string>

namespace test_support {

class AutostartHome {
public:
    AutostartHome() { ::setenv("XDG_CONFIG_HOME", mFolder.path().c_str(), 1); }

    const std::string& configFolder() const { return mFolder.path(); }
    std::string autostartFolder() const { return mFolder / "autostart"; }

private:
    EnvGuard mVariable{"XDG_CONFIG_HOME"};
    TempFolder mFolder;
};

} // namespace test_support
