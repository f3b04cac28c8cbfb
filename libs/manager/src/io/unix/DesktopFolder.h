#pragma once
// The user's desktop folder as the desktop environment names it: XDG_DESKTOP_DIR in
// ".config/user-dirs.dirs" below the home folder when that line is set, else "Desktop" in the
// home folder. The file is read as text, never through a shell: a value is an absolute path or
// one starting with "$HOME/", in double quotes, with backslash escapes.

#include <string>

namespace hx::io {

// The desktop folder, ending in "/", for a home folder that ends in "/".
std::string desktopFolderOf(const std::string& homeDirectory);

// The desktop folder named by the text of a user-dirs.dirs file; empty when the text names
// none that can be used.
std::string desktopFolderIn(const std::string& userDirsText, const std::string& homeDirectory);

} // namespace hx::io
