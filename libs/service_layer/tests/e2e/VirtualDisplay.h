#pragma once
// An X display of a test's own: Xvfb (Debian package "xvfb", installed by scripts/setup.sh)
// picks a free display number itself and writes it to a pipe once it accepts clients, so tests
// run side by side never race for a number. The server runs in a process group of its own and
// is ended with it.

#include "support/TempFolder.h"

#include <sys/types.h>

#include <string>

namespace test_support {

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":<number>" once the server is ready; empty when it did not start.
    const std::string& name() const { return mName; }
    // Why there is no display, for the failure message.
    std::string failure() const;

private:
    void awaitNumber(int pipe);

    TempFolder mFolder;
    const std::string mErrorsPath = mFolder / "stderr";
    std::string mName;
    std::string mSpawnError;
    pid_t mPid = -1;
};

} // namespace test_support
