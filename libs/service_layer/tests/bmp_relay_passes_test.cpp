// The bitmap content's relay passes: clients that join an empty or a painted window, catch-up
// runs of visible cells and the hidden cells that follow when they show, clients that lack
// different layers of a band, speed groups that run out of credit and resume, compressors 5
// and 6 for the catch-up of groups 0-3 and of group 4, updates that no group can take as
// received, streams that fail to start or to deflate, departures, and a relay without server
// or without client control. What the relay sends is run on a viewer's content and compared
// tile by tile with the relay's picture. The program replaces zlib's deflateInit2_ to make
// streams fail to start, so it runs on its own.
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowTypeStore.h"
#include "support/BmpContentEncoder.h"
#include "support/RemotableTestClasses.h"
#include "support/SyntheticFrames.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
// While set, every deflate stream this program starts fails to start, as when zlib finds no
// memory for it.
bool gDeflateStartsFail = false;
} // namespace

extern "C" int deflateInit2_(z_streamp stream, int level, int method, int windowBits, int memLevel, int strategy,
                             const char* version, int streamSize)
{
    using Start = int (*)(z_streamp, int, int, int, int, int, const char*, int);
    static const auto start = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "deflateInit2_"));
    if (gDeflateStartsFail)
        return Z_MEM_ERROR;
    return start(stream, level, method, windowBits, memLevel, strategy, version, streamSize);
}

