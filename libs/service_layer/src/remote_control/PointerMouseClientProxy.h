#pragma once
// The viewer's proxy of a remote computer's pointer object: it sends each pointer action to
// the object's home, pointer movement at most once per 30 ms (the latest movement held back
// leaves when the 30 ms are over) and a button change always; the wheel takes no part.

#include "remote_control/HeldMovement.h"
#include "remote_control/MovementFilter.h"
#include "remote_control/PointerMouseRMI.h"

namespace service::remote_control {

class PointerMouseClientProxy : public PointerMouseRMI {
    SL_REFLECTED_CLASS(PointerMouseClientProxy, "service::remote_control::PointerMouseClientProxy")
public:
    PointerMouseClientProxy() = default;
    ~PointerMouseClientProxy() override;

    static void describe(sl::ClassDescription<PointerMouseClientProxy>& c);

    void pointerMouseRequest(const std::string& user, MODIFIERS flags, hx::Point position, const std::string& time,
                             const std::string& comment) override;

    // The last request that was sent (wheel 0).
    const MouseAction& lastPointerRequest() const { return mMovementFilter.lastPassed(); }

private:
    MovementFilter mMovementFilter;
    HeldMovement mHeldMovement;
};

} // namespace service::remote_control
