#pragma once
// What a client run through the client's entry inside the test connection server needs
// around it in the test's process: settings stores, lock folder, shared root and user's data
// folder of its own (the process environment names them while the object lives; the old values
// come back after), and an `ssh -D` into the server's namespace for a second client.

#include "e2e/ConnectionServerAccess.h"
#include "support/TempFolder.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace test_support {

class ClientRunHome {
public:
    ClientRunHome()
    {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::setenv("MELKO_SHARED_ROOT", shared.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    }

    // Under the test connection server, with a fresh call log and the forward up.
    static bool underServer() { return std::getenv("MELKO_TEST_SERVER") != nullptr; }
    bool ready() { return freshServer() && forward.ready; }

private:
    EnvGuard mRuntimeVariable{"XDG_RUNTIME_DIR"};
    EnvGuard mSharedRootVariable{"MELKO_SHARED_ROOT"};
    EnvGuard mConfigVariable{"XDG_CONFIG_HOME"};
    EnvGuard mDataVariable{"XDG_DATA_HOME"};

public:
    TempFolder runtime, config, shared, data;
    ServerDynamicForward forward;
};

// The name under which the computer factory looks for this computer's record.
inline std::string thisHostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof name - 1);
    const std::string full = name;
    return full.substr(0, full.find('.'));
}

} // namespace test_support
