#pragma once
// The local input control of a Linux desktop. It neither injects nor suppresses input and
// reports nothing: none of its signals ever fires, whatever the local user types or clicks, and
// no global hot key is registered (nothing in the system activates one).

#include "remote_control/InputControlLCI.h"

namespace service::remote_control {

class InputControlLCI_linux : public InputControlLCI {
public:
    ~InputControlLCI_linux() override;

    void serviceNeeded() override {}
    void serviceNotNeeded() override {}
    void injectKeyboard(const KeyboardAction&, const SmartPtr<sl::RPC_Server>&) override {}
    void flushKeyboardState() override {}
    void injectMouse(const MouseAction&) override {}
    void flushMouseState() override {}
    // Nothing is stored or suppressed.
    int setSupressedInputChannels(InputChannelIdentifier) override { return 0; }
    InputChannelIdentifier getSupressedInputChannels() const override { return 0; }
    void getMousePos(hx::Point& position, bool& known) const override;
    MOUSE_SHAPE_NAME getMouseShape() const override { return QX_ARROW; }
    MODIFIERS getMouseModifiers() const override { return rfbNone; }
};

} // namespace service::remote_control
