// The input vocabulary of remote control (key and mouse actions with their name tables), the
// record of held keys, the key mapping of macOS-style Qt key events, the defaults of a remote
// screen, and the process-wide local input control with its life around the service layer.
#include "ServiceLayerLifetime.h"
#include "delegate/CallBack.h"
#include "graphic/Bitmap.h"
#include "log/LogTiming.h"
#include "remote_access/IRemoteAccessEndpoint.h"
#include "remote_access/RemoteControlActions.h"
#include "remote_access/RemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"
#include "remote_control/InputControlLCI.h"
#include "remote_control/MouseCursorBitmap.h"
#include "remote_control/RemoteInputState.h"
#include "remote_control/mac_osx/QtKey2UnicodeAdapter.h"

#include "support/ConsoleLog.h"

#include <gtest/gtest.h>

#include <memory>

#include <QKeyEvent>

#include <sstream>
#include <string>
#include <vector>

namespace rc = service::remote_control;

namespace {

template <class T> std::string remoteInputPrinted(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

struct KeySink : rc::ControlKeyboardInterface {
    void onKeyEvent(const rc::KeyboardAction& action) override { got.push_back(action); }
    std::vector<rc::KeyboardAction> got;
};

// Receives what a signal reports.
struct InputWatch : hx::delegate::CallBack {
    ~InputWatch() override { disconnect_all(); }
    void onKey(const rc::KeyboardAction& action) { keys.push_back(action); }
    void onMouse(const rc::MouseAction& action) { mice.push_back(action); }
    void onHotKey(bool) { ++hotKeys; }
    std::vector<rc::KeyboardAction> keys;
    std::vector<rc::MouseAction> mice;
    size_t hotKeys = 0;
};

rc::KeyboardAction press(uint32_t x11, uint32_t unicode, bool synthetic = true)
{
    return rc::KeyboardAction(x11, unicode, true, synthetic);
}

rc::KeyboardAction release(uint32_t x11, uint32_t unicode, bool synthetic = true)
{
    return rc::KeyboardAction(x11, unicode, false, synthetic);
}

} // namespace

namespace service::remote_control {
// For readable failures of the action lists.
void PrintTo(const KeyboardAction& action, std::ostream* os)
{
    *os << action;
}
} // namespace service::remote_control

TEST(RemoteInputNames, ValuesPrintTheirFirstNameOrTheUnknownForm)
{
    EXPECT_EQ(remoteInputPrinted(rc::KeyboardAction()), "released local, x11: cXK_VoidSymbol, unicode: 0xffff");
    EXPECT_EQ(remoteInputPrinted(press(0x61, 0x61)), "pressed synthetic, x11: cXK_a, unicode: 0x61");

    const struct {
        uint32_t keysym;
        const char* text;
    } keysyms[] = {
        {0xFF55, "cXK_Prior"},
        {0xFFC8, "cXK_F11"},
        {0xFFD2, "cXK_F21"},
        {0xFF23, "cXK_Henkan_Mode"},
        {0xD8, "cXK_Ooblique"},
        {0xF8, "cXK_oslash"},
        {0x27, "cXK_apostrophe"},
        {0x20AC, "unknown X11 id (8364)"},
    };
    for (const auto& c : keysyms)
        EXPECT_EQ(remoteInputPrinted(static_cast<rc::X11>(c.keysym)), c.text) << std::hex << c.keysym;

    const struct {
        uint32_t flags;
        const char* text;
    } flags[] = {
        {0x11, "unknown MODIFIERS id (17)"},
        {0x1FEFF00, "rfbKeyFlags"},
        {0x1FFFF00, "unknown MODIFIERS id (33554176)"},
        {0x8, "rfbButton4MaskUp"},
        {0xF, "rfbMouseUpFlags"},
        {0x4000000, "rfbKeyFromMelko"},
    };
    for (const auto& c : flags)
        EXPECT_EQ(remoteInputPrinted(static_cast<rc::MODIFIERS>(c.flags)), c.text) << std::hex << c.flags;
    EXPECT_EQ(remoteInputPrinted(static_cast<rc::MOUSE_SHAPE_NAME>(16)), "unknown MOUSE_SHAPE_NAME id (16)");

    // A name shared by two values is kept once, so every value prints as one name and back.
    EXPECT_EQ(enumNames(rc::X11{}).table().size(), 329u);
    EXPECT_EQ(enumNames(rc::X11{}).reverse().size(), 329u);
    EXPECT_EQ(enumNames(rc::MODIFIERS{}).table().size(), 32u);
    EXPECT_EQ(enumNames(rc::MOUSE_SHAPE_NAME{}).table().size(), 16u);
}

TEST(RemoteInputNames, OnlyTheFirstNameOfAValueParses)
{
    const struct {
        const char* word;
        bool parses;
        uint32_t value;
    } cases[] = {
        {"cXK_Prior", true, 0xFF55},
        {"cXK_Page_Up", false, 0},
        {"cXK_F11", true, 0xFFC8},
        {"cXK_L1", false, 0},
        {"cXK_R15", false, 0},
        {"cXK_Henkan_Mode", true, 0xFF23},
        {"cXK_Henka", false, 0},
        {"cXK_Henkan", false, 0},
        {"cXK_Oslash", false, 0},
        {"cXK_Ooblique", true, 0xD8},
        {"cXK_quoteright", false, 0},
        {"Prior", false, 0},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.word);
        auto keysym = rc::cXK_VoidSymbol;
        in >> keysym;
        EXPECT_EQ(!in.fail(), c.parses) << c.word;
        EXPECT_EQ(keysym, c.parses ? c.value : uint32_t{rc::cXK_VoidSymbol}) << c.word;
    }

