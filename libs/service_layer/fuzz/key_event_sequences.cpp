// Key presses and releases of a remote-control view in any order, as a keyboard and a focus
// that comes and goes may give them, through the key adapters of both desktops. Each event is
// eight bytes: pressed and modifiers, native scan code, Qt key, native keysym and the
// character typed. Whatever the order, once every key pressed has come up again the other
// computer holds no key down. (A release of a key pressed before the view had the focus goes
// out as it comes, which a keyboard takes for nothing.)
#include "remote_control/mac_osx/QtKey2UnicodeAdapter.h"
#include "remote_control/xcb/QtKey2UnicodeAdapter.h"

#include <QKeyEvent>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

namespace rc = service::remote_control;

constexpr size_t kEventBytes = 8;

// The other computer's keyboard: the keys it holds down. A key is its keysym, which is what
// the other side presses; an action without one names its key by the character.
class RemoteKeyboard : public rc::ControlKeyboardInterface {
public:
    void onKeyEvent(const rc::KeyboardAction& action) override
    {
        const bool named = action.keysym() != rc::cXK_VoidSymbol;
        const std::pair<uint32_t, uint32_t> key{action.keysym(), named ? 0 : action.unicode()};
        if (action.isPressed())
            mDown.insert(key);
        else
            mDown.erase(key);
    }
    bool nothingDown() const { return mDown.empty(); }

private:
    std::set<std::pair<uint32_t, uint32_t>> mDown;
};

// Qt keys of the key table (cursor, function and modifier keys) as well as letters and
// anything else.
int qtKeyOf(uint16_t value)
{
    return (value & 0x8000) ? 0x01000000 | (value & 0xff) : value & 0x7fff;
}

QKeyEvent keyEvent(const uint8_t* bytes)
{
    const bool pressed = bytes[0] & 1;
    // Shift, Control, Alt and Meta are the four flags from bit 25 on.
    const int modifiers = ((bytes[0] >> 1) & 0x0f) << 25;
    const uint16_t key = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
    const uint16_t keysym = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    const char16_t typed = static_cast<char16_t>(bytes[6] | bytes[7] << 8);
    const QString text = typed == 0 ? QString() : QString(QChar(typed));
    return QKeyEvent(pressed ? QEvent::KeyPress : QEvent::KeyRelease, qtKeyOf(key),
                     Qt::KeyboardModifiers(modifiers), bytes[1], keysym, 0, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RemoteKeyboard xcbRemote;
    RemoteKeyboard macRemote;
    rc::xcb::QtKey2UnicodeAdapter xcb;
    rc::mac_osx::QtKey2UnicodeAdapter mac;
    std::vector<QKeyEvent> pressed;
    for (size_t at = 0; at + kEventBytes <= size; at += kEventBytes) {
        QKeyEvent event = keyEvent(data + at);
        const bool isPress = event.type() == QEvent::KeyPress;
        xcb.KeyEvent(xcbRemote, &event, isPress);
        mac.KeyEvent(macRemote, &event, isPress);
        if (isPress)
            pressed.push_back(event);
    }
    for (const QKeyEvent& press : pressed) {
        QKeyEvent release(QEvent::KeyRelease, press.key(), press.modifiers(), press.nativeScanCode(),
                          press.nativeVirtualKey(), press.nativeModifiers(), press.text());
        xcb.KeyEvent(xcbRemote, &release, false);
        mac.KeyEvent(macRemote, &release, false);
    }
    if (!xcbRemote.nothingDown() || !macRemote.nothingDown())
        std::abort();
    return 0;
}
