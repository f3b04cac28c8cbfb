// The user's "user-dirs.dirs" text, which the desktop writes and a person may edit by hand, read
// for the desktop folder: any text reads without a crash, to no folder or to an absolute one
// ending in "/". A setting appended on a line of its own holds over all before it, and one in
// "$HOME/" names a folder below the home folder.
#include "io/unix/DesktopFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kHome = "/home/fuzz/";

bool isUsableFolder(const std::string& folder)
{
    return folder.empty() || (folder.front() == '/' && folder.back() == '/');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!isUsableFolder(hx::io::desktopFolderIn(text, kHome)))
        std::abort();
    if (hx::io::desktopFolderIn(text + "\nXDG_DESKTOP_DIR=\"/srv/desk\\\"top\"\n", kHome) != "/srv/desk\"top/" ||
        hx::io::desktopFolderIn(text + "\n\tXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\" \r\n", kHome) !=
            std::string(kHome) + "Schreibtisch/")
        std::abort();
    return 0;
}
