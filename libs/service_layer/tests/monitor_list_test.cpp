/*
 * Checks the monitor list and its change announcements, and the single window that spans all
 * monitors. Most tests replace the system by a scripted display source: a test edits the shared
 * script and calls notify(), which runs the callback the list registered through watch(), and the
 * list then queries the source again. The Qt source is tested in a second process, because it
 * needs a QGuiApplication while another test requires that there is none. The window tests
 * exchange the process-wide description for one of their own and release it afterwards, so later
 * tests start without it.
 */
#include "applicationsharing/DisplayDescription.h"
#include "applicationsharing/DisplayDescriptionImpl.h"
#include "applicationsharing/QtDisplaySource.h"
#include "applicationsharing/SingleWindowList.h"
#include "ServiceLayerLifetime.h"

#include "ErrorID.h"
#include "log/FullLog.h"
#include "support/ConsoleLog.h"
#include "support/TestProgramRerun.h"
#include "support/VirtualDisplay.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using service::DisplayDescription;
using service::DisplayDescriptionImpl;
using service::DisplayQuery;

namespace {

// Takes an origin and a size, whereas hx::Rect holds left, top, right and bottom. For example
// (-1280, -200, 1280, 1024) appears in the list as {-1280, -200, 0, 824}.
hx::CGRect displayBounds(double x, double y, double width, double height)
{
    hx::CGRect rect;
    rect.origin.x = x;
    rect.origin.y = y;
    rect.size.width = width;
    rect.size.height = height;
    return rect;
}

// What the scripted system answers; the test changes it and notifies through it.
struct DisplayScript {
    DisplayQuery query;
    // Matters only when the query fails or yields no display; the list then falls back to this
    // rectangle.
    hx::CGRect main = displayBounds(0, 0, 1024, 768);
    // Any value other than 0 makes watch() fail with that value.
    int watchError = 0;
    // Empty until a watch() has succeeded.
    std::function<void()> changed;

    // Calls the list directly on the test's thread, so expectations can follow at once. Without a
    // successful watch() before it the callback is empty and the call throws
    // std::bad_function_call.
    void notify() const { changed(); }
};

// Reads the script afresh on each query, so an edit becomes visible to the list the next time it
// asks.
class ScriptedDisplays : public service::DisplaySource {
public:
    explicit ScriptedDisplays(std::shared_ptr<DisplayScript> script) : mScript(std::move(script)) {}

    DisplayQuery activeDisplays() const override { return mScript->query; }
    hx::CGRect mainDisplay() const override { return mScript->main; }
    int watch(std::function<void()> changed) override
    {
        // The callback is kept only on success, so a refused watch leaves nothing behind that
        // notify() could call.
        if (mScript->watchError == 0)
            mScript->changed = std::move(changed);
        return mScript->watchError;
    }

private:
    std::shared_ptr<DisplayScript> mScript;
};

std::shared_ptr<DisplayScript> scriptOf(std::vector<hx::CGRect> displays)
{
    auto script = std::make_shared<DisplayScript>();
    script->query.displays = std::move(displays);
    return script;
}

// The list owns its source, while the script is shared with the test, which can go on changing it
// after the source has been handed over.
std::unique_ptr<DisplayDescriptionImpl> monitorsOf(const std::shared_ptr<DisplayScript>& script)
{
    return std::make_unique<DisplayDescriptionImpl>(std::make_unique<ScriptedDisplays>(script));
}

// Goes through the indexed access in list order, so comparing the result also checks which monitor
// comes first.
std::vector<hx::Rect> rectsOf(const DisplayDescriptionImpl& monitors)
{
    std::vector<hx::Rect> rects;
    for (unsigned i = 0; i < monitors.GetNumberDisplays(); ++i)
        rects.push_back(monitors.GetDisplayRect(i));
    return rects;
}

// Counts the announcements and reads the list again while one is under way.
struct MonitorChangeCounter : hx::delegate::CallBack {
    // Keeps a reference to the list, so a counter has to be declared after it and be destroyed
    // before it.
    explicit MonitorChangeCounter(DisplayDescriptionImpl& monitors) : mMonitors(monitors)
    {
        monitors.GetMonitorSettingsChangedEvent().connect(this, &MonitorChangeCounter::onChange);
    }
    ~MonitorChangeCounter() override { disconnect_all(); }

