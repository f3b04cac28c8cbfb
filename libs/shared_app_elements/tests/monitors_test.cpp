// The monitors and the windows on them, under an X server of the test's own with two screens
// joined by Xinerama: an 800 x 600 screen and a 640 x 480 one, both at the origin, so that one
// shows a part of the other's windows. A process has one Qt application, on one platform, so
// these tests have a program of their own.

#include "support/QtOnDisplay.h"
#include "support/VirtualDisplay.h"
#include "tools/Monitors.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class TwoScreenDisplay : public testing::Environment {
public:
    void SetUp() override
    {
        display = std::make_unique<test_support::VirtualDisplay>(std::vector<std::string>{
            "+xinerama", "-screen", "0", "800x600x24", "-screen", "1", "640x480x24"});
        if (display->name().empty())
            return;
        for (const auto& [name, value] : test_support::qtOnDisplay(display->name()))
            qputenv(name.c_str(), value.c_str());
        // Xvfb's RandR describes only its first screen; the Xinerama heads are the monitors.
        qputenv("QT_XCB_NO_XRANDR", "1");
        static int argumentCount = 1;
        static char name[] = "shared_app_elements_monitors_test";
        static char* arguments[] = {name, nullptr};
        application = std::make_unique<QApplication>(argumentCount, arguments);
    }
    void TearDown() override
    {
        application.reset();
        display.reset();
    }

    std::unique_ptr<test_support::VirtualDisplay> display;
    std::unique_ptr<QApplication> application;
};

TwoScreenDisplay* const twoScreens =
    static_cast<TwoScreenDisplay*>(testing::AddGlobalTestEnvironment(new TwoScreenDisplay));

class Monitors : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(twoScreens->application) << twoScreens->display->failure(); }
};

TEST_F(Monitors, TheScreensAreReadInQtsOrderAndSpanTheDesktop)
{
    EXPECT_EQ(tools::monitors(), (std::vector<QRect>{QRect(0, 0, 800, 600), QRect(0, 0, 640, 480)}));
    EXPECT_EQ(tools::monitorRgn(), QRegion(0, 0, 800, 600));
    EXPECT_EQ(tools::virtualScreen(), QRect(0, 0, 800, 600));
}

TEST_F(Monitors, TheMonitorShowingMostOfAWidgetWinsATieGoesToTheLaterOne)
{
    struct Case {
        const char* what;
        QRect window;
        std::optional<QRect> child; // the widget asked about, inside the window
        int expected;
    };
    const Case cases[] = {
        {"on both alike", QRect(0, 0, 100, 100), {}, 1},
        {"mostly on the larger screen", QRect(620, 460, 100, 100), {}, 0},
        {"on the larger screen only", QRect(700, 500, 50, 50), {}, 0},
        {"on no screen", QRect(3000, 3000, 50, 50), {}, 1},
        {"a child placed within its window", QRect(600, 400, 200, 150), QRect(150, 50, 40, 40), 0},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.setGeometry(c.window);
        QWidget* asked = &window;
        if (c.child) {
            asked = new QWidget(&window);
            asked->setGeometry(*c.child);
        }
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(tools::showingMonitorOf(asked), c.expected) << c.what;
    }
}

TEST_F(Monitors, AWindowGoesFullScreenOnTheMonitorNamedAndComesBackToTheFront)
{
    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    window.show();
    tools::showFullScreenOn(1, &window);
    EXPECT_EQ(window.geometry(), QRect(0, 0, 640, 480));

    QWidget other;
    other.setGeometry(100, 100, 200, 100);
    other.show();
    tools::showFullScreenOn(2, &other);
    EXPECT_FALSE(other.isFullScreen()) << "no third monitor";
    EXPECT_EQ(other.geometry(), QRect(100, 100, 200, 100));

    other.showMinimized();
    tools::bringToFront(&other);
    EXPECT_FALSE(other.isMinimized());
    EXPECT_TRUE(other.isVisible());
}

} // namespace