namespace {

namespace rbp = service::bmp_processing;
using Registered = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using RelayContent = Registered::WindowBmpContent;
using ViewerContent = service::WindowTypeStore4Proxy::WindowBmpContent;

// Room for the clients' channel ids: an id comes free again only two seconds after its channel
// went, so a program of short tests hands out ids far above the three channels a rig holds.
constexpr int kClientRoom = 1024;

const hx::Region kRelayFrame(hx::Rect(0, 0, test_support::kFrameWidth, test_support::kFrameHeight));

hx::StatBitArray relaySet(std::initializer_list<int> clients)
{
    hx::StatBitArray set(hx::Point(kClientRoom, 1));
    for (int client : clients)
        set.Set(uint32_t(client), 0u);
    return set;
}

// One OnSetRegionEvent as a client received it.
struct RelaySend {
    int compressorId;
    unsigned state;
    hx::Rect box;
};

// The compressor id, state and palette-region box of the region update in a package's text.
RelaySend relaySendOf(const std::string& text)
{
    static const std::regex head(R"re(foo="OnSetRegionEvent"[^>]*>\s*<Val[^>]*val="(-?[0-9]+)"/>\s*<Val[^>]*val="([0-9]+)"/>)re"
                                 R"re(\s*<Val type="sl:Region" isComplex="true"/?>\s*(<Val[^>]*>([0-9,-]*)</Val>)?)re");
    std::smatch match;
    RelaySend send{-1, 0, hx::Rect()};
    if (!std::regex_search(text, match, head)) {
        ADD_FAILURE() << text.substr(0, 400);
        return send;
    }
    send.compressorId = std::stoi(match[1]);
    send.state = static_cast<unsigned>(std::stoul(match[2]));
    std::vector<int> v;
    std::stringstream numbers(match[4].str());
    for (std::string n; std::getline(numbers, n, ',');)
        v.push_back(std::stoi(n));
    hx::Region region;
    for (size_t k = 0; k + 3 < v.size(); k += 4)
        region.AddRect(hx::Rect(v[k], v[k + 1], v[k] + v[k + 2], v[k + 1] + v[k + 3])); // corner and size
    send.box = region.IsEmpty() ? hx::Rect() : region.GetRgnBox();
    return send;
}

// A relay content of the registered store at home on a server with three client channels,
// and per client a viewer content that runs what the client receives.
template <class Content = RelayContent> class RelayRig {
public:
    explicit RelayRig(int channels = 3) : mServer("relay", channels)
    {
        mRelay->setZozPathElements("content");
        EXPECT_TRUE(mServer->assignObject(mRelay.get()));
        mControl->AdjustCapacity(kClientRoom);
        mLayer.UpdateVisibleWindowRegion(hx::Point(), hx::Region(), hx::Region(), hx::Region(), 0,
                                         service::applicationsharing::ColorFilterZozAdapter(), true);
        mRelay->ConnectServerEvents(mLayer, mControl);
        for (int i = 0; i < channels; ++i) {
            mViewers.push_back(std::make_unique<Viewer>());
            mSeen.push_back(0);
        }
    }

    int client(int i) const { return mServer.channel(size_t(i)).id(); }

    // The whole chrome frame, received before anybody joins.
    void paint()
    {
        test_support::BmpContentEncoder encoder(7);
        for (const test_support::BandUpdate& update : encoder.encode(test_support::chromeFrame()))
            test_support::deliverUpdate(*mRelay, update);
    }
    // The same frame where the relay's record of the sender's stream has history that no
    // client followed: nothing is forwarded and every changed band becomes due to the groups.
    void paintUnforwarded()
    {
        hx::CompressState& upstream = *mRelay->compressor(7);
        upstream.initializeCompressionStates(1);
        hx::mem::MemoryAtomList history;
        history.push_back("history", 7);
        upstream.deflate(history);
        paint();
    }
    // The window shown over the frame below the given opaque rectangles.
    void show(const hx::Rectlist& above)
    {
        hx::Rectlist occluders = above;
        mRelay->UpdateServerRegion(hx::Point(0, 0), kRelayFrame, occluders, kRelayFrame, 0,
                                   service::applicationsharing::ColorFilterZozAdapter(), true);
    }
    // Client i joins speed group `group` with `budget` bytes of credit, ready to catch up.
    void join(std::initializer_list<int> indexes, int group = 0, int budget = 1 << 28)
    {
        hx::StatBitArray set(hx::Point(kClientRoom, 1));
        for (int i : indexes) {
            mControl->SetPendingClient(client(i), std::make_unique<service::ClientDescriptorEx>());
            set.Set(uint32_t(client(i)), 0u);
        }
        mControl->AddClients(set);
        for (int i : indexes)
            mControl->PlaceInSpeedGroup(client(i), group);
        credit(indexes, budget);
        tick(set);
    }
    // A full pass of the control, after which the clients have `budget` bytes of credit and
    // are ready to catch up.
    void credit(std::initializer_list<int> indexes, int budget = 1 << 28)
    {
        mControl->FullPass([](int) { return 0u; }, [] {});
        for (int i : indexes)
            mControl->client(client(i))->mBudget = budget;
    }
    // Client i spends all its credit and is no longer ready to catch up.
    void exhaust(int i) { mControl->AddAsyncSentData(client(i), mControl->client(client(i))->mBudget); }
    // Client i leaves its speed group `group` in a tick.
    void leave(int i, int group)
    {
        std::vector<hx::StatBitArray> switched(5, hx::StatBitArray(hx::Point(kClientRoom, 1)));
        switched[size_t(group)] = relaySet({client(i)});
        const hx::StatBitArray none(hx::Point(kClientRoom, 1));
        mRelay->BroadcastDelta(none, switched.data(), none);
    }
    void tick(const hx::StatBitArray& added = hx::StatBitArray(hx::Point(kClientRoom, 1)),
              const hx::StatBitArray& removed = hx::StatBitArray(hx::Point(kClientRoom, 1)))
    {
        const std::vector<hx::StatBitArray> switched(5, hx::StatBitArray(hx::Point(kClientRoom, 1)));
        mRelay->BroadcastDelta(added, switched.data(), removed);
    }
    // The region updates client i received since the last call, after running them and
    // everything else it received on its viewer.
    std::vector<RelaySend> received(int i)
    {
        std::vector<RelaySend> sends;
        const auto& packages = mServer.channel(size_t(i)).mPackages;
        Viewer& viewer = *mViewers[size_t(i)];
        for (size_t p = mSeen[size_t(i)]; p < packages.size(); ++p) {
            const std::string text = test_support::textOf(packages[p]);
            for (const auto& command :
                 test_support::dispatch(viewer.server.server(), packages[p], viewer.server.channel().id())) {
                EXPECT_EQ(command.result.first, hx::NoError) << command.method;
                if (command.method == "OnSetRegionEvent")
                    sends.push_back(relaySendOf(text));
            }
        }
        mSeen[size_t(i)] = packages.size();
        return sends;
    }
    const rbp::LayeredBitmapEx& viewerPicture(int i) const { return mViewers[size_t(i)]->content->mDisplayBitmap; }
    int paletteUpdates(int i) const { return mServer.channel(size_t(i)).calls("OnUpdatePaletteEvent"); }

    // Whether the viewer of client i shows what the relay shows in the cells `cells`.
    ::testing::AssertionResult showsRelay(int i, const hx::Region& cells)
    {
        hx::Region tiles = cells;
        tiles.AssignScale(hx::Point(3, 3), hx::Point(1, 1), false, hx::Point(1, 1));
        tiles.AssignIntersect(hx::Region(hx::Rect(0, 0, mRelay->mDisplayBitmap.size().x, mRelay->mDisplayBitmap.size().y)));
        if (test_support::quv8Text(viewerPicture(i), tiles) == test_support::quv8Text(mRelay->mDisplayBitmap, tiles))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the viewer differs from the relay";
    }

    test_support::RecordingServer mServer;
    SmartPtr<Content> mRelay{new Content};
    SmartPtr<service::SharedClientControl> mControl{new service::SharedClientControl};
    service::ExportInterface::ChangeCollector mCollector;
    SmartPtr<service::ExportInterface::IsValid> mValid{new service::ExportInterface::IsValid};
    service::ExportInterface mLayer{&mCollector, mValid};

private:
    struct Viewer {
        Viewer()
        {
            content->setZozPathElements("content");
            EXPECT_TRUE(server->assignObject(content.get()));
            content->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                          server.channel().id(), false, hx::NoError);
        }
        test_support::RecordingServer server{"viewer"};
        SmartPtr<ViewerContent> content{new ViewerContent};
    };
    std::vector<std::unique_ptr<Viewer>> mViewers;
    std::vector<size_t> mSeen;
};

} // namespace

