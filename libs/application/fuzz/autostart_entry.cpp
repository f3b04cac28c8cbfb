// The start at login's desktop entry, as the desktop's session settings may rewrite it: any
// text reads without a crash. Whatever the text, a "[Desktop Entry]" group appended with
// "Hidden=true" turns the start off, one appended with "Hidden=false" and
// "X-GNOME-Autostart-enabled=true" turns it on again, and the same keys in a group of another
// name change nothing.
#include "service/Autostart.h"

#include "FuzzFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using service::Autostart;

// The reader stops after 64 KiB: texts with the appended group beyond that are not checked.
constexpr size_t kReadBytes = 64 * 1024;

const std::string& autostartFile()
{
    static FuzzFolder folder("autostart_entry");
    static const std::string file = [] {
        ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
        std::filesystem::create_directories(folder.path() + "/autostart");
        return Autostart::alwaysFile();
    }();
    return file;
}

bool enabledWith(const std::string& text)
{
    std::ofstream(autostartFile(), std::ios::binary | std::ios::trunc) << text;
    return Autostart::isAlwaysEnabled();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool enabled = enabledWith(text);
    const std::string turnedOff = text + "\n[Desktop Entry]\nHidden=true\n";
    const std::string turnedOn = turnedOff + "Hidden = false\nX-GNOME-Autostart-enabled= true\n";
    const std::string otherGroup = text + "\n[Desktop Action off]\nHidden=true\nX-GNOME-Autostart-enabled=false\n";
    if (turnedOn.size() <= kReadBytes &&
        (enabledWith(turnedOff) || !enabledWith(turnedOn) || enabledWith(otherGroup) != enabled))
        std::abort();
    return 0;
}
