#include "remote_control/KeyX11ToQtMapper.h"

#include "remote_control/X11Keysyms.h"

#include <Qt>

namespace service::remote_control {

namespace {

struct QtKeyMapRow {
    uint32_t keysym;
    int qtKey;
};

// Rows whose Qt key an earlier row already names (the keypad's Tab, F1 to F4, cursor and editing
// keys, the right-hand modifiers) are shadowed: Qt reports those keys with the main keys' codes.
// Command goes out as Super_L and Control as Control_L.
const QtKeyMapRow keymapX11ToQt[] = {
    {cXK_BackSpace, Qt::Key_Backspace}, {cXK_Tab, Qt::Key_Tab}, {cXK_Clear, Qt::Key_Clear},
    {cXK_Return, Qt::Key_Return}, {cXK_Pause, Qt::Key_Pause}, {cXK_Escape, Qt::Key_Escape},
    {cXK_Delete, Qt::Key_Delete}, {cXK_Home, Qt::Key_Home}, {cXK_Left, Qt::Key_Left}, {cXK_Up, Qt::Key_Up},
    {cXK_Right, Qt::Key_Right}, {cXK_Down, Qt::Key_Down}, {cXK_Prior, Qt::Key_PageUp},
    {cXK_Next, Qt::Key_PageDown}, {cXK_End, Qt::Key_End}, {cXK_Select, Qt::Key_Select},
    {cXK_Print, Qt::Key_Printer}, {cXK_Execute, Qt::Key_Execute}, {cXK_Insert, Qt::Key_Insert},
    {cXK_Help, Qt::Key_Help}, {cXK_Break, Qt::Key_Cancel}, {cXK_F1, Qt::Key_F1}, {cXK_F2, Qt::Key_F2},
    {cXK_F3, Qt::Key_F3}, {cXK_F4, Qt::Key_F4}, {cXK_F5, Qt::Key_F5}, {cXK_F6, Qt::Key_F6},
    {cXK_F7, Qt::Key_F7}, {cXK_F8, Qt::Key_F8}, {cXK_F9, Qt::Key_F9}, {cXK_F10, Qt::Key_F10},
    {cXK_F11, Qt::Key_F11}, {cXK_F12, Qt::Key_F12}, {cXK_F13, Qt::Key_F13}, {cXK_F14, Qt::Key_F14},
    {cXK_F15, Qt::Key_F15}, {cXK_F16, Qt::Key_F16}, {cXK_F17, Qt::Key_F17}, {cXK_F18, Qt::Key_F18},
    {cXK_F19, Qt::Key_F19}, {cXK_F20, Qt::Key_F20}, {cXK_F21, Qt::Key_F21}, {cXK_F22, Qt::Key_F22},
    {cXK_F23, Qt::Key_F23}, {cXK_F24, Qt::Key_F24}, {cXK_KP_Tab, Qt::Key_Tab}, {cXK_KP_Enter, Qt::Key_Enter},
    {cXK_KP_F1, Qt::Key_F1}, {cXK_KP_F2, Qt::Key_F2}, {cXK_KP_F3, Qt::Key_F3}, {cXK_KP_F4, Qt::Key_F4},
    {cXK_KP_Home, Qt::Key_Home}, {cXK_KP_Left, Qt::Key_Left}, {cXK_KP_Up, Qt::Key_Up},
    {cXK_KP_Right, Qt::Key_Right}, {cXK_KP_Down, Qt::Key_Down}, {cXK_KP_End, Qt::Key_End},
    {cXK_KP_Prior, Qt::Key_PageUp}, {cXK_KP_Next, Qt::Key_PageDown}, {cXK_KP_Begin, Qt::Key_Clear},
    {cXK_KP_Insert, Qt::Key_Insert}, {cXK_KP_Delete, Qt::Key_Delete}, {cXK_KP_Multiply, Qt::Key_multiply},
    {cXK_KP_Add, Qt::Key_Plus}, {cXK_KP_Separator, Qt::Key_Enter}, {cXK_KP_Subtract, Qt::Key_Minus},
    {cXK_KP_Decimal, Qt::Key_Comma}, {cXK_KP_Divide, Qt::Key_division}, {cXK_KP_0, Qt::Key_0},
    {cXK_KP_1, Qt::Key_1}, {cXK_KP_2, Qt::Key_2}, {cXK_KP_3, Qt::Key_3}, {cXK_KP_4, Qt::Key_4},
    {cXK_KP_5, Qt::Key_5}, {cXK_KP_6, Qt::Key_6}, {cXK_KP_7, Qt::Key_7}, {cXK_KP_8, Qt::Key_8},
    {cXK_KP_9, Qt::Key_9}, {cXK_Shift_L, Qt::Key_Shift}, {cXK_Shift_R, Qt::Key_Shift},
    {cXK_Control_L, Qt::Key_Meta}, {cXK_Control_R, Qt::Key_Meta}, {cXK_Alt_L, Qt::Key_Alt},
    {cXK_Alt_R, Qt::Key_AltGr}, {cXK_Super_L, Qt::Key_Control}, {cXK_Super_R, Qt::Key_Control},
    {cXK_Menu, Qt::Key_Menu}, {cXK_Kanji, Qt::Key_Kanji}, {cXK_Kana_Shift, Qt::Key_Kana_Shift},
    {0, 0},
};

} // namespace

KeyX11ToQtMapper::KeyX11ToQtMapper()
{
    for (const QtKeyMapRow* row = keymapX11ToQt; row->keysym != 0; ++row)
        mKeysymByQtKey.emplace(row->qtKey, row->keysym);
}

uint32_t KeyX11ToQtMapper::keysymOf(int qtKey) const
{
    const auto found = mKeysymByQtKey.find(qtKey);
    return found == mKeysymByQtKey.end() ? 0 : found->second;
}

} // namespace service::remote_control
