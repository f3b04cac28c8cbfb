#include "support/OffscreenQt.h"

#include "private/MelkoApplicationBase.h"
#include "support/QtLeakSuppressions.h"

#include <QApplication>

// Weak, so that a test program with sanitizer hooks of its own keeps those.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return test_support::cQtLeakSuppressions;
}

namespace test_support {

QApplication& offscreenApplication()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps the argument count by reference for the application's whole life.
    static int argumentCount = 1;
    static char name[] = "shared_app_elements_tests";
    static char* arguments[] = {name, nullptr};
    return *new QApplication(argumentCount, arguments);
}

void guiThreadWithCallQueue()
{
    offscreenApplication();
    // One per process, kept to its end like the Qt application.
    static hx::MelkoApplicationBase* const application = new hx::MelkoApplicationBase("shared_app_elements_tests");
    (void)application;
}

} // namespace test_support