TEST(BmpRelayPasses, AClientJoiningAnEmptyWindowIsSynchronousEverywhereAndGetsOnlyThePalette)
{
    RelayRig<> rig;
    rig.mRelay->AdjustManagmentStructs(hx::Point(4, 3), kClientRoom);
    rig.join({0});
    EXPECT_EQ(rig.paletteUpdates(0), 1);
    EXPECT_TRUE(rig.received(0).empty());
    for (int band = 0; band < rig.mRelay->mManagedSize.y; ++band) {
        EXPECT_TRUE(rig.mRelay->mSyncClients.IsSet(rig.client(0), band)) << band;
        EXPECT_FALSE(rig.mRelay->mAsyncClients.IsSet(rig.client(0), band)) << band;
    }
}

// A window the sharing side placed at the far edge of the coordinate range is served without
// its cell arithmetic wrapping around.
TEST(BmpRelayPasses, AWindowAtTheCoordinateRangesEdgeIsPlacedWithoutWrappingAround)
{
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    RelayRig<> rig;
    hx::Rectlist occluders;
    rig.mRelay->UpdateServerRegion(hx::Point(-most, 0), hx::Region(hx::Rect(-5, 0, 96, 96)), occluders,
                                   kRelayFrame, 0, service::applicationsharing::ColorFilterZozAdapter(), true);
    EXPECT_EQ(occluders, hx::Rectlist{hx::Rect(std::numeric_limits<int32_t>::min(), 0, -most + 96, 96)});
}

// A window's shape need not begin at its corner: the cells count from the shape's box, across
// and down alike, and a window above hides the cells it covers there.
TEST(BmpRelayPasses, TheCellsOfAShapeThatBeginsOffTheWindowsCornerCountFromItsBox)
{
    RelayRig<> rig;
    const hx::Region shape(hx::Rect(48, 144, 528, 480));
    hx::Rectlist occluders{hx::Rect(48, 144, 144, 240)};
    rig.mRelay->UpdateServerRegion(hx::Point(0, 0), shape, occluders, shape, 0,
                                   service::applicationsharing::ColorFilterZozAdapter(), true);
    EXPECT_TRUE(rig.mRelay->mExport.clipRegion().equals(hx::Region(hx::Rect(0, 0, 10, 7))))
        << rig.mRelay->mExport.clipRegion();
    EXPECT_TRUE(rig.mRelay->mOccludedCells.equals(hx::Region(hx::Rect(0, 0, 2, 2)))) << rig.mRelay->mOccludedCells;
}

