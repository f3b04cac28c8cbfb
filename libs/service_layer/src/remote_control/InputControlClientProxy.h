#pragma once
// The viewer's proxy of a controlled computer's input-control object: it sends the viewer's
// keyboard and mouse requests to the object's home, pointer movement at most once per 30 ms
// (the latest movement held back leaves when the 30 ms are over), and takes in the keyboard
// and pointer events that come back, marking as synthetic the pointer events that echo this
// side's own input, and passing each on to its own subscribers (a recorder among them). A
// mouse event equal to the last one is dropped whole.
//
// Threads: requests come from the viewer's user-interface thread; events where the RPC server
// delivers them.

#include "remote_control/HeldMovement.h"
#include "remote_control/InputControlRMI.h"
#include "remote_control/MovementFilter.h"

#include <string>

namespace service::remote_control {

class InputControlClientProxy : public InputControlRMI {
    SL_REFLECTED_CLASS(InputControlClientProxy, "service::remote_control::InputControlClientProxy")
public:
    InputControlClientProxy() = default;
    explicit InputControlClientProxy(const hx::Empty& empty) : InputControlRMI(empty) {}
    explicit InputControlClientProxy(const std::string& path) : InputControlRMI(path) {}
    ~InputControlClientProxy() override;

    static void describe(sl::ClassDescription<InputControlClientProxy>& c);

    void controlKeyboardRequest(const std::string& user, bool pressed, unsigned unicode, unsigned x11) override;
    void controlMouseRequest(const std::string& user, MODIFIERS flags, hx::Point position, int wheel,
                             const std::string& time, const std::string& comment) override;
    void flushStateRequest(const std::string& user) override;
    void onControlKeyboardEvent(const std::string& user, bool pressed, unsigned unicode, unsigned x11) override;
    void onControlMouseEvent(const std::string& user, MODIFIERS flags, hx::Point position, int wheel,
                             MOUSE_SHAPE_NAME shape) override;

    // The last mouse request that was sent.
    const MouseAction& lastMouseRequest() const { return mMovementFilter.lastPassed(); }

private:
    void sendMouseRequest(const std::string& user, MODIFIERS flags, hx::Point position, int wheel,
                          const std::string& time, const std::string& comment);

    MovementFilter mMovementFilter;
    HeldMovement mHeldMovement;
};

} // namespace service::remote_control
