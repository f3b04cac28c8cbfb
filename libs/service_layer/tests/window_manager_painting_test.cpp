// The window manager's painting and recording layers, driven as the home and the viewer drive
// them: desktop events invoked on the object, the flush timer stepped tick by tick on a thread
// of its own, and the flushes it posts run by the process's main thread, which this program
// sets up as the application does.
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowTypeStore.h"

#include "graphic/Bitmap.h"
#include "log/FullLog.h"
#include "private/PerformSleep.h"
#include "recording/RecordingStreamSourceLCI.h"
#include "remote_access/RemoteControlActions.h"
#include "support/ConsoleLog.h"
#include "support/SteppedTimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

// Last: the Qt headers define keywords that the headers above use as names.
#include "support/MainThreadEnvironment.h"

using service::SHOW_STATE;
using service::remote_control::MouseAction;

namespace {

using PaintStore = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;

// A report of the remote pointer: a place and the shape shown there.
MouseAction pointerReport(const hx::Point& position, service::remote_control::MOUSE_SHAPE_NAME shape)
{
    MouseAction report(service::remote_control::rfbNone, position, 0);
    report.update(shape);
    return report;
}
using PaintNode = PaintStore::WindowNode;
using PaintedManager = PaintStore::WindowManager;

const char* const kNoDesktop = "QuvenalInvalidDesktop";

// The process's main thread as the application has it: a call queue drained by Qt's loop.
const testing::Environment* const gPaintEnvironment =
    testing::AddGlobalTestEnvironment(new test_support::MainThreadEnvironment("window_manager_painting"));

// A desktop's root window: a plain shape of one colour at `box`.
SmartPtr<PaintNode> paintRoot(const hx::Rect& box, uint32_t fill)
{
    SmartPtr<PaintNode> node = new PaintNode;
    service::WindowProperties& p = node->properties();
    p.m_windowRegion = hx::Region(box);
    p.m_showState = SHOW_STATE::SHOW_SHAPE;
    p.m_fillColor = fill;
    return node;
}

// What the viewer hears of the desktop bitmap.
class PaintWatcher : public hx::delegate::CallBack {
public:
    ~PaintWatcher() override { disconnect_all(); }

    void watch(service::LocalWindowManagerInterface& manager)
    {
        manager.GetReplaceBitmapEvent().connect(this, &PaintWatcher::onBitmap);
        manager.GetInvalidRegionEvent().connect(this, &PaintWatcher::onRegion);
    }
    void onBitmap(const SmartPtr<hx::Bitmap>&, const hx::Rect& rect) { replaced.push_back(rect); }
    void onRegion(const SmartPtr<hx::Region>& region)
    {
        regions.push_back(*region);
        onMainThread.push_back(hx::MelkoApplicationBase::isMainThread());
    }

    std::vector<hx::Rect> replaced;
    std::vector<hx::Region> regions;
    std::vector<bool> onMainThread;
};

bool sameArea(const hx::Region& region, const hx::Rect& rect)
{
    return region.equals(hx::Region(rect));
}

// Runs what is queued for the main thread; the test itself runs there.
void serveMain()
{
    for (int i = 0; i < 3; ++i)
        hx::performSleepEx(0);
}

class WmPaintingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log stays on the standard output; a test that reads it captures it itself, so
        // that failure messages are never swallowed.
        log.stop();
        watcher.watch(*wm);
    }
    // The relay's ticks hold the manager while they wait in the main queue: it goes with them,
    // while the stepped timer still stands.
    void TearDown() override
    {
        wm = SmartPtr<PaintedManager>();
        serveMain();
    }

    // The flush timer ticks on the layer timer's thread, never on the main one.
    void tickOffMain(int n)
    {
        std::thread([this, n] { stepped.ticks(n); }).join();
    }
    // One flush period, and the flush it posted.
    void flush()
    {
        tickOffMain(3);
        serveMain();
    }
    SmartPtr<PaintNode> showDesktop(const std::string& name, const hx::Rect& box, uint32_t fill)
    {
        SmartPtr<PaintNode> root = paintRoot(box, fill);
        wm->OnAddDesktopEvent(name, root, false, 0x123456);
        wm->OnSelectDesktopEvent(name);
        return root;
    }
    // The root takes a new shape and colour, as the peer's events would leave it, and one flush runs.
    void reshapeRoot(PaintNode& root, const hx::Rect& box, uint32_t fill)
    {
        root.properties().m_windowRegion = hx::Region(box);
        root.properties().m_fillColor = fill;
        root.paintingExporter().RequestRegionUpdate();
        flush();
    }
    uint32_t pixel(int x, int y) { return wm->GetBitmap()->getPixel(hx::Point(x, y)) & 0xFFFFFF; }

    test_support::ConsoleLog log{hx::LogError};
    test_support::SteppedTimer stepped;
    SmartPtr<PaintedManager> wm{new PaintedManager};
    PaintWatcher watcher;
};

} // namespace

