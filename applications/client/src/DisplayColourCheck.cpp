/*
 * Asks the X server directly, over a short-lived xcb connection of its own, whether the default
 * screen's root visual is one that windows can be drawn on. The finding travels as text: empty
 * means go on, anything else is the reason to stop. The exit function needs the Qt application to
 * exist, since it asks for the platform name first, and then hands a reason found to the shared
 * exit, which does not return.
 */
#include "DisplayColourCheck.h"

#include "DisplayFailureExit.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace client {

namespace {

constexpr int cLeastDepth = 15;

const char* visualClassName(uint8_t visualClass)
{
    switch (visualClass) {
    case XCB_VISUAL_CLASS_STATIC_GRAY:
        return "StaticGray";
    case XCB_VISUAL_CLASS_GRAY_SCALE:
        return "GrayScale";
    case XCB_VISUAL_CLASS_STATIC_COLOR:
        return "StaticColor";
    case XCB_VISUAL_CLASS_PSEUDO_COLOR:
        return "PseudoColor";
    case XCB_VISUAL_CLASS_TRUE_COLOR:
        return "TrueColor";
    case XCB_VISUAL_CLASS_DIRECT_COLOR:
        return "DirectColor";
    default:
        return "unknown";
    }
}

// Walks the screens while counting the number down: with two screens, number 1 takes one step and
// yields the second, number 2 runs out and yields null. The result points into the setup data,
// which belongs to the connection and ends with it.
const xcb_screen_t* screenNumbered(const xcb_setup_t* setup, int number)
{
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    for (; screen.rem && number > 0; --number)
        xcb_screen_next(&screen);
    return screen.rem ? screen.data : nullptr;
}

// The screen names its root visual by id only, so the class has to be looked up in the visual
// lists of each allowed depth.
const xcb_visualtype_t* rootVisualOf(const xcb_screen_t* screen)
{
    for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth))
        for (xcb_visualtype_iterator_t visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
             xcb_visualtype_next(&visual))
            if (visual.data->visual_id == screen->root_visual)
                return visual.data;
    return nullptr;
}

} // namespace

std::string colourFaultOfDisplay(const char* displayName)
{
    int screenNumber = 0;
    // xcb_connect returns an object even when it fails, and that one needs xcb_disconnect too; the
    // deleter covers every return below.
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(displayName, &screenNumber), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return {};
    const xcb_screen_t* screen = screenNumbered(xcb_get_setup(connection.get()), screenNumber);
    const xcb_visualtype_t* visual = screen ? rootVisualOf(screen) : nullptr;
    if (!visual)
        return {};
    // Depth and class must both fit: 24 bits TrueColor passes, 8 bits PseudoColor fails on both,
    // and 16 bits PseudoColor still fails on its class.
    const bool paintable = screen->root_depth >= cLeastDepth && (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                                                 visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
    if (paintable)
        return {};
    return "the display's colour depth (" + std::to_string(screen->root_depth) + " bits, " +
           visualClassName(visual->_class) + ") cannot be drawn at: windows need " + std::to_string(cLeastDepth) +
           " bits or more in TrueColor or DirectColor";
}

void exitUnlessTheDisplayCanBePainted(std::ostream& errors)
{
    // The modes without a window draw off screen; another platform than X paints its own way.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const char* display = std::getenv("DISPLAY");
    // A null name is passed on as it is: xcb then reads DISPLAY itself. Only the message below
    // needs the empty text in its place, as a null pointer cannot be appended to a string.
    const std::string fault = colourFaultOfDisplay(display);
    if (!fault.empty())
        DisplayFailureExit::exitWith(errors, fault + " (DISPLAY is \"" + (display ? display : "") +
                                                 "\"). Start the desktop at 16 or 24 bits, or set "
                                                 "QT_QPA_PLATFORM=offscreen to draw the window off screen;");
}

} // namespace client
