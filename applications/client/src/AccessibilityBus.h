#pragma once
// Qt's AT-SPI bridge of the X back end gives the windows' accessibility tree to the bus that the
// session bus's accessibility service names, and besides to the one that the display's root
// window names in its AT_SPI_BUS property, which any client of the display may set at any time:
// a "unixexec:" address there runs that client's program with this process's rights, another
// user's bus would read every window. The bridge opens its bus under the connection name "a11y",
// and Qt hands the connection of a name already open back: opened here first, to the session's
// accessibility bus when it is judged as AT_SPI_BUS_ADDRESS is (this user's or root's, answering),
// else to none, the display's address is never used. Main thread, after the application object
// and before the first window; without a session bus the bridge opens no bus at all.
#include <optional>
#include <string>

namespace client {

// Why the service's bus was refused, when it was.
std::optional<std::string> openSessionAccessibilityBus();

} // namespace client
