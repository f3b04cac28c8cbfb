#pragma once
// An X display of a test's own: Xvfb (Debian package "xvfb", installed by scripts/setup.sh) on
// a free display number (DisplayNumber), listening on its file-system socket only, which writes
// its number to a pipe once it accepts clients. It keeps its state while clients come and go (no
// reset when the last one leaves). The server runs in a process group of its own and is ended
// with it.

#include "support/TempFolder.h"
#include "xserver/XServerStart.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace test_support {

class VirtualDisplay {
public:
    // The server's screen options: one screen of 640 x 480 unless the test asks for others
    // ("+xinerama", "-screen", "1", "800x600x24", ...).
    explicit VirtualDisplay(const std::vector<std::string>& screenOptions = {"-screen", "0", "640x480x24"});
    // TigerVNC's Xvnc (package "tigervnc-standalone-server") with its own VNC service off, for a
    // display that RandR resizes to any size from 32 x 32 up, where Xvfb only shrinks.
    struct Resizable {
        int width = 640;
        int height = 480;
    };
    explicit VirtualDisplay(const Resizable& size);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":<number>" once the server is ready; empty when it did not start.
    const std::string& name() const { return mName; }
    // Why there is no display, for the failure message.
    std::string failure() const;

private:
    void start(const std::vector<std::string>& command);
    void awaitNumber(int pipe);

    TempFolder mFolder;
    const std::string mErrorsPath = mFolder / "stderr";
    std::optional<DisplayNumber> mNumber;
    std::string mName;
    std::string mServer;
    std::string mSpawnError;
    pid_t mPid = -1;
};

} // namespace test_support
