#pragma once
// Runs test cases of this program as a child on an X display of its own under openbox, the
// window manager of the screenshot tests: the child reads its role from the variable given
// and draws through Qt's X platform. Fails the calling test when the display or openbox
// cannot start.

#include "support/TestProgramRerun.h"
#include "support/VirtualDisplay.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// The child's exit code; -1 when there was no display or window manager to run it on.
inline int rerunUnderWindowManager(const std::string& testCases, const std::string& childVariable)
{
    VirtualDisplay display({"-screen", "0", "1024x768x24"});
    if (display.name().empty()) {
        ADD_FAILURE() << display.failure();
        return -1;
    }
    QProcess windowManager;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display.name()));
    windowManager.setProcessEnvironment(environment);
    windowManager.start("openbox", {"--sm-disable"});
    if (!windowManager.waitForStarted(5000)) {
        ADD_FAILURE() << "openbox (scripts/setup.sh installs it)";
        return -1;
    }
    const int exitCode = rerunTestProgram(testCases, {{childVariable, "1"},
                                                      {"DISPLAY", display.name()},
                                                      {"QT_QPA_PLATFORM", "xcb"},
                                                      {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                                                      {"QT_ACCESSIBILITY", "0"}});
    windowManager.terminate();
    windowManager.waitForFinished(5000);
    return exitCode;
}

} // namespace test_support
