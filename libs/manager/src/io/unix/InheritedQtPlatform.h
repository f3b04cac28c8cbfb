#pragma once
// The Qt platform and input plugins a process inherits in its environment (QT_QPA_PLATFORM,
// QT_QPA_GENERIC_PLUGINS). Qt's vnc and webgl platforms serve the windows over the network to
// whoever connects, without a password, and take his input there, and its tuiotouch plugin takes
// touches for them from every address on a UDP port; "su" without "-" and "sudo -E" hand on
// another user's choice, who could then see and work a window of root's. Any thread; no state.

#include <optional>
#include <string>

namespace hx::io {

// When the process's effective user is root, drops from QT_QPA_PLATFORM (';' between the
// platforms Qt tries in turn, each a name Qt reads in any case, with options after ':') those
// that serve the windows over the network, and unsets it when no other is left, so that Qt starts
// its usual platform; the line for the log when it changed. Another user's process keeps them:
// he may serve his own window so on purpose. Call before any thread starts: the environment is
// not safe to change while another one reads it.
std::optional<std::string> dropNetworkQtPlatformsForRoot();

// The same for QT_QPA_GENERIC_PLUGINS (',' between the plugins, each a name with options after
// ':'), of which root takes no tuiotouch.
std::optional<std::string> dropNetworkQtInputPluginsForRoot();

} // namespace hx::io
