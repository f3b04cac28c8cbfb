#pragma once
// The input vocabulary between a remote-desktop view and its endpoint: mouse actions (buttons,
// position, wheel, and for reports of the remote pointer its shape), key actions (X11 keysym and
// Unicode character) and the receiver of translated keys. Plain values, copied freely between
// threads.

#include "EnumNames.h"
#include "graphic/Geometry.h"
#include "time/DateTime.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace service::remote_control {

// Button states of a mouse action; "Down" while held, "Up" in the action that releases it.
// Button 1 is the left, 2 the middle, 3 the right one.
enum MODIFIERS : uint32_t {
    rfbNone = 0,
    rfbButton1MaskUp = 0x1,
    rfbButton2MaskUp = 0x2,
    rfbButton3MaskUp = 0x4,
    rfbButton1MaskDown = 0x10,
    rfbButton2MaskDown = 0x20,
    rfbButton3MaskDown = 0x40,
};

enum MOUSE_SHAPE_NAME : int32_t {
    QX_ARROW = 0,
    QX_IBEAM = 1,
    QX_WAIT = 2,
    QX_CROSS = 3,
    QX_UPARROW = 4,
    QX_SIZEALL = 5,
    QX_APPSTARTING = 6,
    QX_SIZENWSE = 7,
    QX_SIZENESW = 8,
    QX_SIZEWE = 9,
    QX_SIZENS = 10,
    QX_SIZE = 11,
    QX_ICON = 12,
    QX_HAND = 13,
    QX_HELP = 14,
    QX_NONE = 15,
};

const hx::EnumNames& enumNames(MOUSE_SHAPE_NAME);
HX_ENUM_STREAM_OPERATORS(MOUSE_SHAPE_NAME)

class MouseAction {
public:
    MouseAction();
    MouseAction(MODIFIERS flags, const hx::Point& position, int wheel);

    MODIFIERS flags() const { return mFlags; }
    const hx::Point& position() const { return mPosition; }
    int wheel() const { return mWheel; }
    MOUSE_SHAPE_NAME shape() const { return mShape; }
    void setShape(MOUSE_SHAPE_NAME shape) { mShape = shape; }
    // Set on a report of the remote pointer that the viewer recognised as its own command.
    bool isSynthetic() const { return mSynthetic; }
    void setSynthetic(bool synthetic) { mSynthetic = synthetic; }
    const hx::time::DateTime& created() const { return mCreated; }
    const std::string& comment() const { return mComment; }
    void setComment(const std::string& comment) { mComment = comment; }

    // Flags, wheel and position only: the same pointer event whatever shape or origin it has.
    bool equals(const MouseAction& other) const;

private:
    MODIFIERS mFlags = rfbNone;
    hx::Point mPosition;
    int mWheel = 0;
    MOUSE_SHAPE_NAME mShape = QX_NONE;
    bool mSynthetic = false;
    hx::time::DateTime mCreated;
    std::string mComment;
};

// The keysym of "no key".
inline constexpr uint32_t cXK_VoidSymbol = 0xffffff;
// The character of a key that types none.
inline constexpr uint32_t cNoUnicode = 0xffff;

class KeyboardAction {
public:
    KeyboardAction() = default;
    KeyboardAction(uint32_t keysym, uint32_t unicode, bool pressed, bool synthetic = false)
        : mKeysym(keysym), mUnicode(unicode), mPressed(pressed), mSynthetic(synthetic)
    {
    }

    uint32_t keysym() const { return mKeysym; }
    uint32_t unicode() const { return mUnicode; }
    bool isPressed() const { return mPressed; }
    bool isSynthetic() const { return mSynthetic; }

    friend bool operator==(const KeyboardAction& a, const KeyboardAction& b)
    {
        return a.mKeysym == b.mKeysym && a.mUnicode == b.mUnicode && a.mPressed == b.mPressed &&
               a.mSynthetic == b.mSynthetic;
    }

private:
    uint32_t mKeysym = cXK_VoidSymbol;
    uint32_t mUnicode = cNoUnicode;
    bool mPressed = false;
    bool mSynthetic = false;
};

class ControlKeyboardInterface {
public:
    virtual ~ControlKeyboardInterface() = default;
    virtual void onKeyEvent(const KeyboardAction& action) = 0;
};

} // namespace service::remote_control
