#include "support/OffscreenQt.h"

#include "private/MelkoApplicationBase.h"

#include <QApplication>

// Qt's platforms never free the screens they create with the Qt application, the font
// configuration library keeps what it read of its configuration, the X platform's session bus
// thread keeps its last read, and Mesa's GLX what its driver's one-time set-up made for the
// first window; full allocation stacks let the leak check tell those from ours.
// Weak, so that a test program with sanitizer hooks of its own keeps those.
extern "C" __attribute__((weak)) const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libGLX_mesa.so\n";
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
