#pragma once
// The module's one-time start at the next login, which keeps a summary waiting for its
// confirmation visible after a logout, and its start at every login that the customer chooses
// in the tray. A stand-in until the autostart files exist: every call
// logs "autostart not available", nothing is installed and the autostart answers that it is
// not enabled. The calls are recorded in order, so that callers can be checked against them.
// Any thread.

#include "startup/ProductEnums.h"

#include <string>
#include <vector>

namespace service {

class ServiceRepository;

class Autostart {
public:
    struct Call {
        bool enable = false;
        melko::COMPONENT_ROLE role = melko::roleUndefined;
        std::string updateAddress;
        bool always = false; // the start at every login, not the one-time start
    };

    // Asks for one start of the module of that role at the next login, the program looked up
    // at the update-description address. Repeating it is harmless.
    static void enableOnce(ServiceRepository* services, melko::COMPONENT_ROLE role, const std::string& updateAddress);
    // Drops the one-time start; nothing happens when there is none.
    static void disableOnce();
    // Always false: the stand-in installs nothing.
    static bool isEnabledOnce();
    // Whether the module starts at every login; always false: the stand-in installs nothing.
    static bool isAlwaysEnabled();
    // Asks for the start at every login; the stand-in fails silently, so the start stays off.
    static void enableAlways(ServiceRepository* services, melko::COMPONENT_ROLE role, const std::string& updateAddress);
    static void disableAlways();

    static std::vector<Call> recordedCalls();
    static void forgetRecordedCalls();
};

} // namespace service
