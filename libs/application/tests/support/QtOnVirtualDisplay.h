#pragma once
// Points the Qt application about to be made at a test's own X display; nothing when the
// display did not start, so that the tests can skip. No session bus, no accessibility bridge and
// no GL: nothing of a desktop is needed, and nothing draws with GL.

#include "support/VirtualDisplay.h"

#include <cstdlib>

namespace test_support {

inline void pointQtAt(const VirtualDisplay& display)
{
    if (display.name().empty())
        return;
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    ::setenv("QT_ACCESSIBILITY", "0", 1);
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
}

} // namespace test_support
