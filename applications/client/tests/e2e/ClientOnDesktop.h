#pragma once
// What the end-to-end tests that run the client program on an X display of their own know of
// it there (its window's title, its tray icon's name, the ordinary user it runs as, how long a
// state change takes) and their fixture: a display with openbox and trayer, under the test
// connection server only, on a fresh server (unless the test says otherwise), with pictures
// kept beside the test program in "client_e2e_screenshots"; what the tests see of the program's
// windows. A derived SetUp goes on only while this one neither skipped nor failed.

#include "PartyProcess.h"
#include "XDisplayTools.h"
#include "e2e/ConnectionServerAccess.h"
#include "presentation/UI/HastyAnswerGuard.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace client_desktop {

constexpr const char* cTitle = "quvenal 15.0 Varnisk";
// The name of the program's icon in the tray and of its menu.
constexpr const char* cTrayName = "quvenal client";
// The ordinary user the client runs as on a desktop when the tests run as root (run by an
// ordinary user, they start it as that user).
constexpr const char* cDesktopUser = "nobody";
// A state change of the applet comes within this time, in seconds, once its cause arrived.
constexpr int cStateWait = 60;

// The ids of the visible windows of exactly the program's title.
inline std::vector<std::string> visibleProgramWindows(const std::string& display)
{
    std::istringstream found(
        test_support::xdotoolOn(display, "search --onlyvisible --name '^" + std::string(cTitle) + "$'"));
    std::vector<std::string> windows;
    for (std::string id; found >> id;)
        windows.push_back(id);
    return windows;
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("MELKO_TEST_SERVER"))
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_FALSE(display.name().empty()) << display.failure();
        ASSERT_TRUE(windowManager.started()) << "openbox (scripts/setup.sh installs it)";
        ASSERT_TRUE(tray.started()) << "trayer (scripts/setup.sh installs it)";
        if (startsOnAFreshServer) {
            ASSERT_TRUE(test_support::freshServer());
        }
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

    // The lines of dark text within the rectangle, top to bottom: each a run of rows with a dark
    // pixel, with the rightmost dark column of the run.
    struct TextLine {
        int top, bottom, right;
    };
    static std::vector<TextLine> textLines(const QImage& picture, const QRect& within)
    {
        std::vector<TextLine> lines;
        const QRect area = within.intersected(picture.rect());
        bool inLine = false;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            int right = -1;
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor colour = picture.pixelColor(x, y);
                if (colour.red() < 150 && colour.green() < 150 && colour.blue() < 150)
                    right = x;
            }
            if (right < 0) {
                inLine = false;
                continue;
            }
            if (!inLine)
                lines.push_back({y, y, right});
            inLine = true;
            lines.back().bottom = y;
            lines.back().right = std::max(lines.back().right, right);
        }
        return lines;
    }
    // The focused window's id, empty when there is none.
    std::string activeWindow() const
    {
        std::istringstream active(test_support::xdotoolOn(display.name(), "getactivewindow"));
        std::string id;
        active >> id;
        return id;
    }
    // Whether the start screen's session number shows its green border in time: only then is its
    // case in sync and "Starten" enabled, so that Return joins it. The log line of the case's
    // company can come before, while the case's subscription is still on its way.
    bool showsTheFoundNumber(const std::string& window, const char* shotName) const
    {
        return support_case::eventually(
            [&] { return test_support::pixelsOfColour(shot(window, shotName), QColor("#a1cf00")) > 100; },
            std::chrono::seconds(cStateWait));
    }
    // The dialog that takes the focus from the main window, empty when none comes in time; a
    // question or warning of the program is modal and takes it.
    std::string dialogOver(const std::string& mainWindow)
    {
        std::string dialog;
        const bool came = support_case::eventually(
            [&] {
                dialog = activeWindow();
                return !dialog.empty() && dialog != mainWindow;
            },
            std::chrono::seconds(cStateWait));
        return came ? dialog : std::string();
    }
    // The one visible window of the program's title other than the main window; empty when
    // there is not exactly one in time.
    std::string otherWindow(const std::string& mainWindow)
    {
        std::string other;
        support_case::eventually(
            [&] {
                other.clear();
                int others = 0;
                for (const std::string& id : visibleProgramWindows(display.name()))
                    if (id != mainWindow && ++others == 1)
                        other = id;
                return others == 1;
            },
            std::chrono::seconds(cStateWait));
        return other;
    }
    // A question the supporter sends takes no key and no click in its first moment, so that
    // nothing the customer was typing answers it; a test answers it after that moment.
    static void waitOutTheQuestionsHold()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(HastyAnswerGuard::cHoldMs + 200));
    }
    // A click of the first mouse button at the place in the window. A window mapped under a
    // pointer at rest learns of the pointer only when it moves, and loses a click that comes
    // before that (as the second of two clicks at one place in two windows in turn would): the
    // pointer goes to the screen's corner first, so that it always moves onto the place.
    void clickAt(const std::string& window, int x, int y) const
    {
        test_support::xdotoolOn(display.name(), "windowactivate --sync " + window);
        test_support::xdotoolOn(display.name(), "mousemove --sync 0 0");
        test_support::xdotoolOn(display.name(), "mousemove --sync --window " + window + " " + std::to_string(x) + " " +
                                                     std::to_string(y) + " click 1");
    }

    // A test whose server already serves peers it did not start (a scripted supporter that
    // the runner started before it) keeps their names bound and their calls logged.
    bool startsOnAFreshServer = true;
    test_support::VirtualDisplay display{{"-screen", "0", "1024x768x24"}};
    test_support::WindowManager windowManager{display.name()};
    test_support::SystemTray tray{display.name()};
};

} // namespace client_desktop
