#include "remote_control/mac_osx/QtKey2UnicodeAdapter.h"

#include <QKeyEvent>

namespace service::remote_control::mac_osx {

namespace {

// The first UTF-16 unit of what the key typed; 0 when it typed nothing.
unsigned macKeyFirstTextUnit(const QKeyEvent& event)
{
    const QString text = event.text();
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

bool macKeyIsLatinCapital(int qtKey)
{
    return (qtKey >= 0x41 && qtKey <= 0x5A) || (qtKey >= 0xC0 && qtKey <= 0xDE);
}

} // namespace

void QtKey2UnicodeAdapter::KeyEvent(ControlKeyboardInterface& sink, QKeyEvent* event, bool pressed)
{
    if (!pressed) {
        ReleaseKey(sink, event->key());
        return;
    }
    if (event->modifiers() & Qt::AltModifier) {
        // Option composes characters (Option+O is ø): the table is not asked, not even for
        // function or modifier keys.
        const unsigned typed = macKeyFirstTextUnit(*event);
        PressKey(sink, event->key(), typed, typed);
        return;
    }
    pressKeyWithoutOption(sink, *event);
}

void QtKey2UnicodeAdapter::pressKeyWithoutOption(ControlKeyboardInterface& sink, const QKeyEvent& event)
{
    const int key = event.key();
    const uint32_t x11 = getX11CodeFromQKeyCode(key);
    // F1 to F23 stay with the local system (its own shortcuts); F24 and the rest go out.
    if (x11 >= cXK_F1 && x11 <= cXK_F23)
        return;
    if (x11 != 0) {
        PressKey(sink, key, x11, MODIFIER_KEY);
        return;
    }
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        // A shortcut names the key, not the character the modifier makes of it.
        PressKey(sink, key, macKeyIsLatinCapital(key) ? key + 0x20 : key, NOT_A_CHARACTER);
        return;
    }
    if (event.text().toUtf8().isEmpty())
        return;
    const unsigned typed = macKeyFirstTextUnit(event);
    PressKey(sink, key, typed, typed);
}

uint32_t QtKey2UnicodeAdapter::getUnicodeModifierFromQModifier(QFlags<Qt::KeyboardModifier> modifier)
{
    if (modifier == Qt::ShiftModifier)
        return cXK_Shift_L;
    if (modifier == Qt::ControlModifier)
        return cXK_Super_L;
    if (modifier == Qt::MetaModifier)
        return cXK_Control_L;
    return 0;
}

} // namespace service::remote_control::mac_osx