TEST(BmpRelayPasses, AJoinerCatchesUpOnTheVisibleCellsOneRunPerBandAndOnHiddenOnesWhenTheyShow)
{
    RelayRig<> rig;
    rig.paint();
    // An opaque window above hides the cells 0-9 of bands 0-9 whole and cell 10 in part.
    rig.show({hx::Rect(0, 0, 500, 480)});
    const hx::Region hidden(hx::Rect(0, 0, 10, 10));
    rig.join({0});
    EXPECT_EQ(rig.paletteUpdates(0), 1);

    const std::vector<RelaySend> first = rig.received(0);
    const int bands = (rig.mRelay->mDisplayBitmap.size().y + 2) / 3;
    ASSERT_EQ(int(first.size()), bands) << "the cells of a band with one pending client set travel together";
    for (size_t k = 0; k < first.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(first[k].compressorId, 5);
        EXPECT_EQ(first[k].box.top, 3 * int(k));
        EXPECT_EQ(first[k].box.left, k < 10 ? 30 : 0) << "hidden cells are not sent";
    }
    EXPECT_EQ(first[0].state, 0u) << "a new stream";
    hx::Region visible(hx::Rect(0, 0, 40, bands));
    visible.AssignSubtract(hidden);
    EXPECT_TRUE(rig.showsRelay(0, visible));
    EXPECT_FALSE(rig.showsRelay(0, hidden));
    EXPECT_EQ(rig.mControl->dataTranscodedOut(), rig.mControl->client(rig.client(0))->mSentBytes);

    rig.tick();
    EXPECT_TRUE(rig.received(0).empty()) << "nothing is due while the cells stay hidden";
    rig.show({});
    rig.tick();
    const std::vector<RelaySend> later = rig.received(0);
    ASSERT_EQ(later.size(), 10u) << "one run per band that had hidden cells";
    for (const RelaySend& send : later)
        EXPECT_EQ(send.box.right, 30);
    EXPECT_TRUE(rig.showsRelay(0, hx::Region(hx::Rect(0, 0, 40, bands))));
}

TEST(BmpRelayPasses, AGroupOutOfCreditResumesAtTheNextBandAndWrapsAround)
{
    RelayRig<> rig;
    rig.mRelay->AdjustManagmentStructs(hx::Point(40, 22), kClientRoom);
    rig.show({});
    rig.join({0});
    rig.paintUnforwarded();
    EXPECT_TRUE(rig.received(0).empty());
    const int bands = (rig.mRelay->mDisplayBitmap.size().y + 2) / 3;
    rig.mRelay->mSyncCursor[0] = bands - 2;

    std::vector<int> order;
    unsigned expectedState = 0;
    for (int tick = 0; tick < 2 * bands && order.size() < size_t(bands); ++tick) {
        rig.mControl->speedGroup(0).mBudget = 1; // one band per tick
        rig.tick();
        for (const RelaySend& send : rig.received(0)) {
            EXPECT_EQ(send.compressorId, 1) << "group 0's own stream";
            EXPECT_EQ(send.state, expectedState);
            expectedState = unsigned(rig.mRelay->compressor(1)->position());
            order.push_back(send.box.top / 3);
        }
    }
    std::vector<int> expected{bands - 2, bands - 1};
    for (int band = 0; band < bands - 2; ++band)
        expected.push_back(band);
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(rig.showsRelay(0, hx::Region(hx::Rect(0, 0, 40, bands))));
    rig.mControl->speedGroup(0).mBudget = 1;
    rig.tick();
    EXPECT_TRUE(rig.received(0).empty()) << "every band was sent once";
}

