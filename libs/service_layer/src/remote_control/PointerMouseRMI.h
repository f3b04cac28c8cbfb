#pragma once
// The pointer object: it shows a viewer's pointer on a remote computer without control, where
// the viewer's user points and which buttons are down, labelled with who points ("user (host)").
// It has one request and no events, and carries no keyboard input.

#include "presentation/IExternizable.h"
#include "remote_access/RemoteControlActions.h"

#include <string>

namespace service::remote_control {

class PointerMouseRMI : public sl::IExternizable {
    SL_REFLECTED_CLASS(PointerMouseRMI, "service::remote_control::PointerMouseRMI")
public:
    // The name every pointer object is constructed under; a creator may register it otherwise.
    static constexpr const char* cInstanceName = "zozPointerMouse";

    PointerMouseRMI() : IExternizable(std::string(cInstanceName)) {}

    static void describe(sl::ClassDescription<PointerMouseRMI>& c);

    // Sent to the object's home; the action's creation time travels as ISO 8601 UTC text with
    // milliseconds.
    virtual void pointerMouseRequest(const std::string& user, MODIFIERS flags, hx::Point position,
                                     const std::string& time, const std::string& comment) = 0;
    // Points with the action on behalf of this computer's user; its wheel, shape and synthetic
    // flag stay here.
    virtual void pointerMouse(const MouseAction& action);
    // "<login name> (<host name>)", computed anew for every action, nothing trimmed or escaped.
    virtual std::string getUserDescr() const;
};

} // namespace service::remote_control
