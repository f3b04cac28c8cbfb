// Every test program of this library runs with a configuration folder of its own as
// $XDG_CONFIG_HOME: the kept summaries switch the one-time autostart entry, and no test may
// write to or remove from the autostart folder of the user who runs the tests. Tests that look
// at the entries set a folder of their own on top (AutostartHome).

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

class PrivateConfigHome {
public:
    PrivateConfigHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "melko-config-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        mFolder = pattern;
        ::setenv("XDG_CONFIG_HOME", mFolder.c_str(), 1);
    }
    ~PrivateConfigHome()
    {
        // A forked child that leaves through exit() must not remove its parent's folder.
        if (::getpid() != mOwner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

private:
    pid_t mOwner = ::getpid();
    std::string mFolder;
};

const PrivateConfigHome privateConfigHome;

} // namespace