TEST(BmpRelayPasses, AGroupFourJoinerGetsItsOwnStreamWhenTheSharedOneHasHistoryWithoutIt)
{
    RelayRig<> rig;
    rig.paint();
    rig.show({});
    rig.join({0});
    const std::vector<RelaySend> fast = rig.received(0);
    ASSERT_FALSE(fast.empty());
    for (const RelaySend& send : fast)
        EXPECT_EQ(send.compressorId, 5);
    // The shared stream now has history that a later client never saw.
    rig.join({1}, 4);
    const std::vector<RelaySend> slow = rig.received(1);
    ASSERT_EQ(slow.size(), fast.size()) << "the same runs, from where the catch-up cursor stands";
    std::vector<int> fastTops, slowTops;
    for (size_t k = 0; k < slow.size(); ++k) {
        EXPECT_EQ(slow[k].compressorId, 6);
        fastTops.push_back(fast[k].box.top);
        slowTops.push_back(slow[k].box.top);
    }
    std::sort(slowTops.begin(), slowTops.end());
    EXPECT_EQ(slowTops, fastTops);
    EXPECT_EQ(slow[0].state, 0u) << "group 4's stream starts anew";
    EXPECT_TRUE(rig.received(0).empty()) << "the first client owes nothing";
    const hx::Region all(hx::Rect(0, 0, 40, (rig.mRelay->mDisplayBitmap.size().y + 2) / 3));
    EXPECT_TRUE(rig.showsRelay(0, all));
    EXPECT_TRUE(rig.showsRelay(1, all));
}

namespace {

// One layer of the encoder's shown tiles `tiles` as a peer's update that starts stream 3 anew.
test_support::RegionEventArgs layerUpdate(const test_support::BmpContentEncoder& encoder, rbp::LAYER layer,
                                          const hx::Rect& tiles)
{
    test_support::RegionEventArgs args;
    args.compressorId = 3;
    const bool palette = layer == rbp::LAYER_PALETTE;
    (palette ? args.paletteRegion : args.dctRegion) = hx::Region(tiles);
    encoder.shown().serialize_quv8_format(palette ? args.paletteRuns : args.dctRuns, args.tileData, layer,
                                          hx::Region(tiles), nullptr, false, nullptr, nullptr);
    args.dataLength = args.tileData.length();
    hx::BitArray followers(hx::Point(32, 1));
    followers.Set(0, 0);
    service::CompressorCache().deflateBlock(3, followers, args.tileData, args.compressorState);
    return args;
}

} // namespace

// Clients of two speed groups that each left their group while it lacked another layer catch
// up in one band: A lacks the palette tiles of cell 0, B those too and the DCT tiles of cell 0
// or of cell 1. Each gets what it lacked, also when the first send fails and its cells go back
// to the clients that lacked them.
TEST(BmpRelayPasses, ClientsLackingDifferentLayersOfABandEachCatchUpOnWhatTheyLack)
{
    struct Case {
        int dctCell;
        bool firstSendFails;
    };
    test_support::BmpContentEncoder photo(3);
    photo.encode(test_support::photoFrame());
    test_support::BmpContentEncoder text(3);
    text.encode(test_support::textFrame());
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << "DCT tiles of cell " << c.dctCell << (c.firstSendFails ? ", failing" : ""));
        RelayRig<> rig;
        rig.paint();
        rig.show({});
        rig.join({0}, 0);
        rig.join({1}, 1);
        const int a = rig.client(0);
        const int b = rig.client(1);
        // The DCT tiles change while B's group has no credit: A takes them, B's group owes them.
        rig.mControl->speedGroup(1).mBudget = 0;
        test_support::deliverUpdate(*rig.mRelay, layerUpdate(photo, rbp::LAYER_DCT,
                                                             hx::Rect(3 * c.dctCell, 0, 3 * c.dctCell + 3, 3)));
        rig.tick();
        rig.exhaust(1);
        rig.leave(1, 1);
        // The palette tiles change while A's group has no credit: A's group owes them, and B,
        // catching up, lacks them too.
        rig.mControl->speedGroup(0).mBudget = 0;
        test_support::deliverUpdate(*rig.mRelay, layerUpdate(text, rbp::LAYER_PALETTE, hx::Rect(0, 0, 3, 3)));
        rig.exhaust(0);
        rig.leave(0, 0);

        auto& cells = rig.mRelay->mColumnStates.front().cellClients;
        const auto lackedBy = [](const hx::StatBitArray& cell, std::initializer_list<int> clients) {
            return cell.count() == int(clients.size()) &&
                   std::all_of(clients.begin(), clients.end(), [&](int client) { return cell.IsSet(client, 0); });
        };
        ASSERT_TRUE(lackedBy(cells[0][0], {a, b}));
        ASSERT_TRUE(lackedBy(cells[1][size_t(c.dctCell)], {b}));
        const hx::Region lacking(hx::Rect(0, 0, c.dctCell + 1, 1));
        rig.received(0);
        rig.received(1);
        ASSERT_FALSE(rig.showsRelay(0, lacking));
        ASSERT_FALSE(rig.showsRelay(1, lacking));

        rig.credit({0, 1});
        if (c.firstSendFails) {
            rig.mRelay->compressor(5)->initializeDecompressionStates(hx::CompressState::kWindowBits);
            rig.tick();
            EXPECT_TRUE(cells[0][0].IsSet(a, 0)) << "the failed run went back to A";
            EXPECT_TRUE(cells[0][0].IsSet(b, 0)) << "and to B";
        }
        rig.tick();
        rig.received(0);
        rig.received(1);
        EXPECT_TRUE(rig.showsRelay(0, lacking));
        EXPECT_TRUE(rig.showsRelay(1, lacking));
        for (const auto& slot : cells)
            for (int x = 0; x <= c.dctCell; ++x) {
                EXPECT_FALSE(slot[size_t(x)].IsSet(a, 0)) << x;
                EXPECT_FALSE(slot[size_t(x)].IsSet(b, 0)) << x;
            }
    }
}