    // Reading the count inside the handler shows that the new list is already in place when
    // receivers are told, and that they may call back into it.
    void onChange()
    {
        ++changes;
        seenCount = mMonitors.GetNumberDisplays();
    }

    DisplayDescriptionImpl& mMonitors;
    int changes = 0;
    unsigned seenCount = 0;
};

} // namespace

TEST(MonitorList, ListsTheDisplaysMainFirstWithTheirUnionAndBoundingBox)
{
    // a monitor left of and above the main one, and bounds that are not whole pixels
    const auto monitors = monitorsOf(scriptOf({displayBounds(0, 0, 1920, 1080), displayBounds(-1280, -200, 1280, 1024),
                                               displayBounds(1920.5, 0, 100.7, 50.2)}));
    // Edges are cut to whole pixels, not sizes. The third display runs from 1920.5 to 1920.5 +
    // 100.7 = 2021.2, which gives 1920 and 2021, a width of 101.
    EXPECT_EQ(rectsOf(*monitors),
              (std::vector<hx::Rect>{{0, 0, 1920, 1080}, {-1280, -200, 0, 824}, {1920, 0, 2021, 50}}));
    EXPECT_EQ(monitors->GetMainDisplay(), hx::Rect(0, 0, 1920, 1080));
    // An index past the end yields an empty rectangle and no failure.
    EXPECT_EQ(monitors->GetDisplayRect(3), hx::Rect());
    // The bottom is the largest of 1080, 824 and 50, the right edge the 2021 of the third display.
    EXPECT_EQ(monitors->GetVirtualMonitor(), hx::Rect(-1280, -200, 2021, 1080));

    // Starts with a pixel far from every monitor, to show that the call replaces the content and
    // does not add to it.
    hx::Region region(hx::Rect(5000, 5000, 5001, 5001));
    monitors->GetVirtualDisplayRgn(region);
    // The monitors do not overlap, so the area is the plain sum 2073600 + 1310720 + 5050 =
    // 3389370.
    EXPECT_EQ(region.Area(), 1920u * 1080 + 1280u * 1024 + 101u * 50);
    EXPECT_EQ(region.GetRgnBox(), hx::Rect(-1280, -200, 2021, 1080));
    EXPECT_FALSE(region.PointInRegion({5000, 5000})) << "the region's earlier content is gone";
    // The point lies inside the bounding box, which reaches down to 1080, but the left monitor
    // ends at 824. The region is thus the exact union and not the box.
    EXPECT_FALSE(region.PointInRegion({-1, 900})) << "below the left monitor";

    // The right edge is 0.5 + 100.7 = 101.2, cut to 101. Cutting origin and width separately would
    // give 100.
    EXPECT_EQ(rectsOf(*monitorsOf(scriptOf({displayBounds(0.5, 0, 100.7, 10)}))),
              (std::vector<hx::Rect>{{0, 0, 101, 10}}));
}

TEST(MonitorList, KeepsAtMostThirtyTwoDisplays)
{
    std::vector<hx::CGRect> displays;
    // The 33rd display would span 3200 to 3300. It is missing from the bounding box too, which
    // ends at 3200.
    for (int i = 0; i < 33; ++i)
        displays.push_back(displayBounds(100 * i, 0, 100, 100));
    const auto monitors = monitorsOf(scriptOf(displays));
    ASSERT_EQ(monitors->GetNumberDisplays(), 32u);
    EXPECT_EQ(monitors->GetDisplayRect(31), hx::Rect(3100, 0, 3200, 100));
    EXPECT_EQ(monitors->GetVirtualMonitor(), hx::Rect(0, 0, 3200, 100));
}

