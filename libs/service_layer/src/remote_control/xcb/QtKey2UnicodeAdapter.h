#pragma once
// Turns the Qt key events of a remote-desktop view into key actions on a Linux desktop: the X11
// keysym that Qt reports for the key under xcb (nativeVirtualKey), or in a shortcut the Latin
// letter or sign Qt names the key by, or for a key without one its character's, and the first
// character of the event's text. A release repeats what its press produced, so that a modifier let go in
// between (shift before the letter) releases the same keysym and character on the remote side.

#include "remote_access/RemoteControlActions.h"

#include <cstdint>
#include <map>

class QKeyEvent;

namespace service::remote_control::xcb {

class QtKey2UnicodeAdapter {
public:
    // Passes the actions of one press or release, in order and at once, to the receiver; a key
    // that names neither keysym nor character yields none.
    void KeyEvent(ControlKeyboardInterface& receiver, QKeyEvent* event, bool pressed);

private:
    static KeyboardAction translate(const QKeyEvent& event, bool pressed);
    static uint32_t keysymOf(const QKeyEvent& event);
    // A press of a key still held with another keysym or character releases the held one.
    void releaseOtherKeysym(ControlKeyboardInterface& receiver, uint32_t scanCode, const KeyboardAction& press);
    // A key that names neither keysym nor character goes nowhere.
    static void send(ControlKeyboardInterface& receiver, const KeyboardAction& action);

    // The press of each key still held, by its native scan code.
    std::map<uint32_t, KeyboardAction> mHeld;
};

} // namespace service::remote_control::xcb