TEST(BmpRelayPasses, AnUpdateOverBandsOfDifferentSynchronousSetsIsReEncodedBandByBand)
{
    RelayRig<> rig;
    rig.mRelay->AdjustManagmentStructs(hx::Point(4, 2), kClientRoom);
    rig.show({});
    rig.join({0});
    // Client 0 catches up in band 1 and takes its group's broadcasts in band 0.
    rig.mRelay->mSyncClients.Reset(rig.client(0), 1);
    rig.mRelay->mAsyncClients.Set(uint32_t(rig.client(0)), 1u);
    test_support::BmpContentEncoder encoder(3);
    encoder.encode(test_support::chromeFrame());
    test_support::deliverUpdate(*rig.mRelay, encoder.restartingUpdate(3, hx::Rect(0, 0, 12, 6)));
    EXPECT_TRUE(rig.received(0).empty()) << "not forwarded as received";

    rig.tick();
    const std::vector<RelaySend> sends = rig.received(0);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].compressorId, 1) << "re-encoded for group 0";
    EXPECT_EQ(sends[0].state, 0u);
    EXPECT_EQ(sends[0].box, hx::Rect(0, 0, 12, 3)) << "the synchronous band, whole";
    EXPECT_EQ(sends[1].compressorId, 5) << "caught up";
    EXPECT_EQ(sends[1].box.top, 3);
    EXPECT_TRUE(rig.showsRelay(0, hx::Region(hx::Rect(0, 0, 4, 2))));
}

namespace {

// A group's synchronous bands whose tick `failingTick` runs while group 0's stream cannot be
// written: nothing is sent, the bands stay due, the group keeps its credit and nothing counts
// as sent; the next tick starts a new stream and the viewer gets everything.
void expectBandsStayDueAfter(const std::function<void(RelayRig<>&)>& failingTick)
{
    const auto due = [](const RelayContent& relay) {
        return relay.mDirtyCells[0][0].count() + relay.mDirtyCells[1][0].count();
    };
    RelayRig<> rig;
    rig.mRelay->AdjustManagmentStructs(hx::Point(40, 22), kClientRoom);
    rig.show({});
    rig.join({0});
    rig.paintUnforwarded();
    rig.mControl->speedGroup(0).mBudget = 1 << 24;
    const int dueBefore = due(*rig.mRelay);
    ASSERT_GT(dueBefore, 0);
    failingTick(rig);
    EXPECT_TRUE(rig.received(0).empty());
    EXPECT_EQ(rig.mControl->speedGroup(0).mBudget, 1 << 24);
    EXPECT_EQ(rig.mControl->dataTranscodedOut(), 0);
    EXPECT_EQ(due(*rig.mRelay), dueBefore);
    rig.tick();
    const std::vector<RelaySend> sends = rig.received(0);
    ASSERT_FALSE(sends.empty());
    EXPECT_EQ(sends[0].state, 0u) << "a new stream";
    EXPECT_EQ(due(*rig.mRelay), 0);
    EXPECT_TRUE(rig.showsRelay(0, hx::Region(hx::Rect(0, 0, 40, (rig.mRelay->mDisplayBitmap.size().y + 2) / 3))));
}

// Every deflate stream started within its scope fails to start.
struct DeflateStartsFail {
    DeflateStartsFail() { gDeflateStartsFail = true; }
    ~DeflateStartsFail() { gDeflateStartsFail = false; }
};

} // namespace

