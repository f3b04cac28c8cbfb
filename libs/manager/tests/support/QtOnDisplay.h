#pragma once
// The environment of a Qt program shown on a test's own X display. Nothing of a desktop: no
// session bus (a bus that has to be launched first can keep the program from ever opening its
// window), no accessibility bridge, and no GL (nothing draws with it, and Mesa's driver, which
// Qt's GL support loads for the first window, leaves what it allocated behind at exit).

#include <map>
#include <string>

namespace test_support {

inline std::map<std::string, std::string> qtOnDisplay(const std::string& display)
{
    return {{"DISPLAY", display},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
            {"QT_ACCESSIBILITY", "0"},
            {"QT_XCB_GL_INTEGRATION", "none"}};
}

} // namespace test_support
