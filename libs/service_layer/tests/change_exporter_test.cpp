// What a window reports through its exporter to the change collector of a window-manager
// layer: only while connected, alive and visible; relative and scaled rectangles placed at the
// window's position; rectangles reported again after a pending region update; counts taken
// and reset by the collector's owner.
#include "applicationsharing/ExportInterface.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using service::ExportInterface;
using service::applicationsharing::ColorFilterZozAdapter;

namespace {

// A layer's collector with its validity flag and own exporter, and one window connected to it.
struct ExporterRig {
    // Members are built in declaration order, so the collector and the flag must stand before the
    // layer that takes them.
    SmartPtr<ExportInterface::ChangeCollector> collector = new ExportInterface::ChangeCollector;
    SmartPtr<ExportInterface::IsValid> valid = new ExportInterface::IsValid;
    ExportInterface layer{collector.get(), valid};
    ExportInterface window;

    // The connection alone is not enough for reports to get through: a test must also place the
    // window as visible.
    ExporterRig() { window.ConnectEvents(layer); }

    // The regions, fill colour and filter stay empty or default, so two calls differ in position
    // and visibility alone. It is static so that windows outside a rig can be placed too.
    static void place(ExportInterface& exporter, hx::Point position, bool visible)
    {
        exporter.UpdateVisibleWindowRegion(position, hx::Region(), hx::Region(), hx::Region(), 0,
                                           ColorFilterZozAdapter(), visible);
    }

    // The export requests and the invalid area taken from the collector.
    std::pair<uint32_t, hx::Region> take()
    {
        hx::Region region;
        // One call returns the count and the area and clears both, so each take shows what came in
        // since the previous one. The count of region updates is separate and stays as it is.
        const uint32_t n = collector->GetAndResetContentChange(&region);
        return {n, region};
    }
};

hx::Region exporterRegionOf(std::initializer_list<hx::Rect> rects)
{
    hx::Region region;
    for (const hx::Rect& r : rects)
        region.AddRect(r);
    return region;
}

// Every way a window can report.
void exporterReportEverything(ExportInterface& exporter)
{
    // Five of these six calls raise the content count by one each, since each area passed here is
    // a single rectangle. RequestRegionUpdate raises the collector's other counter.
    exporter.RequestExport();
    exporter.RequestRegionUpdate();
    exporter.AddRelativeInvalidRect(hx::Rect(0, 0, 10, 10));
    exporter.AddInvalidRect(hx::Rect(5, 5, 20, 20));
    exporter.AddInvalidRegion(hx::Region(hx::Rect(30, 30, 40, 40)));
    exporter.AddScaledAbsoluteInvalidRegion(hx::Region(hx::Rect(1, 1, 2, 2)), hx::Point(16, 16));
}

// One way to silence a window; prepare gets a rig whose window is connected but not yet placed.
struct ExporterSilentCase {
    std::string name;
    std::function<void(ExporterRig&)> prepare;
};

TEST(ChangeExporter, ReportsNothingUnlessConnectedAliveAndVisible)
{
    const std::vector<ExporterSilentCase> cases = {
        {"never connected",
         [](ExporterRig& rig) {
             // Assigning a fresh exporter drops the connection that the rig's constructor made.
             // The window is then placed as visible, so the missing connection is the sole reason
             // for its silence.
             rig.window = ExportInterface();
             ExporterRig::place(rig.window, hx::Point(10, 10), true);
         }},
        {"owner going away", [](ExporterRig& rig) {
             ExporterRig::place(rig.window, hx::Point(10, 10), true);
             // The flag is cleared while the rig still holds the collector, so the counters can be
             // read afterwards to show that nothing arrived.
             rig.valid->invalidate();
         }},
        {"hidden window", [](ExporterRig& rig) { ExporterRig::place(rig.window, hx::Point(10, 10), false); }},
    };
    for (const ExporterSilentCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExporterRig rig;
        c.prepare(rig);
        // Clears whatever the preparation itself reported, so the zeros below speak for the later
        // calls.
        rig.collector->Reset();
        // This covers more than the link to a layer: the hidden window is still attached to one
        // and yet counts as not connected.
        EXPECT_FALSE(rig.window.isConnected());
        exporterReportEverything(rig.window);
        // Hiding a window with a report pending must not reach a dead collector either.
        ExporterRig::place(rig.window, hx::Point(20, 20), false);
        EXPECT_EQ(rig.collector->contentChanges(), 0u);
        EXPECT_EQ(rig.collector->GetAndResetRegionChange(), 0u);
        EXPECT_TRUE(rig.take().second.IsEmpty());
    }
}

TEST(ChangeExporter, AConnectedVisibleWindowReportsInDesktopCoordinates)
{
    ExporterRig rig;
    // Different x and y offsets make a mix-up of the two axes show in the expected rectangles.
    ExporterRig::place(rig.window, hx::Point(100, 50), true);
    exporterReportEverything(rig.window);
    // Relative (100, 50)+; absolute unchanged; the tile (1, 1) scaled by 16 at (100, 50).
    const auto [n, region] = rig.take();
    EXPECT_EQ(n, 5u) << "RequestExport and four added areas";
    const hx::Region expected =
        exporterRegionOf({{100, 50, 110, 60}, {5, 5, 20, 20}, {30, 30, 40, 40}, {116, 66, 132, 82}});
    EXPECT_TRUE(region.equals(expected)) << region;
    EXPECT_EQ(rig.collector->GetAndResetRegionChange(), 1u);
}

TEST(ChangeExporter, ARelativeRectangleIsReportedAgainAtTheNewPlaceOnlyWhileARegionUpdateIsPending)
{
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "region update pending" : "no region update");
        ExporterRig rig;
        ExporterRig::place(rig.window, hx::Point(100, 50), true);
        if (pending)
            rig.window.RequestRegionUpdate();
        rig.window.AddRelativeInvalidRect(hx::Rect(0, 0, 10, 10));
        auto [n, region] = rig.take();
        // The first report goes out at once in both cases, and a pending region update adds
        // nothing to this count.
        EXPECT_EQ(n, 1u);
        EXPECT_TRUE(region.equals(hx::Region(hx::Rect(100, 50, 110, 60)))) << region;

