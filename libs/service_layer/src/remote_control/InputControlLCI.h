#pragma once
// The process-wide access to the keyboard and mouse of this computer: injecting and flushing
// input, suppressing the local user's input channels, asking for the local pointer, and signals
// for local input, system keys and a global hot key. One instance exists from the first request
// after the service layer's start until its release. Keyboard and mouse input of a remote
// supporter does not come this way: it reaches this computer through the VNC server program.

#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "graphic/Geometry.h"
#include "LibraryLifetime.h"
#include "remote_access/RemoteControlActions.h"
#include "smart_ptr/SmartPtr.h"

#include <atomic>
#include <cstdint>

namespace sl {
class RPC_Server;
}

namespace service::remote_control {

// Local input channels as bits; callers use 0 (nothing suppressed) and 3 (keyboard and mouse).
using InputChannelIdentifier = uint32_t;

class InputControlLCI : public hx::delegate::CallBack {
public:
    using KeyboardSignal = hx::delegate::signal1<const KeyboardAction&, void>;
    using MouseSignal = hx::delegate::signal1<const MouseAction&, void>;

    ~InputControlLCI() override;

    // The instance, made on the first call while the service layer is up; null before its start
    // and from its release on.
    static InputControlLCI* getSingleton();
    // The platform's variant.
    static InputControlLCI* create();
    // Live instances of any variant.
    static int32_t getNumberInstances() { return mInstances.load(); }

    // Deletes the instance when the service layer is being released; other phases change nothing.
    void onShutdown(hx::LAYER_LIFETIME lifetime);

    virtual void serviceNeeded() = 0;
    virtual void serviceNotNeeded() = 0;
    virtual void injectKeyboard(const KeyboardAction& action, const SmartPtr<sl::RPC_Server>& origin) = 0;
    virtual void flushKeyboardState() = 0;
    virtual void injectMouse(const MouseAction& action) = 0;
    virtual void flushMouseState() = 0;
    virtual int setSupressedInputChannels(InputChannelIdentifier channels) = 0;
    virtual InputChannelIdentifier getSupressedInputChannels() const = 0;
    // The local pointer's position, and whether it is known.
    virtual void getMousePos(hx::Point& position, bool& known) const = 0;
    virtual MOUSE_SHAPE_NAME getMouseShape() const = 0;
    virtual MODIFIERS getMouseModifiers() const = 0;

    KeyboardSignal mLocalKeyboardEvent;
    KeyboardSignal mSystemKeyEvent;
    MouseSignal mLocalMouseEvent;
    hx::delegate::signal1<bool, void> mHotKeyEvent;

protected:
    InputControlLCI();

private:
    static std::atomic<int32_t> mInstances;
};

} // namespace service::remote_control