    std::istringstream in("rfbKeyFlags rfbButton5MaskUp QX_HELP");
    auto flags = rc::rfbNone;
    auto shape = rc::QX_NONE;
    in >> flags;
    EXPECT_EQ(flags, rc::rfbKeyFlags);
    in >> flags;
    EXPECT_TRUE(in.fail());
    EXPECT_FALSE(in.bad());
    EXPECT_EQ(flags, rc::rfbKeyFlags);
    in.clear();
    in >> shape;
    EXPECT_EQ(shape, rc::QX_HELP);
}

TEST(RemoteInputActions, MouseActionsCompareThePointerEventAndKeepTheirTraceOnUpdate)
{
    const rc::MouseAction moved(rc::rfbButton1MaskDown, {3, 4}, 120);
    rc::MouseAction other(rc::rfbButton1MaskDown, {3, 4}, 120, rc::QX_HAND, true);
    other.setComment("7");
    other.setCreation(hx::time::DateTime{1, 0});
    EXPECT_TRUE(moved.equals(other));
    EXPECT_FALSE(moved.equals(rc::MouseAction(rc::rfbButton1MaskDown, {3, 4}, -120)));
    EXPECT_FALSE(moved.equals(rc::MouseAction(rc::rfbButton1MaskDown, {3, 5}, 120)));
    EXPECT_FALSE(moved.equals(rc::MouseAction(rc::rfbButton1MaskUp, {3, 4}, 120)));

    for (const rc::MouseAction& shortForm : {rc::MouseAction(), moved}) {
        EXPECT_EQ(shortForm.shape(), rc::QX_NONE);
        EXPECT_NE(remoteInputPrinted(shortForm).find(" Shape: QX_NONE Synthetic: 0 comment:  created before: "),
                  std::string::npos);
    }

    other.update(rc::rfbButton3MaskUp, {-5, 6}, 0, rc::QX_IBEAM, false);
    EXPECT_EQ(other.flags(), rc::rfbButton3MaskUp);
    EXPECT_EQ(other.position(), hx::Point(-5, 6));
    EXPECT_EQ(other.wheel(), 0);
    EXPECT_EQ(other.shape(), rc::QX_IBEAM);
    EXPECT_FALSE(other.isSynthetic());
    EXPECT_EQ(other.getComment(), "7");
    EXPECT_EQ(other.getCreationTime().seconds, 1);

    other.update(rc::QX_HAND);
    other.update(hx::Point(1, 2));
    other.update(rc::rfbButton2MaskDown);
    other.setCreation(hx::time::DateTime::Current());
    const std::string printed = remoteInputPrinted(other);
    EXPECT_EQ(printed.rfind("Pos:     x: 1, y: 2 Modifier: rfbButton2MaskDown Shape: QX_HAND Synthetic: 0 "
                            "comment: 7 created before: ",
                            0),
              0u)
        << printed;
    EXPECT_EQ(printed.substr(printed.size() - 3), " ms");
}

