#pragma once
// What the end-to-end tests that run the client program on an X display of their own know of
// it there (its window's title, its tray icon's name, the ordinary user it runs as, how long a
// state change takes) and their fixture: a display with openbox and trayer, under the test
// connection server only, on a fresh server, with pictures kept beside the test program in
// "client_e2e_screenshots". A derived SetUp goes on only while this one neither skipped nor
// failed.

#include "XDisplayTools.h"
#include "e2e/ConnectionServerAccess.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace client_desktop {

constexpr const char* cTitle = "quvenal 15.0 Varnisk";
// The name of the program's icon in the tray and of its menu.
constexpr const char* cTrayName = "quvenal client";
// The ordinary user the client runs as on a desktop (the tests run as root).
constexpr const char* cDesktopUser = "nobody";
// A state change of the applet comes within this time, in seconds, once its cause arrived.
constexpr int cStateWait = 60;

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("MELKO_TEST_SERVER"))
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_FALSE(display.name().empty()) << display.failure();
        ASSERT_TRUE(windowManager.started()) << "openbox (scripts/setup.sh installs it)";
        ASSERT_TRUE(tray.started()) << "trayer (scripts/setup.sh installs it)";
        ASSERT_TRUE(test_support::freshServer());
    }
    bool readyForMore() const { return !IsSkipped() && !HasFailure(); }

    // The window as the screen shows it, kept under the name.
    QImage shot(const std::string& window, const char* name) const
    {
        const std::filesystem::path folder =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "client_e2e_screenshots";
        std::filesystem::create_directories(folder);
        return test_support::windowShot(display.name(), window, QString::fromStdString((folder / name).string()));
    }

    test_support::VirtualDisplay display{{"-screen", "0", "1024x768x24"}};
    test_support::WindowManager windowManager{display.name()};
    test_support::SystemTray tray{display.name()};
};

} // namespace client_desktop