// A stream that cannot be written (here: its compressor left in the receiving direction, so
// that deflating fails) sends nothing: a synchronous band stays due and its group keeps its
// credit, a catch-up run stays pending, and nothing counts as sent for them. A new stream
// starts with the next send, and the viewer gets everything.
TEST(BmpRelayPasses, AFailedDeflateSendsNothingAndLeavesDueBitsAndCreditForTheNextTick)
{
    {
        SCOPED_TRACE("synchronous band");
        expectBandsStayDueAfter([](RelayRig<>& rig) {
            rig.mRelay->compressor(1)->initializeDecompressionStates(hx::CompressState::kWindowBits);
            rig.tick();
        });
    }
    {
        SCOPED_TRACE("catch-up run");
        RelayRig<> rig;
        rig.paint();
        rig.show({});
        rig.mRelay->compressor(5)->initializeDecompressionStates(hx::CompressState::kWindowBits);
        rig.join({0});
        // The first band's run fails and stays pending; the runs after it start a new stream.
        const std::vector<RelaySend> first = rig.received(0);
        const int bands = (rig.mRelay->mDisplayBitmap.size().y + 2) / 3;
        ASSERT_EQ(int(first.size()), bands - 1);
        EXPECT_EQ(first[0].box.top, 3);
        EXPECT_EQ(first[0].state, 0u) << "a new stream";
        EXPECT_EQ(rig.mControl->dataTranscodedOut(), rig.mControl->client(rig.client(0))->mSentBytes)
            << "the failed run counts for nobody";
        rig.tick();
        const std::vector<RelaySend> later = rig.received(0);
        ASSERT_EQ(later.size(), 1u);
        EXPECT_EQ(later[0].box.top, 0);
        EXPECT_TRUE(rig.showsRelay(0, hx::Region(hx::Rect(0, 0, 40, bands))));
    }
}

// A stream that cannot even start is the same: nothing leaves, nobody is charged, and the
// next tick after zlib recovers sends everything.
TEST(BmpRelayPasses, AStreamThatCannotStartSendsNothingAndLeavesDueBitsAndCreditForTheNextTick)
{
    {
        SCOPED_TRACE("synchronous band");
        expectBandsStayDueAfter([](RelayRig<>& rig) {
            DeflateStartsFail failing;
            rig.tick();
        });
    }
    {
        SCOPED_TRACE("catch-up runs");
        RelayRig<> rig;
        rig.paint();
        rig.show({});
        {
            DeflateStartsFail failing;
            rig.join({0});
        }
        EXPECT_TRUE(rig.received(0).empty());
        EXPECT_EQ(rig.mControl->dataTranscodedOut(), 0);
        EXPECT_EQ(rig.mControl->client(rig.client(0))->mSentBytes, 0);
        EXPECT_EQ(rig.mControl->client(rig.client(0))->mBudget, 1 << 28);
        rig.tick();
        const int bands = (rig.mRelay->mDisplayBitmap.size().y + 2) / 3;
        const std::vector<RelaySend> later = rig.received(0);
        ASSERT_EQ(int(later.size()), bands) << "every band's run stayed pending";
        EXPECT_EQ(later[0].state, 0u);
        EXPECT_EQ(rig.mControl->dataTranscodedOut(), rig.mControl->client(rig.client(0))->mSentBytes);
        EXPECT_TRUE(rig.showsRelay(0, hx::Region(hx::Rect(0, 0, 40, bands))));
    }
}

// The peer may be a relay itself, sending under the ids this relay deflates on: once the relay
// caught a client up under id 5, an update that arrives under id 5 reaches that client
// re-encoded on the group's own stream, not passed on into the middle of the relay's stream.
TEST(BmpRelayPasses, APeerUpdateUnderAnIdTheRelayDeflatesOnIsReEncoded)
{
    RelayRig<> rig;
    rig.paint();
    rig.show({});
    rig.join({0});
    ASSERT_FALSE(rig.received(0).empty()) << "caught up under id 5";
    test_support::BmpContentEncoder peer(5);
    test_support::deliverUpdate(*rig.mRelay, peer.encodeBand(test_support::textFrame(), 0));
    rig.tick();
    const std::vector<RelaySend> sends = rig.received(0);
    ASSERT_FALSE(sends.empty());
    for (const RelaySend& send : sends)
        EXPECT_EQ(send.compressorId, 1) << "group 0's own stream";
    EXPECT_TRUE(rig.showsRelay(0, hx::Region(hx::Rect(0, 0, 40, 1))));
}