TEST(RemoteInputState, AReleaseSendsWhatItsPressSent)
{
    enum Step { Press, Release, ReleaseAll };
    struct Op {
        Step step;
        int key = 0;
        uint32_t x11 = 0;
        uint32_t unicode = 0;
        bool synthetic = false;
    };
    const struct {
        const char* name;
        std::vector<Op> ops;
        std::vector<rc::KeyboardAction> sent;
    } cases[] = {
        {"a key never pressed", {{Release, 0x41}, {ReleaseAll}}, {}},
        {"auto-repeat",
         {{Press, 0x41, 0x61, 0x61, true}, {Press, 0x41, 0x61, 0x61, true}, {Release, 0x41}, {Release, 0x41}},
         {press(0x61, 0x61), press(0x61, 0x61), release(0x61, 0x61)}},
        {"a new keysym for a held key",
         {{Press, 0x41, 0x61, 0x61, true}, {Press, 0x41, 0x41, 0x41, true}, {Release, 0x41}},
         {press(0x61, 0x61), release(0x61, 0x61), press(0x41, 0x41), release(0x41, 0x41)}},
        {"the release of the old keysym carries the new press's flag",
         {{Press, 0x41, 0x61, 0x61, false}, {Press, 0x41, 0x41, 0x41, true}, {Release, 0x41}},
         {press(0x61, 0x61, false), release(0x61, 0x61, true), press(0x41, 0x41), release(0x41, 0x41)}},
        {"a repeat keeps the first press's flag",
         {{Press, 0x41, 0x61, 0x61, false}, {Press, 0x41, 0x61, 0x61, true}, {Release, 0x41}},
         {press(0x61, 0x61, false), press(0x61, 0x61, true), release(0x61, 0x61, false)}},
        {"all in order of key code",
         {{Press, 0x1000020, 0xFFE1, 0xE001, true},
          {Press, 0x41, 0x41, 0x41, true},
          {ReleaseAll},
          {Release, 0x41},
          {Release, 0x1000020},
          {ReleaseAll}},
         {press(0xFFE1, 0xE001), press(0x41, 0x41), release(0x41, 0x41), release(0xFFE1, 0xE001)}},
    };
    for (const auto& c : cases) {
        service::RemoteInputState state;
        KeySink sink;
        for (const Op& op : c.ops) {
            if (op.step == Press)
                state.PressKey(sink, op.key, op.x11, op.unicode, op.synthetic);
            else if (op.step == Release)
                state.ReleaseKey(sink, op.key);
            else
                state.ReleaseAllKeys(sink);
        }
        EXPECT_EQ(sink.got, c.sent) << c.name;
    }
}