        // The pass that follows the move.
        ExporterRig::place(rig.window, hx::Point(200, 80), true);
        // The earlier take emptied the collector, so the old place can't appear here. Pending, (0,
        // 0, 10, 10) moved by (200, 80) gives (200, 80, 210, 90); otherwise a move by itself
        // reports nothing.
        std::tie(n, region) = rig.take();
        if (pending) {
            EXPECT_EQ(n, 2u) << "the rectangle at its new place and one export request";
            EXPECT_TRUE(region.equals(hx::Region(hx::Rect(200, 80, 210, 90)))) << region;
        } else {
            EXPECT_EQ(n, 0u);
            EXPECT_TRUE(region.IsEmpty());
        }
        // Reported once: a later pass finds nothing kept.
        ExporterRig::place(rig.window, hx::Point(300, 90), true);
        // The collector's region count is not taken anywhere in this test, so it is the pass, not
        // the collector's owner, that ends the pending state.
        EXPECT_EQ(rig.take().first, 0u);
    }
}

TEST(ChangeExporter, OnlyAWindowTurningInvisibleCountsAnExportRequest)
{
    struct Turn {
        bool from;
        bool to;
        uint32_t requests;
    };
    for (const Turn t : {Turn{true, false, 1}, Turn{false, true, 0}, Turn{true, true, 0}, Turn{false, false, 0}}) {
        SCOPED_TRACE(std::to_string(t.from) + " -> " + std::to_string(t.to));
        ExporterRig rig;
        ExporterRig::place(rig.window, hx::Point(), t.from);
        // Drops what the first placement counted, leaving the change from one visibility to the
        // other. The position is the same in both placements.
        rig.collector->Reset();
        ExporterRig::place(rig.window, hx::Point(), t.to);
        EXPECT_EQ(rig.take().first, t.requests);
    }
}

TEST(ChangeExporter, APassStoresThePlaceAndOnlyTheFilterValues)
{
    ExporterRig rig;
    ColorFilterZozAdapter filter;
    filter.offsets = {1, 2, 3, 4};
    filter.offsetsActive = true;
    // The three regions differ in size, so storing one in another's place would fail the checks
    // below.
    rig.window.UpdateVisibleWindowRegion(hx::Point(7, 8), hx::Region(hx::Rect(0, 0, 50, 50)),
                                         hx::Region(hx::Rect(0, 0, 5, 5)), hx::Region(hx::Rect(0, 0, 99, 99)),
                                         0x123456, filter, true);
    EXPECT_EQ(rig.window.position(), hx::Point(7, 8));
    EXPECT_TRUE(rig.window.clipRegion().equals(hx::Region(hx::Rect(0, 0, 50, 50))));
    EXPECT_TRUE(rig.window.coveredRegion().equals(hx::Region(hx::Rect(0, 0, 5, 5))));
    EXPECT_TRUE(rig.window.desktopRegion().equals(hx::Region(hx::Rect(0, 0, 99, 99))));
    EXPECT_EQ(rig.window.fillColor(), 0x123456u);
    EXPECT_TRUE(rig.window.colorFilter().equals(filter));

    // Connecting elsewhere keeps the place.
    ExporterRig other;
    rig.window.ConnectEvents(other.layer);
    EXPECT_EQ(rig.window.position(), hx::Point(7, 8));
    // The window was not placed again after connecting, so this request also shows that it is
    // still visible. It must reach the new collector and leave the old one at zero.
    rig.window.RequestExport();
    EXPECT_EQ(other.take().first, 1u);
    EXPECT_EQ(rig.take().first, 0u);
}