TEST_F(WmPaintingTest, AFreshManagerShowsAnEmptyBitmapAndRunsNoFlushTimer)
{
    EXPECT_EQ(wm->HasPaintingAbilities(), hx::NoError);
    ASSERT_TRUE(wm->GetBitmap());
    EXPECT_EQ(wm->GetBitmap()->size(), hx::Point(800, 600));
    EXPECT_EQ(pixel(799, 599), 1u);
    EXPECT_FALSE(wm->isFlushTimerRunning());
    EXPECT_TRUE(wm->HasRecordingAbilities());
    service::recording::RecordingStreamSourceLCI* source = nullptr;
    wm->getRecordingStreamSourceLCI(&source);
    EXPECT_NE(source, nullptr);
    // interface, relay and client: the viewer's kind of window manager
    const uint64_t kinds = sl::IS_INTERFACE | sl::IS_PROXY | sl::IS_CLIENT;
    EXPECT_EQ(wm->initTypeInfo()->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT) & kinds, kinds);
}

TEST_F(WmPaintingTest, TheFlushIsPostedToTheMainThreadOnceAPeriodAndNeverTwice)
{
    showDesktop("A", hx::Rect(0, 0, 64, 48), 0xFF0000);
    EXPECT_TRUE(wm->isFlushTimerRunning());
    tickOffMain(2);
    EXPECT_FALSE(wm->isFlushQueued());
    tickOffMain(1);
    EXPECT_TRUE(wm->isFlushQueued()) << "every third tick of 16 ms";
    watcher.regions.clear();
    tickOffMain(6);
    EXPECT_TRUE(watcher.regions.empty()) << "queued, not run by the timer's thread";

    serveMain();
    ASSERT_EQ(watcher.regions.size(), 1u);
    EXPECT_TRUE(watcher.onMainThread[0]);
    EXPECT_TRUE(sameArea(watcher.regions[0], hx::Rect(0, 0, 64, 48))) << "the whole desktop was new";
    EXPECT_EQ(pixel(63, 47), 0xFF0000u);

    EXPECT_FALSE(wm->isFlushQueued());

    // Ticks that run on the main thread itself post nothing.
    stepped.ticks(6);
    EXPECT_FALSE(wm->isFlushQueued());
}

TEST_F(WmPaintingTest, AChangedAreaIsRepaintedInWholeTilesCutAtTheBitmapEdge)
{
    struct Case {
        hx::Rect invalid;
        hx::Rect announced;
    } cases[] = {
        {{5, 5, 6, 6}, {0, 0, 16, 16}},
        {{35, 30, 90, 90}, {32, 16, 40, 40}},
        {{-20, -20, 1, 1}, {0, 0, 16, 16}},
    };
    SmartPtr<PaintNode> root = showDesktop("A", hx::Rect(0, 0, 40, 40), 0xFF0000);
    flush();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invalid);
        root->properties().m_fillColor = 0x0000FF;
        watcher.regions.clear();
        root->paintingExporter().AddInvalidRect(c.invalid);
        flush();
        ASSERT_EQ(watcher.regions.size(), 1u);
        EXPECT_TRUE(sameArea(watcher.regions[0], c.announced));
        EXPECT_EQ(pixel(c.announced.left, c.announced.top), 0x0000FFu);
        EXPECT_EQ(pixel(c.announced.right - 1, c.announced.bottom - 1), 0x0000FFu);
        EXPECT_EQ(pixel(c.announced.left == 0 ? 39 : 0, 39), 0xFF0000u) << "outside the tiles stays";
        root->properties().m_fillColor = 0xFF0000;
        root->paintingExporter().AddInvalidRect(hx::Rect(0, 0, 40, 40));
        flush();
    }
}