TEST(BmpRelayPasses, ADepartedClientLeavesEveryBandAndCell)
{
    RelayRig<> rig;
    rig.paint();
    rig.show({hx::Rect(0, 0, 1920, 1080)}); // everything hidden: the cells stay pending
    rig.join({0});
    rig.received(0);
    const int client = rig.client(0);
    const auto pending = [&] {
        int cells = 0;
        for (const auto& state : rig.mRelay->mColumnStates)
            for (const auto& slot : state.cellClients)
                for (const auto& cell : slot)
                    cells += cell.IsSet(client, 0) ? 1 : 0;
        return cells;
    };
    ASSERT_GT(pending(), 0);
    rig.mControl->removeClients(relaySet({client}));
    rig.tick(hx::StatBitArray(hx::Point(kClientRoom, 1)), relaySet({client}));
    EXPECT_EQ(pending(), 0);
    for (int band = 0; band < rig.mRelay->mManagedSize.y; ++band) {
        EXPECT_FALSE(rig.mRelay->mSyncClients.IsSet(client, band));
        EXPECT_FALSE(rig.mRelay->mAsyncClients.IsSet(client, band));
    }
}

TEST(BmpRelayPasses, WithoutServerNothingIsTakenAsSentAndWithoutControlRegionPassesChangeNothing)
{
    RelayRig<> rig;
    rig.mRelay->AdjustManagmentStructs(hx::Point(40, 22), kClientRoom);
    rig.show({});
    rig.join({0});
    rig.paintUnforwarded();
    rig.mServer->removeObject(rig.mRelay.get());
    const int dirty = rig.mRelay->mDirtyCells[0][0].count() + rig.mRelay->mDirtyCells[1][0].count();
    ASSERT_GT(dirty, 0);
    const int32_t budget = rig.mControl->speedGroup(0).mBudget;
    rig.tick();
    EXPECT_EQ(rig.mRelay->mDirtyCells[0][0].count() + rig.mRelay->mDirtyCells[1][0].count(), dirty);
    EXPECT_EQ(rig.mControl->speedGroup(0).mBudget, budget);
    EXPECT_EQ(rig.mControl->dataTranscodedOut(), 0);

    SmartPtr<RelayContent> unconnected = new RelayContent;
    hx::Rectlist occluders;
    unconnected->UpdateServerRegion(hx::Point(0, 0), kRelayFrame, occluders, kRelayFrame, 0,
                                    service::applicationsharing::ColorFilterZozAdapter(), true);
    unconnected->SwitchSyncToAsync(0, 3, 0, relaySet({1}));
    EXPECT_EQ(unconnected->mManagedSize, hx::Point(0, 0));
    EXPECT_EQ(occluders.size(), 1u) << "it still hides what lies below";
}

TEST(BmpRelayPasses, EveryStoreRelaysTheSameBytes)
{
    const auto relayed = [](auto rig) {
        rig->paint();
        rig->show({hx::Rect(0, 0, 500, 480)});
        rig->join({0});
        std::string text;
        for (const auto& package : rig->mServer.channel().mPackages)
            text += test_support::textOf(package);
        return text;
    };
    const std::string registered = relayed(std::make_unique<RelayRig<RelayContent>>());
    EXPECT_FALSE(registered.empty());
    EXPECT_EQ(relayed(std::make_unique<RelayRig<service::WindowTypeStore4Proxy::WindowBmpContent>>()), registered);
    EXPECT_EQ(relayed(std::make_unique<RelayRig<service::WindowTypeStore4Proxy_w_Paint_Proxy::WindowBmpContent>>()),
              registered);
    EXPECT_EQ(
        relayed(std::make_unique<RelayRig<service::WindowTypeStore4Proxy_w_Recording_Proxy::WindowBmpContent>>()),
        registered);
}
