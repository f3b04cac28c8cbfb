#pragma once
// The module's starts at login: the start at every login that the customer chooses in the
// tray ("always"), and the one-time start that keeps a summary waiting for its confirmation
// visible after a logout ("once"). Each is a desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME, else ~/.config, + "/autostart"), "melko-client.desktop" and
// "melko-client.once.desktop", written by this program; a start counts as enabled while its
// file exists, unless the desktop's session settings turned it off in the file ("Hidden=true"
// or "X-GNOME-Autostart-enabled=false"), which the renewal after an update then leaves alone. The entry starts the running executable, or the program the update
// service names for the module's role and generation, provided that program lies below the
// product repository. Callers run on their own thread with an event loop, where the update
// service's answer comes back.

#include "startup/ProductEnums.h"

#include <string>

namespace service {

class ServiceRepository;

class Autostart {
public:
    static constexpr const char* cLabel = "melko-client";

    // Writes the entry (again, when it exists) for the running executable, then asks the
    // repository's update service, when there is one, for the program of that role at the
    // update-description address and rewrites the entry for it if the start is still on.
    static void enableAlways(ServiceRepository* services, melko::COMPONENT_ROLE role, const std::string& updateAddress);
    static void enableOnce(ServiceRepository* services, melko::COMPONENT_ROLE role, const std::string& updateAddress);
    // Removes the entry; nothing happens when there is none.
    static void disableAlways();
    static void disableOnce();
    static bool isAlwaysEnabled();
    static bool isOnceEnabled();

    // The entry's file: <autostart folder>/<label>.desktop or <label>.once.desktop; empty
    // when no configuration folder is named.
    static std::string alwaysFile();
    static std::string onceFile();
};

} // namespace service