TEST_F(WmPaintingTest, TheBitmapFollowsTheSizeOfTheActiveRoot)
{
    SmartPtr<PaintNode> root = showDesktop("A", hx::Rect(0, 0, 1280, 800), 0x00FF00);
    ASSERT_EQ(watcher.replaced.size(), 1u);
    EXPECT_EQ(watcher.replaced[0], hx::Rect(0, 0, 1280, 800));
    const SmartPtr<hx::Bitmap> first = wm->GetBitmap();
    flush();

    // Same size: the bitmap stays and nothing is announced.
    watcher.replaced.clear();
    wm->ConfigureActiveDesktop(false);
    EXPECT_EQ(wm->GetBitmap().get(), first.get());
    EXPECT_TRUE(watcher.replaced.empty());
    EXPECT_EQ(wm->paintChangeCollector().contentChanges(), 0u);

    // A new size: a new bitmap, announced and invalid as a whole.
    root->properties().m_windowRegion = hx::Region(hx::Rect(0, 0, 640, 480));
    wm->ConfigureActiveDesktop(false);
    EXPECT_NE(wm->GetBitmap().get(), first.get());
    EXPECT_EQ(wm->GetBitmap()->size(), hx::Point(640, 480));
    ASSERT_EQ(watcher.replaced.size(), 1u);
    EXPECT_EQ(watcher.replaced[0], hx::Rect(0, 0, 640, 480));
    hx::Region invalid;
    wm->paintChangeCollector().GetAndResetContentChange(&invalid);
    EXPECT_TRUE(sameArea(invalid, hx::Rect(0, 0, 640, 480)));

    // An empty root: a new 800 x 600 bitmap of colour 1 at every reconfiguration.
    root->properties().m_windowRegion = hx::Region();
    for (int round = 0; round < 2; ++round) {
        const SmartPtr<hx::Bitmap> previous = wm->GetBitmap();
        watcher.replaced.clear();
        wm->ConfigureActiveDesktop(false);
        EXPECT_NE(wm->GetBitmap().get(), previous.get());
        EXPECT_EQ(wm->GetBitmap()->size(), hx::Point(800, 600));
        EXPECT_EQ(pixel(400, 300), 1u);
        ASSERT_EQ(watcher.replaced.size(), 1u);
        EXPECT_EQ(watcher.replaced[0], hx::Rect(0, 0, 800, 600));
    }
}

TEST_F(WmPaintingTest, SelectingNoDesktopFillsTheBackgroundAndStopsFlushing)
{
    SmartPtr<PaintNode> root = showDesktop("A", hx::Rect(0, 0, 64, 64), 0xFF0000);
    flush();
    watcher.regions.clear();
    wm->OnSelectDesktopEvent(kNoDesktop);
    EXPECT_FALSE(wm->isFlushTimerRunning());
    EXPECT_EQ(pixel(0, 0), 0x123456u) << "the desktop's background colour";
    EXPECT_EQ(pixel(63, 63), 0x123456u);
    ASSERT_FALSE(watcher.regions.empty());
    EXPECT_TRUE(sameArea(watcher.regions[0], hx::Rect(0, 0, 64, 64)));

    // Changes stay collected until a desktop is active again; no flush takes them.
    watcher.regions.clear();
    wm->paintChangeCollector().AddInvalidRect(hx::Rect(1, 1, 2, 2));
    tickOffMain(9);
    EXPECT_FALSE(wm->isFlushQueued());
    EXPECT_NE(wm->paintChangeCollector().contentChanges(), 0u);
    wm->OnSelectDesktopEvent("A");
    flush();
    EXPECT_EQ(pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(wm->paintChangeCollector().contentChanges(), 0u);
}

TEST_F(WmPaintingTest, LosingEveryDesktopStopsPaintingWithTheBackgroundShown)
{
    struct Case {
        const char* what;
        bool autoBackground;
        std::function<void(PaintedManager&)> lose;
        uint32_t shown;
    } cases[] = {
        {"the only desktop removed", false, [](PaintedManager& m) { m.OnRemoveDesktopEvent("A"); }, 0x123456},
        {"the home reached again", false, [](PaintedManager& m) { m.onObjectHomeConnected(); }, 0x123456},
        {"a background taken from the picture", true, [](PaintedManager& m) { m.OnRemoveDesktopEvent("A"); },
         0x00AA00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wm->OnAddDesktopEvent("A", paintRoot(hx::Rect(0, 0, 64, 64), 0x00AA00), c.autoBackground, 0x123456);
        wm->OnSelectDesktopEvent("A");
        flush();
        c.lose(*wm);
        EXPECT_EQ(wm->activeDesktop(), kNoDesktop);
        EXPECT_FALSE(wm->isFlushTimerRunning());
        EXPECT_EQ(pixel(0, 0), c.shown);
        EXPECT_EQ(pixel(63, 63), c.shown);
    }
}

TEST_F(WmPaintingTest, AFlushAfterARegionUpdatePlacesTheTreeAndRefitsTheBitmap)
{
    SmartPtr<PaintNode> root = showDesktop("A", hx::Rect(0, 0, 64, 64), 0xFF0000);
    flush();
    watcher.replaced.clear();
    reshapeRoot(*root, hx::Rect(0, 0, 100, 50), 0x0000FF);
    ASSERT_EQ(watcher.replaced.size(), 1u);
    EXPECT_EQ(watcher.replaced[0], hx::Rect(0, 0, 100, 50));
    EXPECT_EQ(pixel(99, 49), 0x0000FFu);
    EXPECT_EQ(wm->paintChangeCollector().regionChanges(), 0u);
}

TEST_F(WmPaintingTest, ADesktopThatGrewTooLargeIsPaintedAgainOnceItFits)
{
    SmartPtr<PaintNode> root = showDesktop("A", hx::Rect(0, 0, 64, 64), 0xFF0000);
    flush();
    testing::internal::CaptureStdout();
    reshapeRoot(*root, hx::Rect(0, 0, 16385, 1), 0xFF0000);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("refused"), std::string::npos);
    EXPECT_EQ(pixel(0, 0), 0x123456u); // the background while too large
    // Its windows change while it stays too large: the background stands, told once.
    watcher.regions.clear();
    testing::internal::CaptureStdout();
    for (int width : {16386, 16387, 16388})
        reshapeRoot(*root, hx::Rect(0, 0, width, 1), 0xFF0000);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("refused"), std::string::npos) << "logged at every flush";
    EXPECT_TRUE(watcher.regions.empty()) << "the unchanged background sent again";
    watcher.replaced.clear();
    reshapeRoot(*root, hx::Rect(0, 0, 100, 50), 0x0000FF);
    ASSERT_EQ(watcher.replaced.size(), 1u);
    EXPECT_EQ(watcher.replaced[0], hx::Rect(0, 0, 100, 50));
    EXPECT_EQ(pixel(99, 49), 0x0000FFu);
}

