#include "support/WindowManagerRerun.h"

#include "support/QtOnDisplay.h"
#include "support/TestProgramRerun.h"
#include "support/VirtualDisplay.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace test_support {

namespace {

// A test's own assertions need a void function.
void startOpenbox(const VirtualDisplay& display, QProcess& windowManager, bool& started)
{
    ASSERT_FALSE(display.name().empty()) << display.failure();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display.name()));
    windowManager.setProcessEnvironment(environment);
    windowManager.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(windowManager.waitForStarted(5000)) << "openbox (scripts/setup.sh installs it)";
    started = true;
}

} // namespace

int rerunUnderWindowManager(const std::string& testCase, const std::string& childVariable)
{
    VirtualDisplay display({"-screen", "0", "1024x768x24"});
    QProcess windowManager;
    bool started = false;
    startOpenbox(display, windowManager, started);
    if (!started)
        return -1;
    std::map<std::string, std::string> environment = qtOnDisplay(display.name());
    environment[childVariable] = "1";
    const int code = rerunTestProgram(testCase, environment);
    windowManager.terminate();
    windowManager.waitForFinished(5000);
    return code;
}

} // namespace test_support
