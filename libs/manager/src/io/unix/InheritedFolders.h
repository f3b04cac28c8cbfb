#pragma once
// The home, base and temporary folders a process inherits in its environment (HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, TMPDIR), checked before the product or Qt
// writes below them: "su" without "-" and "sudo -E" hand on another user's, who could then
// choose through his folders and links where this user's settings go and which SFTP host key is
// served, or rename away what is made in them. Any thread; no state.

#include <string>

namespace hx::io {

// Whether folder may serve as this user's home or base folder: absolute, reached through
// folders no other user may swap (hx::io::resolveThroughOwnFolders: this user's or root's,
// links of theirs only) and, where it exists, a folder of this user's own. The reason when not.
bool isUsersOwnBaseFolder(const std::string& folder, std::string& why);

// Unsets each XDG base folder variable that is relative (which the base directory rules say to
// ignore) or names a folder isUsersOwnBaseFolder refuses, so that its default below the home
// applies; each one dropped is logged. Call before other threads read the environment.
void dropForeignBaseFolders();

// Unsets TMPDIR when isTemporaryFolderKeptFromOthers refuses it (another user's folder, one on
// whose way he may swap a folder, or no folder at all), so that the programs this process starts
// make their temporary files in /tmp, as it does itself; logged. Call before other threads read
// the environment.
void dropForeignTemporaryFolder();

// Unsets SSLKEYLOGFILE (hx::io::dropTlsKeyLogFile), so that libcurl writes the secrets of the
// process's TLS sessions nowhere; logged when it was set. It comes the same way as the folders
// above. Call before other threads read the environment.
void dropInheritedTlsKeyLogFile();

// Drops what hx::io::dropCodePathsOfOthers refuses of the files and folders libraries load code
// from, so that neither this process nor the programs it starts run another user's; logged.
// They come the same way as the folders above. Call before other threads read the environment.
void dropInheritedCodePaths();

// Drops a session or accessibility bus of another user's (hx::io::dropBusesOfOthers), so that
// neither the tray's menu nor the windows are offered to him, and his session manager
// (hx::io::dropSessionManagerOfOthers), which could end the process; logged. It comes the same way as
// the folders above. Call before other threads read the environment.
void dropInheritedBusesOfOthers();

// Drops from QT_QPA_PLATFORM and QT_QPA_GENERIC_PLUGINS, for root, the platforms and input
// plugins that would serve the windows over the network or take input for them from there
// (hx::io::dropNetworkQtPlatformsForRoot, hx::io::dropNetworkQtInputPluginsForRoot), so that no
// one else sees or works them there; logged. It comes the same way as the folders above. Call before other threads read the
// environment.
void dropInheritedNetworkQtPlatforms();

// Qt reads HOME and the XDG base folders in the locale's encoding, and takes a name that is not
// valid in it (a Latin-1 "é" under UTF-8) for another folder, of an invented name, while the
// product's own files keep the name's bytes: each base folder (XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME, else its default below HOME) whose name Qt does not read back whole is made
// when missing and named by a link of the user's own in the private runtime folder, which the
// variable then names, so that Qt's stores and the product's files meet in the same folders.
// Logged; call after dropForeignBaseFolders, while no other thread reads the environment.
void nameBaseFoldersForQt();

// The desktop folder (with its final separator) as a supporter is told it: his files come back
// to it by that name, sent as UTF-8 text, and the SFTP server takes the name's bytes, so a
// desktop whose name is no UTF-8 text (in a home moved from a Latin-1 system) is named by a link
// of the user's own, "melko-desktop" in the private runtime folder; logged. Any other name, or
// one that no link can be had for, comes back as it is.
std::string desktopFolderNamedWhole(const std::string& desktop);

} // namespace hx::io