TEST(ChangeExporter, ScaledRegionsArePlacedAtTheWindowAndHeldInTheCoordinateRange)
{
    ExporterRig rig;
    ExporterRig::place(rig.window, hx::Point(100, 50), true);
    // Scaling by 16 gives (16, 32, 48, 64), and the window's position moves that to (116, 82, 148,
    // 114).
    rig.window.AddScaledAbsoluteInvalidRegion(hx::Region(hx::Rect(1, 2, 3, 4)), hx::Point(16, 16));
    auto [n, region] = rig.take();
    EXPECT_EQ(n, 1u);
    EXPECT_TRUE(region.equals(hx::Region(hx::Rect(116, 82, 148, 114)))) << region;

    // Two tiles apart: one request per rectangle.
    rig.window.AddScaledAbsoluteInvalidRegion(exporterRegionOf({{0, 0, 1, 1}, {5, 5, 6, 6}}), hx::Point(16, 16));
    std::tie(n, region) = rig.take();
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(region.NumRects(), 2u);

    // A tile index from the sharing side that leaves the 32-bit range when scaled is cut off at
    // the range's edge, not wrapped around onto the desktop.
    rig.window.AddScaledAbsoluteInvalidRegion(hx::Region(hx::Rect(150000000, 0, 150000002, 1)), hx::Point(16, 16));
    std::tie(n, region) = rig.take();
    EXPECT_TRUE(region.IsEmpty()) << region;
}

TEST(ChangeExporter, TakingCountsRequestsNotRectanglesAndStartsAgainFromNothing)
{
    ExporterRig rig;
    ExporterRig::place(rig.window, hx::Point(), true);
    rig.window.AddInvalidRect(hx::Rect(0, 0, 10, 10));
    // The same rectangle again adds a request but no area. With the overlapping region and the
    // export request that makes 4, over a union of (0, 0, 15, 10).
    rig.window.AddInvalidRect(hx::Rect(0, 0, 10, 10));
    rig.window.AddInvalidRegion(hx::Region(hx::Rect(5, 0, 15, 10)));
    rig.window.RequestExport();
    rig.window.RequestRegionUpdate();

    auto [n, region] = rig.take();
    EXPECT_EQ(n, 4u);
    EXPECT_TRUE(region.equals(hx::Region(hx::Rect(0, 0, 15, 10)))) << region;
    std::tie(n, region) = rig.take();
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(region.IsEmpty());
    // A caller that wants just the count may pass null for the region.
    EXPECT_EQ(rig.collector->GetAndResetContentChange(nullptr), 0u);

    // The region update requested before the two takes is still counted, because taking content
    // changes does not touch it.
    EXPECT_EQ(rig.collector->GetAndResetRegionChange(), 1u);
    EXPECT_EQ(rig.collector->GetAndResetRegionChange(), 0u);

    rig.window.AddInvalidRect(hx::Rect(0, 0, 1, 1));
    rig.window.RequestRegionUpdate();
    // Unlike the two taking calls, Reset clears both counters at once.
    rig.collector->Reset();
    EXPECT_EQ(rig.collector->regionChanges(), 0u);
    EXPECT_EQ(rig.take().first, 0u);
}

TEST(ChangeExporter, ACollectorFedFromSeveralThreadsLosesNoReport)
{
    ExporterRig rig;
    constexpr int kThreads = 4;
    constexpr int kReports = 2000;
    // Each thread has a window of its own, so the collector is what the threads share.
    std::vector<ExportInterface> windows(kThreads);
    for (ExportInterface& w : windows) {
        w.ConnectEvents(rig.layer);
        // Placed before the threads start, since a window that is not visible reports nothing.
        ExporterRig::place(w, hx::Point(), true);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kReports; ++i) {
                // Thread t fills row t: x runs through 0 to 99 twenty times, so the four rows join
                // into one 100 by 4 rectangle. With fewer than 100 reports per thread the area
                // expected below would not be filled.
                windows[t].AddInvalidRect(hx::Rect(i % 100, t, i % 100 + 1, t + 1));
                windows[t].RequestRegionUpdate();
            }
        });
    for (std::thread& t : threads)
        t.join();
    const auto [n, region] = rig.take();
    // 4 * 2000 = 8000 requests, repeats included. The braces compile because both factors are
    // constants; a run-time int would be a narrowing error.
    EXPECT_EQ(n, uint32_t{kThreads * kReports});
    EXPECT_TRUE(region.equals(hx::Region(hx::Rect(0, 0, 100, kThreads)))) << region;
    EXPECT_EQ(rig.collector->GetAndResetRegionChange(), uint32_t{kThreads * kReports});
}

} // namespace