TEST(RemoteInputMacKeys, EachKeyGoesOutByOptionTableShortcutOrText)
{
    using Qt::AltModifier;
    using Qt::ControlModifier;
    using Qt::MetaModifier;
    using Qt::NoModifier;
    using Qt::ShiftModifier;
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        std::vector<rc::KeyboardAction> sent; // the press's actions and then the release's
    } cases[] = {
        {Qt::Key_A, NoModifier, "a", {press(0x61, 0x61), release(0x61, 0x61)}},
        {Qt::Key_A, ShiftModifier, "A", {press(0x41, 0x41), release(0x41, 0x41)}},
        {Qt::Key_C, ControlModifier, "c", {press(0x63, rc::NOT_A_CHARACTER), release(0x63, rc::NOT_A_CHARACTER)}},
        {Qt::Key_Adiaeresis, MetaModifier, "", {press(0xE4, rc::NOT_A_CHARACTER), release(0xE4, rc::NOT_A_CHARACTER)}},
        {Qt::Key_multiply, MetaModifier, "", {press(0xFFAA, rc::MODIFIER_KEY), release(0xFFAA, rc::MODIFIER_KEY)}},
        {Qt::Key_BracketLeft, ControlModifier, "", {press(0x5B, 0xFFFF), release(0x5B, 0xFFFF)}},
        {Qt::Key_1, NoModifier, "1", {press(0xFFB1, rc::MODIFIER_KEY), release(0xFFB1, rc::MODIFIER_KEY)}},
        {Qt::Key_1, ControlModifier, "1", {press(0xFFB1, rc::MODIFIER_KEY), release(0xFFB1, rc::MODIFIER_KEY)}},
        {Qt::Key_Plus, NoModifier, "+", {press(0xFFAB, rc::MODIFIER_KEY), release(0xFFAB, rc::MODIFIER_KEY)}},
        {Qt::Key_Comma, NoModifier, ",", {press(0xFFAE, rc::MODIFIER_KEY), release(0xFFAE, rc::MODIFIER_KEY)}},
        {Qt::Key_Period, NoModifier, ".", {press(0x2E, 0x2E), release(0x2E, 0x2E)}},
        {Qt::Key_Control, ControlModifier, "", {press(0xFFEB, rc::MODIFIER_KEY), release(0xFFEB, rc::MODIFIER_KEY)}},
        {Qt::Key_Meta, MetaModifier, "", {press(0xFFE3, rc::MODIFIER_KEY), release(0xFFE3, rc::MODIFIER_KEY)}},
        {Qt::Key_Shift, ShiftModifier, "", {press(0xFFE1, rc::MODIFIER_KEY), release(0xFFE1, rc::MODIFIER_KEY)}},
        {Qt::Key_F1, NoModifier, "", {}},
        {Qt::Key_F23, NoModifier, "", {}},
        {Qt::Key_F24, NoModifier, "", {press(0xFFD5, rc::MODIFIER_KEY), release(0xFFD5, rc::MODIFIER_KEY)}},
        {Qt::Key_O, AltModifier, QString(QChar(0xF8)), {press(0xF8, 0xF8), release(0xF8, 0xF8)}},
        {Qt::Key_F1, AltModifier, "", {press(0, 0), release(0, 0)}},
        {Qt::Key_Launch0, NoModifier, "", {}},
        {Qt::Key_Launch0, ShiftModifier, "", {}},
        {Qt::Key_Enter, NoModifier, "\r", {press(0xFF8D, rc::MODIFIER_KEY), release(0xFF8D, rc::MODIFIER_KEY)}},
        {Qt::Key_Return, NoModifier, "\r", {press(0xFF0D, rc::MODIFIER_KEY), release(0xFF0D, rc::MODIFIER_KEY)}},
        {Qt::Key_PageUp, NoModifier, "", {press(0xFF55, rc::MODIFIER_KEY), release(0xFF55, rc::MODIFIER_KEY)}},
        {Qt::Key_Tab, NoModifier, "\t", {press(0xFF09, rc::MODIFIER_KEY), release(0xFF09, rc::MODIFIER_KEY)}},
        // Only the first unit of what the key typed goes out.
        {Qt::Key_unknown, NoModifier, QString::fromUtf8("\xF0\x9F\x98\x80"),
         {press(0xD83D, 0xD83D), release(0xD83D, 0xD83D)}},
    };
    for (const auto& c : cases) {
        rc::mac_osx::QtKey2UnicodeAdapter adapter;
        KeySink sink;
        QKeyEvent down(QEvent::KeyPress, c.key, c.mods, c.text);
        adapter.KeyEvent(sink, &down, true);
        // The release is reported without modifier or text: it still ends what the press sent.
        QKeyEvent up(QEvent::KeyRelease, c.key, Qt::NoModifier);
        adapter.KeyEvent(sink, &up, false);
        EXPECT_EQ(sink.got, c.sent) << "key 0x" << std::hex << c.key << " modifiers 0x" << int(c.mods) << " text "
                                    << c.text.toStdString();
    }
}

