#pragma once
// The message buses a process inherits in its environment: the session bus
// (DBUS_SESSION_BUS_ADDRESS), over which Qt offers the tray icon's menu to whoever answers as
// the status notifier watcher, the accessibility bus (AT_SPI_BUS_ADDRESS), which gets the
// windows' accessibility tree, and the system bus (DBUS_SYSTEM_BUS_ADDRESS, else its fixed
// address), and the session manager (SESSION_MANAGER), which may end the process. "su" without
// "-" and "sudo -E" hand on another user's, who could then read the menu and press its entries,
// read every window or end the process. Any thread; no state.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hx::io {

// The user that listens at a D-Bus address of the unix transport ("unix:path=…" or
// "unix:abstract=…", its values percent-escaped), by the credentials the kernel keeps of the
// socket's listener; none for another transport or a bus that cannot be reached.
std::optional<uid_t> busListener(const std::string& address);

// Why a process must not connect to the bus of addresses (';' between them), judged as
// dropBusesOfOthers judges an inherited one; none when it may.
std::optional<std::string> busAddressRefusal(const std::string& addresses);

// Unsets DBUS_SESSION_BUS_ADDRESS, AT_SPI_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS when one of
// the addresses they name (';' between them) leads to a bus of another user than this process's
// effective one or root, or is of a transport other than unix with "path" or "abstract" and
// tcp (one runs the program it names), or leads to a bus that does not answer now (another user
// may listen there by the time the connection is made); one line for the log per variable
// dropped. A tcp one is kept, whose listener's user no address tells, so that this user's own
// bus keeps working in every form a desktop names it. When the process has an X display and no
// session bus address is left, and no socket "bus" of this user's lies in XDG_RUNTIME_DIR,
// DBUS_SESSION_BUS_ADDRESS is set to "disabled:" (logged): the bus library would otherwise ask
// dbus-launch, which takes the address from the display, where any of its clients may name one.
// Call before any thread starts: the environment is not safe to change while another one reads
// it.
std::vector<std::string> dropBusesOfOthers();

// Unsets SESSION_MANAGER when one of the ICE network ids it names (',' between them) leads to a
// session manager of another user than this process's effective one or root, one that does not
// answer now, or one of another transport than local, unix and tcp, as dropBusesOfOthers judges
// a bus: Qt registers the windowed process with it, and it may end the process as a quit. The
// line for the log when it went. Call before any thread starts.
std::optional<std::string> dropSessionManagerOfOthers();

} // namespace hx::io
