// The Qt application of the dialog tests: offscreen, or, when MELKO_DIALOG_SCREENSHOTS is set,
// on an X display of its own (Xvfb) with the openbox window manager, so that screenshots show
// the windows as a desktop frames and places them. The shared resource bundle is registered
// as the start-up does.
#include "app_elements/SharedAppElements.h"
#include "support/PrivateHome.h"
#include "support/QtApplicationEnvironment.h"
#include "support/QtOnVirtualDisplay.h"

#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <memory>

namespace {

// The program's settings, the dialogs' stores and the window manager's log stay out of the home
// of whoever runs the tests.
const test_support::PrivateHome privateHome;

class DialogsEnvironment : public test_support::QtApplicationEnvironment {
public:
    DialogsEnvironment() : QtApplicationEnvironment("dialogs test") {}
    void SetUp() override
    {
        if (std::getenv("MELKO_DIALOG_SCREENSHOTS")) {
            display = std::make_unique<test_support::VirtualDisplay>(
                std::vector<std::string>{"-screen", "0", "800x600x24"});
            test_support::pointQtAt(*display);
        } else {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        QtApplicationEnvironment::SetUp();
        app_elements::InitializeSharedAppElements();
        if (display && !display->name().empty()) {
            windowManager = std::make_unique<QProcess>();
            windowManager->start("openbox", QStringList());
            windowManager->waitForStarted(5000);
            // openbox takes the screen within a moment; windows mapped before would stay unframed.
            QThread::msleep(1000);
        }
    }
    void TearDown() override
    {
        if (windowManager) {
            windowManager->kill();
            windowManager->waitForFinished(5000);
            windowManager.reset();
        }
        app_elements::ReleaseSharedAppElements();
        QtApplicationEnvironment::TearDown();
        display.reset();
    }

    std::unique_ptr<test_support::VirtualDisplay> display;
    std::unique_ptr<QProcess> windowManager;
};

const auto* const dialogsEnvironment = testing::AddGlobalTestEnvironment(new DialogsEnvironment);

} // namespace