TEST(MonitorList, FallsBackToTheMainDisplayWithOneErrorLine)
{
    const struct {
        const char* what;
        int error;
        std::string line;
    } cases[] = {{"no display", 0, "CGGetActiveDisplayList returned 0 displays"},
                 {"a failed query", 1001, "CGGetActiveDisplayList returned error 1001"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Started before the list is made, because the first query and its error line belong to
        // the construction.
        test_support::ConsoleLog log(hx::LogError);
        auto script = scriptOf({});
        script->query.error = c.error;
        // a failed query's displays are not to be trusted
        if (c.error)
            script->query.displays = {displayBounds(1, 1, 5, 5)};
        script->main = displayBounds(-10, 0, 800, 600);
        const auto monitors = monitorsOf(script);
        const std::string text = log.stop();
        // The main display's right edge is -10 + 800 = 790. In the second case the 5 by 5 display
        // is absent, so a query with an error is not used even if it carries displays.
        EXPECT_EQ(rectsOf(*monitors), (std::vector<hx::Rect>{{-10, 0, 790, 600}}));
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        // The first and the last place of the text coincide only if it occurs once; the
        // expectation before this one has shown that it occurs.
        EXPECT_EQ(text.find("CGGetActiveDisplayList"), text.rfind("CGGetActiveDisplayList")) << "one line only";
    }
}

TEST(MonitorList, AnnouncesOnlyRealChanges)
{
    // The second display has no width, which makes it an empty rectangle that still keeps its
    // place in the list.
    auto script = scriptOf({displayBounds(0, 0, 800, 600), displayBounds(5, 5, 0, 10)});
    const auto monitors = monitorsOf(script);
    MonitorChangeCounter counter(*monitors);

    script->notify();
    EXPECT_EQ(counter.changes, 0) << "the same arrangement again";

    // Now it is empty by its height and lies elsewhere. The arrangement counts as unchanged, so
    // nothing is announced and the stored rectangle is not updated either.
    script->query.displays[1] = displayBounds(-70, 30, 10, 0);
    script->notify();
    EXPECT_EQ(counter.changes, 0) << "two empty rectangles are the same monitor wherever they lie";
    EXPECT_EQ(monitors->GetDisplayRect(1), hx::Rect(5, 5, 5, 15)) << "and the list keeps the one it had";

    script->query.displays[1] = displayBounds(800, 0, 1024, 768);
    script->notify();
    EXPECT_EQ(counter.changes, 1) << "an empty and a real monitor differ";
    EXPECT_EQ(counter.seenCount, 2u) << "a receiver reads the new list while the announcement runs";

    script->query.displays.push_back(displayBounds(0, 600, 800, 600));
    script->notify();
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(counter.seenCount, 3u);

    // The same three rectangles with the first two exchanged. The comparison goes by position, and
    // the first one is the main display.
    script->query.displays = {displayBounds(800, 0, 1024, 768), displayBounds(0, 0, 800, 600),
                              displayBounds(0, 600, 800, 600)};
    script->notify();
    EXPECT_EQ(counter.changes, 3) << "another main display is a change";
}

TEST(MonitorList, WorksOnWithTheFirstListWhenTheNoticesCannotBeHad)
{
    test_support::ConsoleLog log(hx::LogError);
    auto script = scriptOf({displayBounds(0, 0, 800, 600)});
    // With this error the script never receives a callback, so this test must not call notify().
    script->watchError = 7;
    const auto monitors = monitorsOf(script);
    const std::string text = log.stop();
    EXPECT_NE(text.find("CGDisplayRegisterReconfigurationCallback returned error 7"), std::string::npos) << text;
    EXPECT_EQ(rectsOf(*monitors), (std::vector<hx::Rect>{{0, 0, 800, 600}}));
}

TEST(MonitorList, PrintsEveryRectangleFollowedByAComma)
{
    const DisplayDescription one(std::make_unique<ScriptedDisplays>(scriptOf({displayBounds(0, 0, 800, 600)})));
    std::ostringstream oneText;
    oneText << one;
    EXPECT_EQ(oneText.str(), "Display Description: [" + hx::Rect(0, 0, 800, 600).toString() + ",]");

    // The second display runs from -5 to -5 + 5 = 0 in both directions and so prints as -5, -5, 0,
    // 0.
    const DisplayDescription two(
        std::make_unique<ScriptedDisplays>(scriptOf({displayBounds(0, 0, 800, 600), displayBounds(-5, -5, 5, 5)})));
    std::ostringstream twoText;
    twoText << two;
    EXPECT_EQ(twoText.str(), "Display Description: [" + hx::Rect(0, 0, 800, 600).toString() + "," +
                                 hx::Rect(-5, -5, 0, 0).toString() + ",]");
}

TEST(MonitorList, TheDescriptionAnswersForItsList)
{
    auto script = scriptOf({displayBounds(0, 0, 800, 600), displayBounds(800, 100, 400, 300)});
    DisplayDescription description(std::make_unique<ScriptedDisplays>(script));
    // Holds only while no other description is the singleton. The descriptions in the tests above
    // are locals that are gone by now.
    EXPECT_EQ(DisplayDescription::GetSingletonPtr(), &description) << "the first description is the singleton";
    EXPECT_EQ(description.GetNumberDisplays(), 2u);
    EXPECT_EQ(description.GetDisplayRect(1), hx::Rect(800, 100, 1200, 400));
    EXPECT_EQ(description.GetMainDisplay(), hx::Rect(0, 0, 800, 600));
    // The right edge is 800 + 400 = 1200; the bottom stays at 600, since the second monitor ends
    // at 100 + 300 = 400.
    EXPECT_EQ(description.GetVirtualMonitor(), hx::Rect(0, 0, 1200, 600));
    EXPECT_EQ(description.GetMainDisplayId(), 0u);
    EXPECT_EQ(description.GetDisplayHandle(1), 0u);
    hx::Region region;
    description.GetVirtualDisplayRgn(region);
    EXPECT_EQ(region.Area(), 800u * 600 + 400u * 300);

    int changes = 0;
    // The signal takes a plain function pointer here, and only a lambda without captures converts
    // to one. The count is therefore reached through a static pointer, which needs no capture.
    static int* counted = nullptr;
    // Assigned separately because a static's initializer runs only once, while the local it points
    // to is new each time the test runs.
    counted = &changes;
    const auto count = [] { ++*counted; };
    description.GetMonitorSettingsChangedEvent().connect(+count);
    script->query.displays.pop_back();
    script->notify();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(description.GetNumberDisplays(), 1u);
    // The unary plus yields the same function pointer as when connecting, so the entry is found.
    // After the test the static would point to a dead local, so the function must no longer be
    // connected.
    description.GetMonitorSettingsChangedEvent().disconnect(+count);
}

TEST(MonitorList, WithoutAGuiApplicationTheDescriptionHoldsOneEmptyMonitor)
{
    // The test needs a process without a GUI application. This is why the test that creates one
    // skips itself unless it runs as the child.
    ASSERT_EQ(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    test_support::ConsoleLog log(hx::LogError);
    const DisplayDescription description;
    const std::string text = log.stop();
    EXPECT_EQ(description.GetNumberDisplays(), 1u);
    // The fallback to the main display applies here as well, but without an application that
    // rectangle is empty, which leaves one empty entry.
    EXPECT_EQ(description.GetMainDisplay(), hx::Rect());
    // The same code is expected twice, once from the query and once from the registration for
    // notices, as both need the application.
    const std::string code = std::to_string(static_cast<int>(hx::hx_NotInitialized));
    EXPECT_NE(text.find("CGGetActiveDisplayList returned error " + code), std::string::npos) << text;
    EXPECT_NE(text.find("CGDisplayRegisterReconfigurationCallback returned error " + code), std::string::npos)
        << text;
}

// --- the screens of a real X server ---

const char* const cMonitorListChild = "MELKO_MONITOR_LIST_CHILD";

TEST(MonitorListOnX, TwoXineramaScreensOfDifferentSizes)
{
    // Keeps a child whose test filter also matched this test from starting a further display and
    // child.
    if (std::getenv(cMonitorListChild))
        GTEST_SKIP() << "runs in the parent only";
    // Without RandR, Qt takes its screens from the Xinerama heads.
    test_support::VirtualDisplay display(
        {"+xinerama", "-extension", "RANDR", "-screen", "0", "640x480x24", "-screen", "1", "800x600x24"});
    ASSERT_FALSE(display.name().empty()) << display.failure();
    // A skipped test also ends a test program with 0. The variable must therefore reach the child
    // under exactly this name, or the child would check nothing and this expectation would still
    // hold.
    EXPECT_EQ(test_support::rerunTestProgram("MonitorListOnXChild.PlaysItsRole",
                                             {{cMonitorListChild, "1"},
                                              {"DISPLAY", display.name()},
                                              {"QT_QPA_PLATFORM", "xcb"}}),
              0);
}

TEST(MonitorListOnXChild, PlaysItsRole)
{
    if (!std::getenv(cMonitorListChild))
        GTEST_SKIP() << "runs as a child only";
    // QGuiApplication keeps references to argc and argv, which must stay valid as long as it
    // lives; static storage ensures that.
    static int argc = 1;
    static char name[] = "monitor_list";
    static char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    // Fetched only after the application exists, since the description queries its displays when
    // it is made and the Qt source answers with an error without one.
    DisplayDescription* description = DisplayDescription::GetDynamicSingletonPtr();

    // Xvfb places every head at the origin, so the smaller screen lies inside the larger one
    ASSERT_EQ(description->GetNumberDisplays(), 2u) << *description;
    EXPECT_EQ(description->GetMainDisplay(), hx::Rect(0, 0, 640, 480));
    EXPECT_EQ(description->GetDisplayRect(1), hx::Rect(0, 0, 800, 600));
    EXPECT_EQ(description->GetVirtualMonitor(), hx::Rect(0, 0, 800, 600));
    hx::Region region;
    description->GetVirtualDisplayRgn(region);
    // The smaller screen is wholly covered by the larger, so the area is 800 * 600 = 480000 and
    // not the sum 787200.
    EXPECT_EQ(region.Area(), 800u * 600);
    EXPECT_EQ(region.GetRgnBox(), hx::Rect(0, 0, 800, 600));

    int changes = 0;
    static int* counted = nullptr;
    counted = &changes;
    const auto count = [] { ++*counted; };
    description->GetMonitorSettingsChangedEvent().connect(+count);
    // the system telling again of what did not change
    for (QScreen* screen : QGuiApplication::screens())
        Q_EMIT screen->geometryChanged(screen->geometry());
    Q_EMIT application.primaryScreenChanged(QGuiApplication::primaryScreen());
    // Lets queued events run before the count is checked, so that a delayed announcement would
    // still be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    description->GetMonitorSettingsChangedEvent().disconnect(+count);

    // the notices do reach the list: every screen's geometry and the primary screen are watched
    service::QtDisplaySource source;
    int notices = 0;
    // A second source of its own counts the raw notices, which the description filters out when
    // the arrangement is the same.
    ASSERT_EQ(source.watch([&notices] { ++notices; }), 0);
    for (QScreen* screen : QGuiApplication::screens())
        Q_EMIT screen->geometryChanged(screen->geometry());
    Q_EMIT application.primaryScreenChanged(QGuiApplication::primaryScreen());
    // One notice for each of the two screens and one for the primary screen.
    EXPECT_EQ(notices, 3);
}

// --- the list of the one window standing for the whole screen ---

namespace {

// Two monitors side by side as the display description's answer while it lives.
struct SideBySideDisplays {
    // Kept accessible so that a test can rearrange the monitors while the description lives.
    std::shared_ptr<DisplayScript> script =
        scriptOf({displayBounds(0, 0, 1024, 768), displayBounds(1024, 100, 800, 600)});
    SideBySideDisplays()
    {
        // A description becomes the singleton when it is constructed while there is none, so an
        // earlier one has to go first. No variable holds the new object; it is reached and
        // released through the singleton.
        DisplayDescription::ReleaseSingleton();
        new DisplayDescription(std::make_unique<ScriptedDisplays>(script));
    }
    ~SideBySideDisplays()
    {
        // The window list goes before the description, the reverse of the order in which the tests
        // bring them up.
        service::TopLevelWindowInfoList::Delete();
        DisplayDescription::ReleaseSingleton();
    }
};

} // namespace

TEST(SingleWindowList, TheOneWindowCoversEveryMonitor)
{
    SideBySideDisplays displays;
    service::TopLevelWindowInfoList* list = service::TopLevelWindowInfoList::GetDynamicSingleton();
    // Filled beforehand to show that the call replaces the content and does not append to it.
    std::list<unsigned> handles{7, 8, 9};
    list->GetWindowList(handles);
    EXPECT_EQ(handles, std::list<unsigned>{1});

    const SmartPtr<service::TopLevelWindowInfo> window = list->GetWindow(1);
    ASSERT_TRUE(window);
    // Asking again yields the same object, not an equal copy.
    EXPECT_EQ(list->GetWindow(1).get(), window.get());
    EXPECT_FALSE(list->GetWindow(2));
    hx::Region expected(hx::Rect(0, 0, 1024, 768));
    expected.AddRect(hx::Rect(1024, 100, 1824, 700));
    EXPECT_TRUE(window->GetWindowRegion().equals(expected)) << window->GetWindowRegion();
    // The region is the exact union, while the display area is its bounding box: right 1024 + 800
    // = 1824, bottom the larger of 768 and 700.
    EXPECT_EQ(window->GetDisplayArea(), hx::Rect(0, 0, 1824, 768));
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetWindowName(), "Super Single Window to rule them all");
    EXPECT_EQ(window->GetSyntheticColor(), 0x7F7F7F7Fu);
    EXPECT_EQ(window->GetOwnerWindow(), 0xFFFFFFFFu);
    EXPECT_EQ(window->GetZValue(), 1);

    // A rearrangement reaches the description through the callback, not the existing window.
    displays.script->query.displays.pop_back();
    displays.script->notify();
    EXPECT_EQ(DisplayDescription::GetSingletonPtr()->GetNumberDisplays(), 1u);
    EXPECT_EQ(window->GetDisplayArea(), hx::Rect(0, 0, 1824, 768));
}

TEST(SingleWindowList, ValidityAndTheStandAloneWindow)
{
    SideBySideDisplays displays;
    // Zero and the two highest values are not valid handles; 1 and 0xFFFFFFFD are the valid
    // neighbours on either side.
    const struct {
        unsigned handle;
        bool valid;
    } cases[] = {{0, false}, {0xFFFFFFFF, false}, {0xFFFFFFFE, false}, {1, true}, {0xFFFFFFFD, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        // Made without a list. Even an invalid handle yields an object, which keeps the handle and
        // reports itself as not valid.
        const SmartPtr<service::TopLevelWindowInfo> window = service::TopLevelWindowInfo::Create(c.handle);
        EXPECT_EQ(window->isValid(), c.valid);
        EXPECT_EQ(window->GetSystemWindowHandle(), c.handle);
        // The static cast is unchecked and relies on Create() making a SingleWindow.
        EXPECT_EQ(static_cast<const service::SingleWindow&>(*window).windowType(), 0x40004);
    }
}

TEST(SingleWindowList, DeleteWithoutAListOnlyClearsTheBookkeeping)
{
    SideBySideDisplays displays;
    // No list exists yet, as the displays object creates only the description; the call must cope
    // with that.
    service::TopLevelWindowInfoList::Delete();
    EXPECT_EQ(service::OnlyOneWindowTLWIL::GetSingletonPtr(), nullptr);
    EXPECT_FALSE(service::OnlyOneWindowTLWIL::IsDynamic());
    // The list is made on demand by this call, and only then does it count as dynamic.
    service::TopLevelWindowInfoList* first = service::TopLevelWindowInfoList::GetDynamicSingleton();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(service::OnlyOneWindowTLWIL::IsDynamic());
    // The service layer's release lets the list go.
    ASSERT_TRUE(service::serviceLayerHooks().deleteTopLevelWindowList);
    service::serviceLayerHooks().deleteTopLevelWindowList();
    EXPECT_EQ(service::OnlyOneWindowTLWIL::GetSingletonPtr(), nullptr);
    // A release is not final: the next request makes a new list, which the displays object deletes
    // at the end of the test.
    EXPECT_NE(service::TopLevelWindowInfoList::GetDynamicSingleton(), nullptr);
}