TEST_F(WmPaintingTest, APausedLayerRepaintsNothingUntilResumed)
{
    SmartPtr<PaintNode> root = showDesktop("A", hx::Rect(0, 0, 32, 32), 0xFF0000);
    flush();
    wm->PausePaint(true);
    EXPECT_TRUE(wm->IsPaintPausing());
    root->properties().m_fillColor = 0x00FF00;
    root->paintingExporter().AddInvalidRect(hx::Rect(0, 0, 32, 32));
    watcher.regions.clear();
    flush();
    flush();
    EXPECT_TRUE(watcher.regions.empty());
    EXPECT_EQ(pixel(0, 0), 0xFF0000u);

    wm->PausePaint(false);
    flush();
    ASSERT_EQ(watcher.regions.size(), 1u);
    EXPECT_EQ(pixel(0, 0), 0x00FF00u) << "what was collected meanwhile";
}

TEST_F(WmPaintingTest, WithoutAListenerNoFlushIsPosted)
{
    showDesktop("A", hx::Rect(0, 0, 32, 32), 0xFF0000);
    watcher.disconnect_all();
    tickOffMain(12);
    EXPECT_FALSE(wm->isFlushQueued());
}

TEST_F(WmPaintingTest, APointerMoveInvalidatesItsOldAndNewArea)
{
    showDesktop("A", hx::Rect(0, 0, 200, 200), 0xFF0000);
    service::ExportInterface::ChangeCollector& collected = wm->paintChangeCollector();
    wm->OnPaintMouse(pointerReport(hx::Point(10, 20), service::remote_control::QX_ARROW));
    collected.Reset();

    wm->OnPaintMouse(pointerReport(hx::Point(10, 20), service::remote_control::QX_ARROW));
    EXPECT_EQ(collected.contentChanges(), 0u) << "same place, same shape";

    wm->OnPaintMouse(pointerReport(hx::Point(100, 120), service::remote_control::QX_ARROW));
    hx::Region invalid;
    EXPECT_EQ(collected.GetAndResetContentChange(&invalid), 2u);
    // The standard pointer picture is 16 x 24.
    hx::Region expected(hx::Rect(10, 20, 26, 44));
    expected.AddRect(hx::Rect(100, 120, 116, 144));
    EXPECT_TRUE(invalid.equals(expected));

    wm->OnPaintMouse(pointerReport(hx::Point(100, 120), service::remote_control::QX_IBEAM));
    EXPECT_EQ(collected.GetAndResetContentChange(&invalid), 2u) << "a new shape at the same place";
}

