#pragma once
// The input vocabulary between a remote-desktop view and its endpoint: mouse actions (buttons,
// position, wheel, and for reports of the remote pointer its shape), key actions (X11 keysym and
// Unicode character) and the receiver of translated keys. Plain values, copied freely between
// threads.

#include "EnumNames.h"
#include "graphic/Geometry.h"
#include "remote_control/X11Keysyms.h"
#include "time/DateTime.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace service::remote_control {

// The flag word of a mouse action. For button N (1 left, 2 middle, 3 right, 4) the Down flag says
// the button is held after the action and the Up flag that it was released with it. The modifier,
// lock and key-event flags are vocabulary shared with the controlled side: this side never sets
// them and carries them unchanged. The combined names exist for printing and parsing.
enum MODIFIERS : uint32_t {
    rfbNone = 0x0,
    rfbButton1MaskUp = 0x1,
    rfbButton2MaskUp = 0x2,
    rfbButton3MaskUp = 0x4,
    rfbButton4MaskUp = 0x8,
    rfbButton1MaskDown = 0x10,
    rfbButton2MaskDown = 0x20,
    rfbButton3MaskDown = 0x40,
    rfbButton4MaskDown = 0x80,
    rfbLShift = 0x100,
    rfbLAlt = 0x200,
    rfbLControl = 0x400,
    rfbLSuper = 0x800,
    rfbLHyper = 0x1000,
    rfbLMeta = 0x2000,
    rfbRShift = 0x4000,
    rfbRAlt = 0x8000,
    rfbRControl = 0x10000,
    rfbRSuper = 0x20000,
    rfbRHyper = 0x40000,
    rfbRMeta = 0x80000,
    rfbCapsLock = 0x100000,
    rfbShiftLock = 0x200000,
    rfbKeyPressed = 0x400000,
    rfbKeyReleased = 0x800000,
    rfbKeyExtended = 0x1000000,
    rfbKeyBlocked = 0x2000000,
    rfbKeyFromMelko = 0x4000000,
    // Every flag from rfbLShift to rfbKeyExtended except rfbRControl, as the controlled side has it.
    rfbKeyFlags = 0x1FEFF00,
    rfbMouseUpFlags = 0xF,
    rfbMouseDownFlags = 0xF0,
    rfbMouseFlags = 0xFF,
};

const hx::EnumNames& enumNames(MODIFIERS);
HX_ENUM_STREAM_OPERATORS(MODIFIERS)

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
    // Every constructor stamps the creation time with now and leaves the comment empty.
    MouseAction();
    MouseAction(MODIFIERS flags, const hx::Point& position, int wheel);
    MouseAction(MODIFIERS flags, const hx::Point& position, int wheel, MOUSE_SHAPE_NAME shape, bool synthetic);

    // Each overwrites exactly the given fields; creation time and comment stay.
    void update(const hx::Point& position) { mPosition = position; }
    void update(MODIFIERS flags) { mFlags = flags; }
    void update(MOUSE_SHAPE_NAME shape) { mShape = shape; }
    void update(MODIFIERS flags, const hx::Point& position, int wheel, MOUSE_SHAPE_NAME shape, bool synthetic);

    MODIFIERS flags() const { return mFlags; }
    const hx::Point& position() const { return mPosition; }
    int wheel() const { return mWheel; }
    MOUSE_SHAPE_NAME shape() const { return mShape; }
    // Set on a report of the remote pointer that the viewer recognised as its own command.
    bool isSynthetic() const { return mSynthetic; }
    void setSynthetic(bool synthetic) { mSynthetic = synthetic; }
    const hx::time::DateTime& getCreationTime() const { return mCreated; }
    void setCreation(const hx::time::DateTime& created) { mCreated = created; }
    const std::string& getComment() const { return mComment; }
    void setComment(const std::string& comment) { mComment = comment; }

    // Flags, wheel and position only: the same pointer event whatever shape or origin it has.
    bool equals(const MouseAction& other) const;

    // The fields a reflection record publishes by their place in the action.
    static hx::Point MouseAction::*positionField() { return &MouseAction::mPosition; }
    static MOUSE_SHAPE_NAME MouseAction::*shapeField() { return &MouseAction::mShape; }
    static MODIFIERS MouseAction::*flagsField() { return &MouseAction::mFlags; }

private:
    MODIFIERS mFlags = rfbNone;
    hx::Point mPosition;
    int mWheel = 0;
    MOUSE_SHAPE_NAME mShape = QX_NONE;
    bool mSynthetic = false;
    hx::time::DateTime mCreated;
    std::string mComment;
};

// Position, flags, shape, synthetic flag, comment and age in milliseconds, for the trace.
std::ostream& operator<<(std::ostream& os, const MouseAction& action);

// Unicode values of key actions that carry no ordinary character.
inline constexpr uint32_t NOT_A_CHARACTER = 0xFFFF; // a Command or Control combination; the default
inline constexpr uint32_t DEAD_CODE = 0xE000;       // a dead key; never produced by this side
inline constexpr uint32_t MODIFIER_KEY = 0xE001;    // a function, cursor, keypad or modifier key
// The private-use range reserved for these markers, bounds included.
inline constexpr uint32_t LOWER_PUC = 0xE000;
inline constexpr uint32_t UPPER_PUC = 0xE002;

// One key going down or up: its X11 keysym (for a key that produced text, the character's code)
// and the character as one UTF-16 code unit or one of the markers above.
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
    uint32_t mUnicode = NOT_A_CHARACTER;
    bool mPressed = false;
    bool mSynthetic = false;
};

// "pressed synthetic, x11: cXK_a, unicode: 0x61"
std::ostream& operator<<(std::ostream& os, const KeyboardAction& action);

class ControlKeyboardInterface {
public:
    virtual ~ControlKeyboardInterface() = default;
    virtual void onKeyEvent(const KeyboardAction& action) = 0;
};

} // namespace service::remote_control
