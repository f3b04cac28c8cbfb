#include "remote_control/xcb/QtKey2UnicodeAdapter.h"

#include <QKeyEvent>

namespace service::remote_control::xcb {

namespace {

// A key Qt names no keysym for (a synthetic key, a layout's level of several keysyms) goes as
// the keysym of the one character it types: X11 gives each Latin-1 character its own code as
// keysym and every other character its code above 0x01000000.
uint32_t keysymOfCharacter(const QString& text)
{
    const QVector<uint> characters = text.toUcs4();
    if (characters.size() != 1 || !QChar::isPrint(characters[0]))
        return cXK_VoidSymbol;
    return characters[0] <= 0xff ? characters[0] : 0x01000000 + characters[0];
}

// The keypad's keys that Num Lock switches go as what they are on the supporter's side: the
// remote side looks a keypad keysym up by its own Num Lock, which may stand otherwise. With his
// Num Lock on they type their character (a digit, the decimal point or comma), with it off
// they are the cursor keys.
uint32_t keypadKeyAsMeant(uint32_t keysym, const QString& text)
{
    if ((keysym >= cXK_KP_0 && keysym <= cXK_KP_9) || keysym == cXK_KP_Decimal || keysym == cXK_KP_Separator) {
        const uint32_t character = keysymOfCharacter(text);
        return character != cXK_VoidSymbol ? character : keysym;
    }
    // Home to Begin stand in the same order on the keypad as beside it.
    if (keysym >= cXK_KP_Home && keysym <= cXK_KP_Begin)
        return keysym - cXK_KP_Home + cXK_Home;
    if (keysym == cXK_KP_Insert)
        return cXK_Insert;
    if (keysym == cXK_KP_Delete)
        return cXK_Delete;
    return keysym;
}

} // namespace

void QtKey2UnicodeAdapter::KeyEvent(ControlKeyboardInterface& receiver, QKeyEvent* event, bool pressed)
{
    const uint32_t scanCode = event->nativeScanCode();
    KeyboardAction action = translate(*event, pressed);
    if (pressed) {
        releaseOtherKeysym(receiver, scanCode, action);
        // An auto-repeated press keeps the first press, which its release repeats.
        mHeld.emplace(scanCode, action);
    } else if (const auto held = mHeld.find(scanCode); held != mHeld.end()) {
        action = KeyboardAction(held->second.keysym(), held->second.unicode(), false);
        mHeld.erase(held);
    }
    send(receiver, action);
}

// The view never hears the key-up of a key let go after the focus went elsewhere, so the key still
// counts as held when it next comes down, perhaps naming another keysym (AltGr+q after q). Its
// release then must name the new keysym, or the remote side would keep that one pressed: the old
// one goes up first.
void QtKey2UnicodeAdapter::releaseOtherKeysym(ControlKeyboardInterface& receiver, uint32_t scanCode,
                                              const KeyboardAction& press)
{
    const auto held = mHeld.find(scanCode);
    if (held == mHeld.end() ||
        (held->second.keysym() == press.keysym() && held->second.unicode() == press.unicode()))
        return;
    const KeyboardAction release(held->second.keysym(), held->second.unicode(), false);
    mHeld.erase(held);
    send(receiver, release);
}

void QtKey2UnicodeAdapter::send(ControlKeyboardInterface& receiver, const KeyboardAction& action)
{
    if (action.keysym() == cXK_VoidSymbol && action.unicode() == NOT_A_CHARACTER)
        return;
    receiver.onKeyEvent(action);
}

// Qt names a letter key by its letter whatever Caps Lock did to it, and with Ctrl a key by its
// Latin letter or sign also where the layout in use gives it a letter of another script
// (Cyrillic, Greek): the remote side's programs know their shortcuts (Ctrl, Alt, Super and a
// letter, Ctrl and a sign such as "[" or ",") by those, a letter in the case Shift alone gives it
// (Caps Lock's capital would reach them with Shift). The keypad's signs stay keypad keys.
uint32_t QtKey2UnicodeAdapter::keysymOf(const QKeyEvent& event)
{
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const Qt::KeyboardModifiers shortcut = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((modifiers & shortcut) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return modifiers.testFlag(Qt::ShiftModifier) ? uint32_t(key) : uint32_t(key - Qt::Key_A + 'a');
    if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::KeypadModifier) &&
        key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return uint32_t(key);
    if (event.nativeVirtualKey() == 0)
        return keysymOfCharacter(event.text());
    return keypadKeyAsMeant(event.nativeVirtualKey(), event.text());
}

KeyboardAction QtKey2UnicodeAdapter::translate(const QKeyEvent& event, bool pressed)
{
    const uint32_t keysym = keysymOf(event);
    const QString text = event.text();
    const uint32_t unicode = text.isEmpty() ? NOT_A_CHARACTER : text.toUcs4().value(0, NOT_A_CHARACTER);
    return KeyboardAction(keysym, unicode, pressed);
}

} // namespace service::remote_control::xcb