TEST_F(WmPaintingTest, PaintDrawsTheWholeDesktopAndDropsTheCollectedChanges)
{
    SmartPtr<PaintNode> root = showDesktop("A", hx::Rect(0, 0, 48, 48), 0x00FF00);
    root->paintingExporter().AddInvalidRect(hx::Rect(1, 1, 5, 5));
    hx::Bitmap target(48, 48, false, 0);
    target.SetClipping(hx::Region(hx::Rect(0, 0, 48, 48)));
    wm->Paint(target, 0);
    EXPECT_EQ(target.getPixel(hx::Point(47, 47)) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(wm->paintChangeCollector().contentChanges(), 0u);
    EXPECT_EQ(wm->paintChangeCollector().regionChanges(), 0u);

    // Without a desktop the target shows the background colour of its own.
    wm->OnSelectDesktopEvent(kNoDesktop);
    target.setBackgroundColor(0x0000AA);
    wm->Paint(target, 0);
    EXPECT_EQ(target.getPixel(hx::Point(0, 0)) & 0xFFFFFF, 0x0000AAu);
}

// A content that keeps whether each painting asked it to mark its recent updates.
class MarkingProbeContent : public service::WindowContentRMI {
public:
    hx::ErrorID Paint(hx::Bitmap&, bool markChanges) override
    {
        marks.push_back(markChanges);
        return hx::NoError;
    }
    std::vector<bool> marks;
};

// Painting hands the class-wide switch down the tree: off unless a developer sets it.
TEST_F(WmPaintingTest, TheShowingUpdatesSwitchReachesThePaintedContents)
{
    SmartPtr<PaintNode> root = showDesktop("A", hx::Rect(0, 0, 48, 48), 0x00FF00);
    SmartPtr<MarkingProbeContent> content = new MarkingProbeContent;
    root->properties().mContent = content;
    root->properties().m_showState = SHOW_STATE::SHOW_CONTENT;
    hx::Bitmap target(48, 48, false, 0);
    target.SetClipping(hx::Region(hx::Rect(0, 0, 48, 48)));
    wm->Paint(target, 0);
    service::LocalWindowManagerInterface::gShowingUpdates = true;
    wm->Paint(target, 0);
    service::LocalWindowManagerInterface::gShowingUpdates = false;
    EXPECT_EQ(content->marks, (std::vector<bool>{false, true}));
}

TEST_F(WmPaintingTest, ADesktopTooLargeForABitmapIsKeptButNotPainted)
{
    struct Case {
        hx::Rect box;
        bool painted;
    } cases[] = {
        {{0, 0, 16385, 1}, false},
        {{0, 0, 1, 16385}, false},
        {{0, 0, 8193, 8193}, false}, // beyond 2^26 pixels
        {{0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, false},
        {{0, 0, 16384, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        testing::internal::CaptureStdout();
        wm->OnAddDesktopEvent("big", paintRoot(c.box, 0xFF0000), false, 0x123456);
        wm->OnSelectDesktopEvent("big");
        const std::string written = testing::internal::GetCapturedStdout();
        // Also while too large: the flush notices when the desktop fits again.
        EXPECT_TRUE(wm->isFlushTimerRunning());
        EXPECT_EQ(wm->desktops().count("big"), 1u);
        if (c.painted) {
            EXPECT_EQ(wm->GetBitmap()->size(), hx::Point(c.box.right, c.box.bottom));
            EXPECT_EQ(written.find("refused"), std::string::npos);
        } else {
            EXPECT_EQ(wm->GetBitmap()->size(), hx::Point(800, 600));
            EXPECT_NE(written.find("desktop 'big' refused"), std::string::npos) << written;
        }
        wm->OnSelectDesktopEvent(kNoDesktop);
        wm->OnRemoveDesktopEvent("big");
    }
}

TEST_F(WmPaintingTest, RecordingCollectorCountsExportsAndRegionUpdates)
{
    service::ExportInterface::ChangeCollector& recorded = wm->recordChangeCollector();
    struct Step {
        const char* what;
        std::function<void()> act;
        uint32_t exports;
        uint32_t regionUpdates;
    } steps[] = {
        {"a new desktop", [&] { wm->OnAddDesktopEvent("A", paintRoot({0, 0, 8, 8}, 1), false, 0); }, 1, 0},
        {"the same name again", [&] { wm->OnAddDesktopEvent("A", paintRoot({0, 0, 8, 8}, 1), false, 0); }, 0, 0},
        {"the invalid desktop's name", [&] { wm->OnAddDesktopEvent(kNoDesktop, {}, false, 0); }, 0, 0},
        {"first selection", [&] { wm->OnSelectDesktopEvent("A"); }, 0, 1},
        {"the active one again", [&] { wm->OnSelectDesktopEvent("A"); }, 0, 0},
        {"an unknown one", [&] { wm->OnSelectDesktopEvent("Z"); }, 0, 0},
        {"replacing the active one", [&] { wm->OnAddDesktopEvent("A", paintRoot({0, 0, 8, 8}, 2), false, 0); }, 0, 1},
        {"a desktop without root", [&] { wm->OnAddDesktopEvent("B", {}, false, 0); }, 1, 0},
        {"switching desktops", [&] { wm->OnSelectDesktopEvent("B"); }, 0, 1},
        {"removing an unknown one", [&] { wm->OnRemoveDesktopEvent("Y"); }, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(recorded.GetAndResetContentChange(nullptr), step.exports);
        EXPECT_EQ(recorded.GetAndResetRegionChange(), step.regionUpdates);
    }
}

TEST_F(WmPaintingTest, TheRecordingCollectorHearsTheConnectedTrees)
{
    SmartPtr<PaintNode> root = paintRoot({0, 0, 8, 8}, 1);
    wm->OnAddDesktopEvent("A", root, false, 0);
    wm->OnSelectDesktopEvent("A");
    service::ExportInterface::ChangeCollector& recorded = wm->recordChangeCollector();
    recorded.Reset();
    hx::Region covered;
    root->UpdateRecordingRegion(hx::Point(), hx::Region(hx::Rect(0, 0, 8, 8)), covered,
                                hx::Region(hx::Rect(0, 0, 8, 8)), 0, {}, true);
    root->recordingExporter().RequestRegionUpdate();
    EXPECT_EQ(recorded.GetAndResetRegionChange(), 1u);
}

// Windows may outlive their manager (a content still holds its node): their reports go nowhere.
TEST_F(WmPaintingTest, WindowsThatOutliveTheManagerReportNothing)
{
    SmartPtr<PaintNode> root = showDesktop("A", hx::Rect(0, 0, 32, 32), 0xFF0000);
    flush();
    wm = SmartPtr<PaintedManager>();
    serveMain();
    root->paintingExporter().AddInvalidRect(hx::Rect(0, 0, 4, 4));
    root->paintingExporter().RequestRegionUpdate();
    root->recordingExporter().RequestExport();
    EXPECT_FALSE(root->paintingExporter().isConnected());
    EXPECT_FALSE(root->recordingExporter().isConnected());
}

// A manager dies on a thread that does not serve the main queue while a flush is queued there:
// its destruction waits two seconds, says so, and goes on; the flush that runs later does nothing.
TEST_F(WmPaintingTest, DestructionWaitsForAQueuedFlushOnlySoLong)
{
    SmartPtr<PaintedManager> elsewhere;
    std::thread([&] { elsewhere = new PaintedManager; }).join();
    PaintWatcher watching;
    watching.watch(*elsewhere);
    SmartPtr<PaintNode> root = paintRoot(hx::Rect(0, 0, 32, 32), 0xFF0000);
    elsewhere->OnAddDesktopEvent("A", root, false, 0);
    elsewhere->OnSelectDesktopEvent("A");
    tickOffMain(3);
    ASSERT_TRUE(elsewhere->isFlushQueued());

    testing::internal::CaptureStdout();
    std::thread([&] { elsewhere = SmartPtr<PaintedManager>(); }).join();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("still queued"), std::string::npos);

    watching.regions.clear();
    serveMain();
    EXPECT_TRUE(watching.regions.empty()) << "the late flush found no layer";
}

TEST_F(WmPaintingTest, DestructionServesItsOwnQueueWhileAFlushIsQueuedThere)
{
    showDesktop("A", hx::Rect(0, 0, 32, 32), 0xFF0000);
    tickOffMain(3);
    testing::internal::CaptureStdout();
    wm = SmartPtr<PaintedManager>();
    serveMain(); // where a queued relay tick held the manager, it dies here
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("still queued"), std::string::npos);
}
