// Every test program of this library runs with a configuration folder of its own as
// $XDG_CONFIG_HOME: the kept summaries switch the one-time autostart entry, and no test may
// write to or remove from the autostart folder of the user who runs the tests. Tests that look
// at the entries set a folder of their own on top (AutostartHome).

#include "support/TempFolder.h"

#include <cstdlib>

namespace {

class PrivateConfigHome {
public:
    PrivateConfigHome() { ::setenv("XDG_CONFIG_HOME", mFolder.path().c_str(), 1); }

private:
    test_support::TempFolder mFolder;
};

const PrivateConfigHome privateConfigHome;

} // namespace
