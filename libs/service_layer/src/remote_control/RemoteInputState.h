#pragma once
// The keys a view holds pressed on the controlled computer, each with the keysym, character and
// synthetic flag of its press, so that a release sends exactly what its press sent whatever the
// modifiers or the event's text say by then. Used on the view's thread only; the keyboard sink is
// passed with every call and called before the call returns.

#include "remote_access/RemoteControlActions.h"

#include <cstdint>
#include <map>

namespace service {

class RemoteInputState {
public:
    // A held key pressed again with another keysym releases the old keysym first; with the same
    // keysym (auto-repeat) it sends one more press and keeps its record.
    void PressKey(remote_control::ControlKeyboardInterface& sink, int keyCode, unsigned x11, unsigned unicode,
                  bool synthetic);
    // Sends nothing for a key that is not held.
    void ReleaseKey(remote_control::ControlKeyboardInterface& sink, int keyCode);
    // In ascending order of key code.
    void ReleaseAllKeys(remote_control::ControlKeyboardInterface& sink);

private:
    struct KeySymbol {
        uint32_t mX11;
        uint32_t mUnicode;
        bool mSynthetic;
    };

    static void sendRelease(remote_control::ControlKeyboardInterface& sink, const KeySymbol& held);

    // By Qt key code, ascending.
    std::map<int, KeySymbol> mHeld;
};

} // namespace service
