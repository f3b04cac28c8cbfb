#include "support/WindowManagerRerun.h"

#include "support/QtOnDisplay.h"
#include "support/TestProgramRerun.h"
#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

namespace test_support {

namespace {

// Whether a window manager has taken the display: it names its check window on the root
// window once it manages the screen.
bool managedByWindowManager(const QProcessEnvironment& environment, QString& answer)
{
    QProcess query;
    query.setProcessEnvironment(environment);
    query.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
    const bool finished = query.waitForFinished(5000);
    answer = QString("finished %1, exit %2: %3 %4")
                 .arg(finished)
                 .arg(query.exitCode())
                 .arg(QString::fromLocal8Bit(query.readAllStandardOutput()))
                 .arg(QString::fromLocal8Bit(query.readAllStandardError()));
    return finished && query.exitCode() == 0 && answer.contains("window id #");
}

// A test's own assertions need a void function. The test program starts only once openbox
// manages the display: a tray or window mapped while it is still taking over is never
// embedded or framed.
void startOpenbox(const VirtualDisplay& display, QProcess& windowManager, bool& started)
{
    ASSERT_FALSE(display.name().empty()) << display.failure();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display.name()));
    windowManager.setProcessEnvironment(environment);
    // One channel, so that a failure can read everything openbox wrote (no event loop reads it).
    windowManager.setProcessChannelMode(QProcess::MergedChannels);
    windowManager.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(windowManager.waitForStarted(5000)) << "openbox (scripts/setup.sh installs it)";
    bool managed = false;
    int queries = 0;
    QString answer;
    for (const QDeadlineTimer deadline(10000);
         ++queries, !(managed = managedByWindowManager(environment, answer)) && !deadline.hasExpired();)
        QThread::msleep(20);
    if (!managed)
        windowManager.waitForReadyRead(100);
    ASSERT_TRUE(managed) << "openbox did not take the display in 10 s (xprop: x11-utils); " << queries
                         << " queries, the last " << answer.toStdString() << "; openbox: "
                         << QString::fromLocal8Bit(windowManager.readAll()).toStdString();
    started = true;
}

} // namespace

int rerunUnderWindowManager(const std::string& testCase, const std::string& childVariable, const std::string& screen)
{
    VirtualDisplay display({"-screen", "0", screen});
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
