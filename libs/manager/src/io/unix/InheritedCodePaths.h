#pragma once
// Files and folders the libraries the product loads read code or configuration from, named in
// the environment: OpenSSL's configuration (which may name provider and engine modules it loads
// at its start) and module folders, Qt's plugin folders, GIO's module folders, the file
// naming the bus of Qt's ibus input method (whose address may run a program), the folders
// and files Mesa and glvnd load GL drivers and vendor libraries from, the file Mesa writes
// its trace to, fontconfig's
// configuration (which names where its cache is written), ICU's data folders (whose tables
// it reads unchecked), the C library's character set converter folders and the modules and
// module folders of GTK, which Qt's GTK platform theme starts; and where the
// desktop's opener finds the programs it runs: PATH, BROWSER and the desktop files' folders.
// "su" without "-" and "sudo -E" hand on another user's, whose code would then run as this
// user. Needs the C library only (with RegularFile.cpp), for the tunnel client program, which
// links no library of the product. Any thread; no state.

#include <optional>
#include <string>
#include <vector>

namespace hx::io {

// Where name leads through folders no other user may swap (resolveThroughOwnFolders); none, and
// the reason, when another user's link or folder lies on the way.
std::optional<std::string> reachedThroughOwnFolders(const std::string& name, std::string& why);

// Whether what a library loads from name is kept from other users: a whole path, reached as
// resolveThroughOwnFolders allows, and, when it is there, a file or folder of this user's or
// root's that no one else may write to, sticky or not. The reason when not.
bool isLoadedOnlyFromOwnFiles(const std::string& name, std::string& why);

// Unsets OPENSSL_CONF, OPENSSL_MODULES, OPENSSL_ENGINES, QT_QPA_PLATFORM_PLUGIN_PATH,
// GIO_MODULE_DIR, IBUS_ADDRESS_FILE, GALLIUM_TRACE, FONTCONFIG_FILE, FONTCONFIG_SYSROOT and
// GTK_EXE_PREFIX when isLoadedOnlyFromOwnFiles refuses what they name; of the lists of folders
// QT_PLUGIN_PATH, GIO_EXTRA_MODULES, PATH (where an empty entry is the current folder),
// XDG_DATA_DIRS, XDG_CONFIG_DIRS, LIBGL_DRIVERS_PATH, LIBGL_DRIVERS_DIR,
// __EGL_VENDOR_LIBRARY_DIRS, FONTCONFIG_PATH, ICU_DATA, GCONV_PATH and GTK_PATH, and of the
// files of __EGL_VENDOR_LIBRARY_FILENAMES, only the refused entries go; of GTK_MODULES and
// GTK3_MODULES the modules named by a path it refuses, and of BROWSER's commands those of a
// program named by a path it refuses and any that is more than a program word and "%s". One
// line for the log per variable changed. Call before any thread starts: the environment is not
// safe to change while another one reads it.
std::vector<std::string> dropCodePathsOfOthers();

} // namespace hx::io
