#pragma once
// Turns the Qt key events of a remote-desktop view into key actions as Qt reports keys on macOS,
// where Qt's Control is the Command key, Qt's Meta the Control key and Alt the Option key.
// Option combinations send the character Option typed; function, cursor, keypad and modifier keys
// the keysym of the key table (F1 to F23 are kept for the local system and send nothing);
// Command and Control combinations the lower-case key; everything else the first character of
// the event's text. Every press goes through the held-key record, so a release sends exactly
// what its press sent. Used on the view's thread only.

#include "remote_access/RemoteControlActions.h"
#include "remote_control/KeyX11ToQtMapper.h"
#include "remote_control/RemoteInputState.h"

#include <QFlags>
#include <Qt>

class QKeyEvent;

namespace service::remote_control::mac_osx {

class QtKey2UnicodeAdapter {
public:
    QtKey2UnicodeAdapter() = default;
    QtKey2UnicodeAdapter(const QtKey2UnicodeAdapter&) = delete;
    QtKey2UnicodeAdapter& operator=(const QtKey2UnicodeAdapter&) = delete;

    void KeyEvent(ControlKeyboardInterface& sink, QKeyEvent* event, bool pressed);

    // 0 for a Qt key outside the key table.
    uint32_t getX11CodeFromQKeyCode(int qtKey) const { return mMapper.keysymOf(qtKey); }
    // Every press made here is synthetic.
    void PressKey(ControlKeyboardInterface& sink, int qtKey, unsigned x11, unsigned unicode)
    {
        mState.PressKey(sink, qtKey, x11, unicode, true);
    }
    void ReleaseKey(ControlKeyboardInterface& sink, int qtKey) { mState.ReleaseKey(sink, qtKey); }
    void ReleaseAllKeys(ControlKeyboardInterface& sink) { mState.ReleaseAllKeys(sink); }

    // The keysym of one modifier flag alone (Shift, Command, Control); 0 for any other value,
    // combinations included.
    static uint32_t getUnicodeModifierFromQModifier(QFlags<Qt::KeyboardModifier> modifier);

private:
    void pressKeyWithoutOption(ControlKeyboardInterface& sink, const QKeyEvent& event);

    KeyX11ToQtMapper mMapper;
    RemoteInputState mState;
};

} // namespace service::remote_control::mac_osx