TEST(RemoteInputMacKeys, AModifierFlagAloneNamesItsKey)
{
    using M = rc::mac_osx::QtKey2UnicodeAdapter;
    EXPECT_EQ(M::getUnicodeModifierFromQModifier(Qt::ShiftModifier), 0xFFE1u);
    EXPECT_EQ(M::getUnicodeModifierFromQModifier(Qt::ControlModifier), 0xFFEBu);
    EXPECT_EQ(M::getUnicodeModifierFromQModifier(Qt::MetaModifier), 0xFFE3u);
    EXPECT_EQ(M::getUnicodeModifierFromQModifier(Qt::AltModifier), 0u);
    EXPECT_EQ(M::getUnicodeModifierFromQModifier(Qt::ShiftModifier | Qt::ControlModifier), 0u);
    EXPECT_EQ(M::getUnicodeModifierFromQModifier(Qt::NoModifier), 0u);
}

TEST(RemoteScreenDefaults, AScreenShowingNothingAnswersEmptyAndReportsItsPointerOnItsOwnSignal)
{
    // The remote-access facade before any connect: nothing selected.
    service::ServiceRepository services;
    const auto endpoint = std::make_unique<service::RemoteAccessEndpoint>(services);
    EXPECT_TRUE(endpoint->monitors().empty());
    EXPECT_EQ(endpoint->virtualScreen(), QRect(QPoint(0, 0), QPoint(-1, -1)));
    EXPECT_TRUE(endpoint->monitorRgn().isEmpty());
    EXPECT_FALSE(endpoint->image());
    EXPECT_FALSE(endpoint->isRecordable());
    EXPECT_FALSE(endpoint->isRecording());
    EXPECT_FALSE(endpoint->isPause());
    EXPECT_FALSE(endpoint->hasLocalClipboardChanged());
    EXPECT_FALSE(endpoint->hasRemoteClipboardChanged());

    EXPECT_EQ(&endpoint->getMouseEvent(), &endpoint->mouseEventSignal);
    InputWatch watch;
    endpoint->getMouseEvent().connect(&watch, &InputWatch::onMouse);
    endpoint->mouseEventSignal(rc::MouseAction(rc::rfbNone, {8, 9}, 0));
    ASSERT_EQ(watch.mice.size(), 1u);
    EXPECT_EQ(watch.mice[0].position(), hx::Point(8, 9));
    watch.disconnect_all();
}

TEST(LocalInputControl, LivesFromTheFirstRequestUntilTheServiceLayerIsReleasedAndStaysSilent)
{
    ASSERT_FALSE(service::IsServiceLayerInitialized());
    EXPECT_EQ(rc::InputControlLCI::getSingleton(), nullptr);
    EXPECT_EQ(rc::InputControlLCI::getNumberInstances(), 0);

    ASSERT_EQ(service::InitializeServiceLayer(), hx::NoError);
    rc::InputControlLCI* control = rc::InputControlLCI::getSingleton();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(rc::InputControlLCI::getSingleton(), control);
    EXPECT_EQ(rc::InputControlLCI::getNumberInstances(), 1);

    InputWatch watch;
    control->mLocalKeyboardEvent.connect(&watch, &InputWatch::onKey);
    control->mSystemKeyEvent.connect(&watch, &InputWatch::onKey);
    control->mLocalMouseEvent.connect(&watch, &InputWatch::onMouse);
    control->mHotKeyEvent.connect(&watch, &InputWatch::onHotKey);
    control->serviceNeeded();
    control->injectKeyboard(press(0x61, 0x61), {});
    control->injectMouse(rc::MouseAction(rc::rfbButton1MaskDown, {1, 1}, 0));
    control->flushKeyboardState();
    control->flushMouseState();
    EXPECT_EQ(control->setSupressedInputChannels(3), 0);
    EXPECT_EQ(control->getSupressedInputChannels(), 0u);
    hx::Point pointer(5, 5);
    bool known = true;
    control->getMousePos(pointer, known);
    EXPECT_EQ(pointer, hx::Point(0, 0));
    EXPECT_FALSE(known);
    EXPECT_EQ(control->getMouseShape(), rc::QX_ARROW);
    EXPECT_EQ(control->getMouseModifiers(), rc::rfbNone);
    control->serviceNotNeeded();
    EXPECT_EQ(watch.keys.size() + watch.mice.size() + watch.hotKeys, 0u);
    watch.disconnect_all();

    control->onShutdown(hx::LAYER_RELEASED);
    EXPECT_EQ(rc::InputControlLCI::getNumberInstances(), 1);

    hx::ResetTiming(hx::SHUT_DOWN, "");
    ASSERT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    EXPECT_EQ(rc::InputControlLCI::getNumberInstances(), 0);
    EXPECT_EQ(rc::InputControlLCI::getSingleton(), nullptr);
    EXPECT_EQ(rc::InputControlLCI::getNumberInstances(), 0);
    int marks = 0;
    for (const auto& [text, sinceFirst] : hx::DumpTimingAsKeyValue(hx::SHUT_DOWN, ""))
        marks += text.find("service::remote_control::InputControlLCI::onShutdown (Line 43) - "
                           "InputControlLCI::onShutdown") != std::string::npos;
    EXPECT_EQ(marks, 1);

    // A second start makes a new instance, which the next release takes again.
    ASSERT_EQ(service::InitializeServiceLayer(), hx::NoError);
    EXPECT_NE(rc::InputControlLCI::getSingleton(), nullptr);
    ASSERT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    EXPECT_EQ(rc::InputControlLCI::getNumberInstances(), 0);
}

TEST(StandardCursor, OnePictureFromTheProgramServesEveryShapeAndAMissingOneLeavesAnEmptySquare)
{
    const service::MouseCursorBitmap& cursor = service::MouseCursorBitmap::instance();
    const SmartPtr<hx::Bitmap> picture = cursor.GetCursor(rc::QX_ARROW);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 16);
    EXPECT_EQ(picture->height(), 24);
    // The arrow's tip, the hot spot, is its top-left pixel.
    EXPECT_EQ(picture->getPixel(0u, 0u) >> 24, 0xFFu);
    for (const auto shape : {rc::QX_ARROW, rc::QX_HAND, rc::QX_HELP, rc::QX_NONE}) {
        EXPECT_EQ(cursor.GetCursor(shape).get(), picture.get()) << shape;
        EXPECT_EQ(cursor.GetOffset(shape), hx::Point(0, 0)) << shape;
        EXPECT_EQ(cursor.CalcMouseRect({100, 50}, shape), hx::Rect(100, 50, 116, 74)) << shape;
    }

    test_support::ConsoleLog log;
    const service::MouseCursorBitmap missing("assets/StandardMouseCursor.bmp");
    const std::string logged = log.stop();
    EXPECT_NE(logged.find(" Loading assets/StandardMouseCursor.bmp failed; using empty Bitmap"), std::string::npos)
        << logged;
    EXPECT_EQ(missing.GetCursor(rc::QX_NONE)->width(), 32);
    EXPECT_EQ(missing.CalcMouseRect({-10, 5}, rc::QX_ARROW), hx::Rect(-10, 5, 22, 37));
}
