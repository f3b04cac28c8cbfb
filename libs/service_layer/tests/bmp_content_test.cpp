// The bitmap window content: its records and events, the reception of tile updates from a
// peer's encoder, the relay's bookkeeping, and the painting of the received picture.
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowTypeStore.h"
#include "applicationsharing/WindowTypeStoreRegistry.h"
#include "bitmap_compression/MicroTile.h"
#include "graphic/Bitmap.h"
#include "presentation/XmlMessage.h"
#include "support/BmpContentEncoder.h"
#include "support/FramePsnr.h"
#include "support/RemotableTestClasses.h"
#include "support/SyntheticFrames.h"
#include "time/Clock.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

namespace sbp = service::bmp_processing;
using Registered = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using Content = Registered::WindowBmpContent;
using PlainContent = service::WindowTypeStore4Proxy::WindowBmpContent;
using test_support::BandUpdate;
using test_support::BmpContentEncoder;
using test_support::kFrameHeight;
using test_support::kFrameWidth;
using test_support::RegionEventArgs;

// An update of empty regions on a stream at `state`, with `data` as its tile data.
RegionEventArgs bmpBareUpdate(int id, unsigned state, const hx::Region& region = hx::Region())
{
    // The DCT region, the runs and the tile data keep their defaults. A state of 0 starts a stream
    // on that compressor, and another value claims to continue one.
    RegionEventArgs args;
    args.compressorId = id;
    args.compressorState = state;
    args.paletteRegion = region;
    return args;
}

// A content shown at (0, 0) over the whole frame.
void bmpShowWholeFrame(Content& content)
{
    // Whatever the call adds to the occluders is dropped with this local, because the tests using
    // this helper look at the painted picture and not at the covering of other windows.
    hx::Region occluders;
    const hx::Region frame(hx::Rect(0, 0, kFrameWidth, kFrameHeight));
    // The fill colour comes from the encoder, because the painted result is later compared with
    // the picture the encoder itself shows.
    content.UpdatePaintingRegion(hx::Point(0, 0), frame, occluders, frame, BmpContentEncoder::kFillColor,
                                 service::applicationsharing::ColorFilterZozAdapter(), true);
}

SmartPtr<hx::Bitmap> bmpPaint(Content& content)
{
    // The target starts as zeros and is new for every call, so nothing of an earlier frame can
    // stand in for a tile that was not painted.
    SmartPtr<hx::Bitmap> target(new hx::Bitmap(kFrameWidth, kFrameHeight, false, 0));
    // Clipping belongs to a pushed drawing state. Without one the clip is empty and Paint would
    // leave the target untouched, yet still return NoError.
    target->PushState();
    target->SetClipping(hx::Region(hx::Rect(0, 0, kFrameWidth, kFrameHeight)));
    EXPECT_EQ(content.Paint(*target, false), hx::NoError);
    return target;
}

class BmpContentTest : public ::testing::Test {
protected:
    // Every test gets its own content, with empty bitmaps and no stream started on any compressor.
    // Derived fixtures call this first and then connect the object.
    void SetUp() override { content = new Content; }
    SmartPtr<Content> content;
};

} // namespace

// Object model -------------------------------------------------------------------------------

TEST(BmpContentRecords, EveryLayerTravelsAsWindowBmpContentWithTheFiveEventsAtPriorityFive)
{
    using Rmi = service::WindowBmpContentRMI<Registered>;
    using Relay = service::WindowBmpContentProxy<Registered>;
    // The numbers are bit sets, and a layer adds one bit to what it wraps. The relay is 6 + 16 =
    // 22, painting makes it 22 + 32 = 54, and recording adds 8: 54 + 8 = 62 with painting, 22 + 8
    // = 30 without.
    const struct {
        const sl::TypeInfo* record;
        uint64_t behaviour;
    } layers[] = {{Rmi::getStaticTypeInfo(), 6},
                  {Relay::getStaticTypeInfo(), 22},
                  {service::WindowBmpContentPainting<Relay>::getStaticTypeInfo(), 54},
                  {Content::getStaticTypeInfo(), 62},
                  {service::WindowTypeStore4Proxy_w_Recording_Proxy::WindowBmpContent::getStaticTypeInfo(), 30}};
    for (const auto& layer : layers) {
        EXPECT_STREQ(layer.record->GetXmlName_c_str(), "WindowBmpContent") << layer.record->GetTypeName();
        EXPECT_EQ(layer.record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), layer.behaviour);
    }
    // The manager's type table must hold the very same record at index 2, so pointers are compared
    // here, not names. The XML name could not tell the layers apart, as they share it.
    EXPECT_EQ(service::WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo()[2], Content::getStaticTypeInfo());
    for (const char* name :
         {"OnSetRegionEvent", "onSetRectsEvent", "OnUpdatePaletteEvent", "OnLockOutputEvent", "onProfileEvent"}) {
        const sl::MethodInfo* method = Content::getStaticTypeInfo()->GetMethod(name);
        ASSERT_TRUE(method) << name;
        EXPECT_TRUE(method->GetRole() & sl::AddressLabel::EVENT) << name;
        // All five events must share one level. If one of them moved to another, it would fail
        // here under its own name.
        EXPECT_EQ(method->GetTransportProperties()->level(), 5) << name;
    }
    const struct {
        const char* name;
        int value;
    } constants[] = {{"QUV8_FORMAT", 1},          {"WEB_FORMAT", 0},         {"TRANSPARENT_STAMP", 0xFF55FF},
                     {"EMPTY_STAMP", 0xFF56FF},   {"STAMP_REPLACEMENT", 0xFF57FF}, {"TILE_WIDTH", 16},
                     {"TILE_HEIGHT", 16}};
    for (const auto& c : constants) {
        const sl::PropertyInfo* property = Rmi::getStaticTypeInfo()->GetProperty(c.name);
        ASSERT_TRUE(property) << c.name;
        // For these constants the property's offset holds the address of the value itself, not a
        // distance from the start of an object, so it is read without an instance.
        EXPECT_EQ(*reinterpret_cast<const int*>(property->GetOffset()), c.value) << c.name;
    }
    // Constants are the record's, not the object's: a written content carries none of them.
    sl::XmlMessage written;
    SmartPtr<Content>(new Content)->rawSerialize(written);
    std::string text;
    written.GetBinaryPackage()->textPart().peek(text);
    // Guards the loop below: with an empty or unrelated text, the search for the constants' names
    // would find nothing and pass without proving anything.
    ASSERT_NE(text.find("WindowBmpContent"), std::string::npos) << text;
    for (const auto& c : constants)
        EXPECT_EQ(text.find(c.name), std::string::npos) << c.name;
}

// Equality compares the size and the tiles of the display bitmap but skips the true-colour layer,
// while the cache size does count a tile of that layer. The steps change one property at a time to
// keep these effects apart.
TEST_F(BmpContentTest, DisplaySizeDecidesEqualityAndTheTrueColourLayerDoesNot)
{
    SmartPtr<Content> other = new Content;
    EXPECT_TRUE(content->equals(*other));
    EXPECT_EQ(content->GetCacheSize(), 0u);
    const SmartPtr<service::WindowContentRMI> base = new service::WindowContentRMI;
    EXPECT_FALSE(content->equals(*base)) << "another kind of content";

    // One side is resized alone first, so the inequality comes from the size: neither content
    // holds a tile yet.
    content->mDisplayBitmap.Resize(hx::Point(3, 3));
    EXPECT_FALSE(content->equals(*other));
    other->mDisplayBitmap.Resize(hx::Point(3, 3));
    // Only the other content gets this tile. The two still compare equal, although the cache size
    // of the changed one rises from 0 to 1.
    other->mDisplayBitmap.SetTile(hx::Point(1, 1), sbp::LAYER_TRUECOLOR, sbp::MicroTile::Create(sbp::TRUE_COLOR));
    EXPECT_TRUE(content->equals(*other));
    EXPECT_EQ(other->GetCacheSize(), 1u);
    // The same position in the DCT layer does decide equality, so the result above is due to the
    // layer and not to the position being ignored.
    other->mDisplayBitmap.SetTile(hx::Point(1, 1), sbp::LAYER_DCT, sbp::MicroTile::Create(sbp::DCT));
    EXPECT_FALSE(content->equals(*other));
}

TEST_F(BmpContentTest, OutsideACallTheLogKeepsItsClockAndRecorderImagesAndSendsWithoutServerDoNothing)
{
    service::TimingLog log;
    log.add("sender", "grabbed");
    // No remote call is being received here, so there is no sender whose clock could be converted
    // from, and the start time must come back unchanged to the millisecond.
    const service::TimingLog moved = Content::translateFromSenderClockToSystemClock(log);
    ASSERT_EQ(moved.entries().size(), 1u);
    EXPECT_EQ(moved.startTime().ToISO8601_w_MS(true), log.startTime().ToISO8601_w_MS(true));

    hx::Region rect(hx::Rect(0, 0, 2, 2));
    hx::mem::MemoryAtomList a, b, c, d;
    bool flag = false;
    // The image rectangles must not touch the tile bitmap. Had the 2 by 2 region been taken as
    // tiles, the display bitmap would no longer be 0 by 0.
    content->onSetRectsEvent(rect, a, b, flag, c, d, 0, "img id: 0x1");
    EXPECT_EQ(content->mDisplayBitmap.size(), hx::Point(0, 0));

    // A relay with current clients but no server: the forwards go nowhere and nothing fails.
    SmartPtr<service::SharedClientControl> control = new service::SharedClientControl;
    control->AdjustCapacity(32);
    hx::StatBitArray clients(hx::Point(32, 1));
    clients.Set(0u, 0u);
    // With client 0 current, the forwarding path has somebody to serve. An empty client set could
    // end it early, before the interface without a server is reached.
    control->AddClients(clients);
    service::ExportInterface detached;
    content->ConnectServerEvents(detached, control);
    bool locked = true;
    content->OnLockOutputEvent(locked);
    content->onProfileEvent("window", {0.5f, 0.25f}, log);
    // The local effect of the event has to survive a forward that leads nowhere.
    EXPECT_TRUE(content->mOutputLocked);
}

// Reception --------------------------------------------------------------------------------------

TEST_F(BmpContentTest, EncodedScreensArriveAsTheSenderShowsThem)
{
    // Lowest PSNR against the drawn frame (99: identical): DCT tiles lose what JPEG quality 40
    // loses, everything else arrives exactly.
    const struct {
        // The frames run in this order through one encoder and one content, so each is sent as a
        // change to the one before. Reordering the table alters what is encoded and may shift the
        // PSNR limits.
        const test_support::SyntheticFrame* frame;
        double psnr;
    } cases[] = {{&test_support::textFrame(), 99},  {&test_support::textLineChangeFrame(), 99},
                 {&test_support::chromeFrame(), 50}, {&test_support::photoFrame(), 36.5},
                 {&test_support::mixedFrame(), 43}};
    BmpContentEncoder encoder;
    SmartPtr<PlainContent> plain = new PlainContent;
    bmpShowWholeFrame(*content);
    hx::Bitmap expected(kFrameWidth, kFrameHeight, false, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame->name);
        // Each update continues the compressed stream where the one before ended, so both contents
        // must get every update in the order of encoding. A skipped one would make the following
        // ones undecodable.
        for (const BandUpdate& update : encoder.encode(*c.frame)) {
            test_support::deliverUpdate(*content, update);
            test_support::deliverUpdate(*plain, update);
        }
        encoder.paintShown(expected);
        const SmartPtr<hx::Bitmap> got = bmpPaint(*content);
        // Pixels outside DCT tiles have to match exactly. The lossy DCT tiles are left out here
        // and judged by the PSNR limit on the next line.
        EXPECT_EQ(test_support::mismatchesOutsideDct(encoder.shown(), expected, *got), 0);
        EXPECT_GE(test_support::framePsnr(*c.frame, *got), c.psnr);
        // The content without the painting and recording layers took the same updates and serves
        // as reference: those layers must not change which tiles are received.
        EXPECT_TRUE(content->mDisplayBitmap.equals(plain->mDisplayBitmap, sbp::LAYER_PALETTE, sbp::LAYER_TRUECOLOR));
        EXPECT_TRUE(content->mDisplayBitmap.equals(plain->mDisplayBitmap, sbp::LAYER_DCT, sbp::LAYER_REFERENCE));
    }
    // A refusal would leave older tiles in place, which a PSNR limit alone might not show, so the
    // counter is checked as well.
    EXPECT_EQ(content->refusedUpdates(), 0u);
}

TEST_F(BmpContentTest, AnUpdateDecodesOnlyWhereItContinuesItsStream)
{
    BmpContentEncoder encoder(3);
    const BandUpdate first = encoder.encodeBand(test_support::chromeFrame(), 0);
    const BandUpdate second = encoder.encodeBand(test_support::photoFrame(), 1);
    const BandUpdate third = encoder.encodeBand(test_support::textFrame(), 2);
    ASSERT_EQ(first.region.compressorState, 0u);
    // The state is the number of compressed bytes already sent on the stream. If the bands deflate
    // to 500 and 300 bytes, the three updates carry 0, 500 and 800.
    ASSERT_EQ(second.region.compressorState, first.region.tileData.length());
    ASSERT_EQ(third.region.compressorState, second.region.compressorState + second.region.tileData.length());

    // A first update that does not start its stream finds nothing to continue.
    RegionEventArgs late = second.region;
    // Compressor 4 has received nothing, so its position is 0 while the update claims to continue
    // further on. It is dropped before the display bitmap gets a size.
    late.compressorId = 4;
    test_support::deliverUpdate(*content, late);
    EXPECT_EQ(content->mDisplayBitmap.size(), hx::Point(0, 0));

    test_support::deliverUpdate(*content, first);
    test_support::deliverUpdate(*content, second);
    const unsigned cached = content->GetCacheSize();
    EXPECT_GT(cached, 0u);
    RegionEventArgs skewed = third.region;
    // The data is valid and only the claimed position is wrong, by 10 bytes. The third update is
    // delivered intact afterwards, which shows that dropping this one did not move the receiver's
    // position.
    skewed.compressorState -= 10;
    test_support::deliverUpdate(*content, skewed);
    EXPECT_EQ(content->GetCacheSize(), cached) << "an update at another position is dropped";
    test_support::deliverUpdate(*content, third);
    EXPECT_GT(content->GetCacheSize(), cached);

    // A new stream restarts the receiving one whatever it had seen.
    BmpContentEncoder restarted(3);
    // The new encoder reuses id 3, on which the content is already three updates along. Band 5 has
    // not been sent before, so accepting it must add tiles to the cache.
    const BandUpdate again = restarted.encodeBand(test_support::textFrame(), 5);
    ASSERT_EQ(again.region.compressorState, 0u);
    const unsigned before = content->GetCacheSize();
    test_support::deliverUpdate(*content, again);
    EXPECT_GT(content->GetCacheSize(), before);
}

// The five events are sent from a stranger first and must leave no trace in the bitmaps, the lock
// flag or the subscriber's channel. One update from the home then shows that the setup would have
// let a valid event through.
TEST(BmpContentSenders, AnEventFromAnotherChannelThanTheHomeChangesNothingAndGoesNowhere)
{
    // Channel 0 subscribes, channel 1 is the home, channel 2 a stranger on the same server.
    test_support::RecordingServer server{"viewer", 3};
    SmartPtr<Content> content = new Content;
    content->setZozPathElements("content");
    ASSERT_TRUE(server->assignObject(content.get()));
    const int home = server.channel(1).id(), stranger = server.channel(2).id();
    content->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription, home, false,
                                  hx::NoError);
    // Channel 0 is entered as a subscriber so that a relayed event would have a receiver. Without
    // it, the check for empty packages below would hold even if the event were passed on.
    content->mSubscribtionStateMatrix.Set(server.channel(0).id(), sl::IExternizable::Subscriber);
    bmpShowWholeFrame(*content);
    BmpContentEncoder encoder;
    const BandUpdate band = encoder.encodeBand(test_support::textFrame(), 0);
    // The arguments are taken by value and their addresses stored, so they live just until the
    // invocation returns. An address carries no type along, hence the exact types at the call
    // sites, such as 0u, std::string and 1.f.
    const auto send = [&](const char* method, auto... args) {
        sl::ArgContainer container;
        ((container.mArgs[container.mCount++] = &args), ...);
        return content->rawInvoke(method, container);
    };
    const RegionEventArgs& r = band.region;
    const std::vector<std::pair<const char*, std::function<hx::ErrorID()>>> events{
        {"OnSetRegionEvent",
         [&] {
             return send("OnSetRegionEvent", r.compressorId, r.compressorState, r.paletteRegion, r.dctRegion,
                         r.paletteRuns, r.dctDelta, r.dctRuns, r.dataLength, r.tileData);
         }},
        {"onSetRectsEvent",
         [&] {
             return send("onSetRectsEvent", r.paletteRegion, r.tileData, r.tileData, false, r.tileData, r.tileData, 0u,
                         std::string("forged"));
         }},
        {"OnUpdatePaletteEvent", [&] { return send("OnUpdatePaletteEvent", band.palette); }},
        {"OnLockOutputEvent", [&] { return send("OnLockOutputEvent", true); }},
        {"onProfileEvent",
         [&] { return send("onProfileEvent", std::string("forged"), std::make_pair(1.f, 2.f), service::TimingLog()); }},
    };
    for (const auto& [name, event] : events) {
        SCOPED_TRACE(name);
        {
            // While this object lives, calls count as received from the given channel. The inner
            // block ends that before the checks run and before the next event installs its own
            // sender.
            const test_support::Receiving receiving(server.server(), stranger);
            EXPECT_EQ(event(), hx::sl_InsufficientRights);
        }
        EXPECT_EQ(content->mReceiveBitmap.size(), hx::Point(0, 0));
        EXPECT_EQ(content->mDisplayBitmap.size(), hx::Point(0, 0));
        EXPECT_FALSE(content->mOutputLocked);
        EXPECT_TRUE(server.channel(0).mPackages.empty()) << "nothing is passed on";
    }

    // The home's update still starts the stream.
    {
        const test_support::Receiving receiving(server.server(), home);
        // This is the same update, state 0 included, that was refused from the stranger. It is
        // accepted now, so the refusal left the stream at its beginning.
        EXPECT_EQ(send("OnSetRegionEvent", r.compressorId, r.compressorState, r.paletteRegion, r.dctRegion,
                       r.paletteRuns, r.dctDelta, r.dctRuns, r.dataLength, r.tileData),
                  hx::NoError);
    }
    EXPECT_GT(content->GetCacheSize(), 0u);
}

TEST_F(BmpContentTest, UnusableUpdatesAreRefusedBeforeAnythingGrows)
{
    SmartPtr<service::SharedClientControl> control = new service::SharedClientControl;
    control->AdjustCapacity(32);
    service::ExportInterface detached;
    // Connecting a control makes the relay's byte counter observable, so the test can also tell
    // that refused updates are left out of the statistics.
    content->ConnectServerEvents(detached, control);
    // The cases stand just outside what is accepted. Tiles are 16 pixels high, so 16384 pixels are
    // 1024 rows, and a bottom of 1025 would reach 16400.
    const struct {
        const char* what;
        int id;
        hx::Region region;
    } cases[] = {
        {"compressor id 8", 8, hx::Region(hx::Rect(0, 0, 3, 3))},
        {"compressor id -1", -1, hx::Region(hx::Rect(0, 0, 3, 3))},
        {"negative tile coordinates", 1, hx::Region(hx::Rect(-3, 0, 3, 3))},
        {"beyond 16384 pixels", 1, hx::Region(hx::Rect(0, 0, 3, 1025))},
    };
    uint32_t refused = 0;
    for (const auto& c : cases) {
        test_support::deliverUpdate(*content, bmpBareUpdate(c.id, 0, c.region));
        // The cases share one content, so the counter must rise by exactly one per case. The sizes
        // stay at 0 by 0 throughout, because the checks come before any array is sized from the
        // update's own numbers.
        EXPECT_EQ(content->refusedUpdates(), ++refused) << c.what;
        EXPECT_EQ(content->mManagedSize, hx::Point(0, 0)) << c.what;
        EXPECT_EQ(content->mReceiveBitmap.size(), hx::Point(0, 0)) << c.what;
    }
    // This differs from an update that is dropped for its stream position: that one is still
    // counted as incoming data.
    EXPECT_EQ(control->dataIn(), 0) << "a refused update is not counted";
}

// Both kinds of bad data claim state 0 and so start a stream. The content must then count one
// refusal, decode nothing, ignore the continuation and recover with the next update at state 0.
TEST_F(BmpContentTest, DataThatDoesNotInflateOrInflatesBeyondItsRegionsBreaksTheStream)
{
    BmpContentEncoder encoder(2);
    const BandUpdate good = encoder.encodeBand(test_support::photoFrame(), 0);
    const BandUpdate next = encoder.encodeBand(test_support::photoFrame(), 1);
    for (const bool bomb : {true, false}) {
        SCOPED_TRACE(bomb ? "inflates beyond what one tile can hold" : "garbage");
        SmartPtr<Content> fresh = new Content;
        RegionEventArgs bad = good.region;
        bad.tileData.clear();
        if (bomb) {
            // 200000 equal bytes deflate to a small block, so the size of the message gives no
            // warning. The excess shows only while inflating, measured against what the regions
            // can need.
            const std::string zeros(200000, '\0');
            bad.tileData.push_back(zeros.data(), uint32_t(zeros.size()));
            service::CompressorCache sender;
            hx::BitArray one(hx::Point(32, 1));
            one.Set(0u, 0u);
            // A separate compressor produces a well-formed block on id 2 and fills in the matching
            // state. The update can therefore fail for its inflated size alone, not for broken
            // data or a wrong position.
            ASSERT_EQ(sender.deflateBlock(2, one, bad.tileData, bad.compressorState), hx::NoError);
            // One tile in both regions sets a small upper bound for the inflated data, which the
            // 200000 zeros exceed by far.
            bad.paletteRegion = hx::Region(hx::Rect(0, 0, 1, 1));
            bad.dctRegion = bad.paletteRegion;
        } else {
            bad.tileData.push_back("\x12\x34\x56\x78garbage", 11);
        }
        test_support::deliverUpdate(*fresh, bad);
        EXPECT_EQ(fresh->refusedUpdates(), 1u);
        EXPECT_EQ(fresh->GetCacheSize(), 0u) << "nothing is decoded or merged";
        // This update is correct in itself and continues the good one, which this content has not
        // received yet.
        test_support::deliverUpdate(*fresh, next);
        EXPECT_EQ(fresh->GetCacheSize(), 0u) << "the broken stream takes nothing until it restarts";
        test_support::deliverUpdate(*fresh, good);
        EXPECT_GT(fresh->GetCacheSize(), 0u) << "state 0 restarts it";
    }
}

// Relay bookkeeping --------------------------------------------------------------------------------

namespace {

// Five clients, client g in speed group g, every group with credit.
class BmpRelayTest : public BmpContentTest {
protected:
    void SetUp() override
    {
        BmpContentTest::SetUp();
        control = new service::SharedClientControl;
        // 33 slots need one bit more than a 32-bit word, so the content's client capacity is
        // expected to round up to 64.
        control->AdjustCapacity(33);
        hx::StatBitArray clients(hx::Point(33, 1));
        for (uint32_t n = 0; n < 5; ++n) {
            clients.Set(n, 0u);
            // A descriptor is left pending for the slot before the slot is added as a client. The
            // test in which a newcomer takes over slot 0 keeps the same order.
            control->SetPendingClient(int(n), std::make_unique<service::ClientDescriptorEx>());
        }
        control->AddClients(clients);
        for (int g = 0; g < 5; ++g) {
            // With one client in each group, a group's send count tells directly whether that
            // client was served.
            control->PlaceInSpeedGroup(g, g);
            // A group without budget gets nothing forwarded. Ample credit here leaves the tests
            // free to take it from single groups.
            control->speedGroup(g).mBudget = 100000;
        }
        content->ConnectServerEvents(detached, control);
    }

    // The relay's compressor `id` past its start, followed by the given clients.
    void follow(int id, std::initializer_list<uint32_t> clients)
    {
        // The content's own compressor is changed directly, so a test can choose who follows the
        // stream without playing through earlier updates.
        hx::CompressState& relay = *content->compressor(id);
        relay.initializeCompressionStates(1);
        hx::BitArray set(hx::Point(64, 1));
        for (uint32_t n : clients)
            set.Set(n, 0u);
        relay.updateConnectedClients(set);
        // Past its start, only the clients that followed it can decode the stream.
        hx::mem::MemoryAtomList block;
        block.push_back("history", 7);
        // The content of the block does not matter. Deflating it gives the stream a past, which a
        // client outside the set has not seen.
        relay.deflate(block);
    }

    // An update of uncompressed tiles of nothing: an empty inflate, so only the bookkeeping
    // shows.
    RegionEventArgs emptyUpdate(int id, const hx::Region& region)
    {
        RegionEventArgs args = bmpBareUpdate(id, 0, region);
        args.paletteRegion = region;
        return args;
    }

    service::ExportInterface detached;
    SmartPtr<service::SharedClientControl> control;
};

} // namespace

TEST_F(BmpRelayTest, AnUpdateGrowsTheArraysAndCountsItsBandsAndBytes)
{
    BmpContentEncoder encoder(1);
    BandUpdate update = encoder.encodeBand(test_support::chromeFrame(), 1);
    test_support::deliverUpdate(*content, update.region);
    // The counter takes the size the update reports for itself, so the expected value does not
    // depend on how well the band happened to compress.
    EXPECT_EQ(control->dataIn(), int(update.region.bytes()));
    EXPECT_EQ(control->singleRowUpdates(), 1) << "tile rows 3-5 are one band";
    EXPECT_EQ(content->mClientCapacity, 64u) << "33 client slots";
    const hx::Rect box = update.region.paletteRegion.Union(update.region.dctRegion).GetRgnBox();
    ASSERT_EQ(box.top, 3);
    // Cells are three tiles wide and bands three rows high, both rounded up, with one spare. A
    // right edge of 10 gives (10 + 2) / 3 + 1 = 5. The box ends within rows 3 to 5, so two bands
    // plus one make 3.
    const hx::Point grown((box.right + 2) / 3 + 1, 2 + 1);
    EXPECT_EQ(content->mManagedSize, grown);

    // A dropped update is still counted, but grows nothing.
    RegionEventArgs dropped = update.region;
    // The position 1 does not continue the stream, so the update is dropped. The larger region set
    // next would need more bands, which makes any growth of the arrays visible.
    dropped.compressorState = 1;
    dropped.paletteRegion = hx::Region(hx::Rect(0, 0, 10, 20));
    test_support::deliverUpdate(*content, dropped);
    EXPECT_EQ(control->dataIn(), 2 * int(update.region.bytes()));
    EXPECT_EQ(control->multiRowUpdates(), 1) << "tile rows 0-19 span seven bands";
    EXPECT_EQ(content->mManagedSize, grown);

    SmartPtr<Content> small = new Content;
    small->ConnectServerEvents(detached, control);
    test_support::deliverUpdate(*small, emptyUpdate(1, hx::Region(hx::Rect(0, 0, 10, 7))));
    // Right 10 needs four cells and bottom 7 needs three bands; with the spare of each this gives
    // 5 by 4. There is one column state per band, the spare included.
    EXPECT_EQ(small->mManagedSize, hx::Point(5, 4)) << "right 10, bottom 7";
    EXPECT_EQ(small->mClientCapacity, 64u);
    EXPECT_EQ(small->mColumnStates.size(), 4u);
    // The first index is the client and the second the band. Band 3 is the spare one, so it too
    // starts with its clients sorted into synchronous and asynchronous.
    EXPECT_TRUE(small->mSyncClients.IsSet(3, 3) && !small->mSyncClients.IsSet(4, 3)) << "group 4 is not synchronous";
    EXPECT_TRUE(small->mAsyncClients.IsSet(4, 3));
}

// Each group fails a different condition: client 1 is behind in a band, group 2 has no credit and
// client 3 does not follow the compressor. Group 0 meets them all and is the one forwarded to.
TEST_F(BmpRelayTest, OnlyGroupsSynchronousInEveryBandWithCreditAndAFollowingCompressorAreForwarded)
{
    follow(1, {0, 1, 2});
    control->speedGroup(2).mBudget = 0;
    // client 1 fell behind in band 1
    content->AdjustManagmentStructs(hx::Point(4, 2), 64);
    content->mSyncClients.Reset(1, 1);
    // Rows 2 and 3 lie on both sides of a band border, since band 0 ends after row 2. Client 1 is
    // synchronous in band 0 but not in band 1, and one such band is enough to exclude it.
    test_support::deliverUpdate(*content, emptyUpdate(1, hx::Region(hx::Rect(0, 2, 6, 4))));

    EXPECT_EQ(control->speedGroup(0).mSends, 1) << "group 0 is forwarded";
    for (int g = 1; g < 4; ++g)
        EXPECT_EQ(control->speedGroup(g).mSends, 0) << g;
    const hx::StatBitArray& followers = content->compressor(1)->connectedClients();
    EXPECT_TRUE(followers.IsSet(0, 0));
    EXPECT_FALSE(followers.IsSet(1, 0)) << "the compressor keeps only the forwarded clients";

    // The empty update changed no tile, so no group gets dirty cells; a real change below.
    BmpContentEncoder encoder(1);
    // The compressor is set up anew because the forward above changed its followers. Client 0
    // alone can decode it now, so groups 1 to 3 must be left with dirty tiles.
    follow(1, {0});
    const RegionEventArgs update = encoder.encodeBand(test_support::chromeFrame(), 0).region;
    hx::Rectlist rects;
    update.paletteRegion.GetRegionData(rects, true, true, 0);
    ASSERT_FALSE(rects.empty());
    // the window above hides the cell of a changed tile
    const hx::Point tile(rects[0].left, rects[0].top);
    // A cell spans three tiles, so a tile at x = 7 belongs to cell 2. The occluded region below is
    // given in cells, not in tiles or pixels.
    const int cell = tile.x / 3;
    content->mOccludedCells = hx::Region(hx::Rect(cell, 0, cell + 1, 1));
    test_support::deliverUpdate(*content, update);
    // The dirty arrays exist in two copies. The test does not depend on which of them took the
    // change, so a bit in either counts.
    const auto either = [](const auto& slots, auto test) { return test(slots[0]) || test(slots[1]); };
    for (int g = 1; g < 4; ++g) {
        SCOPED_TRACE(g);
        EXPECT_TRUE(either(content->mDirtyTiles, [&](const auto& slot) { return slot[g].IsSet(tile.x, tile.y); }))
            << "the tiles of an occluded cell stay dirty";
        // Hidden cells are not queued for sending, but their tiles stay marked, so the change is
        // not forgotten while the window above covers it.
        EXPECT_FALSE(either(content->mDirtyCells, [&](const auto& slot) { return slot[g].IsSet(cell, 0); }))
            << "the occluded cell is left out";
        EXPECT_GT(content->mDirtyCells[0][g].count() + content->mDirtyCells[1][g].count(), 0);
    }
    EXPECT_EQ(content->mDirtyTiles[0][0].count() + content->mDirtyTiles[1][0].count(), 0)
        << "the forwarded group owes nothing";
    const auto& band = content->mColumnStates.front();
    EXPECT_TRUE(band.hasPendingCells) << "group 4 catches up, hidden or not";
    // Occlusion does not hold group 4 back: its client is entered for the very cell that was left
    // out for groups 1 to 3.
    EXPECT_TRUE(band.cellClients[0][cell].IsSet(4, 0) || band.cellClients[1][cell].IsSet(4, 0));
}

TEST_F(BmpRelayTest, APeerStreamIsPassedOnFromItsStartToTheClientsThatTookEveryUpdate)
{
    // The relay never deflated on the peer's compressor id.
    BmpContentEncoder encoder(2);
    // One encoder serves all calls, so the updates form a single stream. The relay may pass it on
    // unchanged to clients that have taken it from its first byte.
    const auto send = [&](int band) {
        test_support::deliverUpdate(*content, encoder.encodeBand(test_support::chromeFrame(), band).region);
    };
    send(0);
    send(1);
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(control->speedGroup(g).mSends, 2) << "group " << g << " takes the stream from its start";
    // Four synchronous groups with one client each take every incoming byte once, so the direct
    // output is four times the input.
    EXPECT_EQ(control->dataDirectOut(), 4 * control->dataIn());
    EXPECT_EQ(control->speedGroup(4).mSends, 0) << "group 4 only catches up";

    // Group 1 lacks credit for band 2 alone. It has credit again before band 3, so its count
    // staying at 2 comes from the gap in its stream and not from its budget.
    control->speedGroup(1).mBudget = 0;
    send(2);
    control->speedGroup(1).mBudget = 100000;
    send(3);
    EXPECT_EQ(control->speedGroup(0).mSends, 4);
    EXPECT_EQ(control->speedGroup(1).mSends, 2) << "a group that missed an update cannot read the later ones";
}

TEST_F(BmpRelayTest, AClientTakingTheSlotOfOneThatLeftGetsNoPeerStreamItDidNotSeeStart)
{
    BmpContentEncoder encoder(2);
    const auto send = [&](int band) {
        test_support::deliverUpdate(*content, encoder.encodeBand(test_support::chromeFrame(), band).region);
    };
    send(0);
    ASSERT_EQ(control->speedGroup(0).mSends, 1);

    // Client 0 leaves; quietly, with no update in between, another one gets its slot.
    hx::StatBitArray slot0(hx::Point(33, 1));
    slot0.Set(0u, 0u);
    const hx::StatBitArray nobody(hx::Point(33, 1));
    control->removeClients(slot0);
    // The content is told separately from the control: the first set holds the clients that came,
    // the last one those that left. Otherwise the compressor would still list slot 0 as a follower
    // when the newcomer takes it.
    content->BroadcastDelta(nobody, nullptr, slot0);
    control->SetPendingClient(0, std::make_unique<service::ClientDescriptorEx>());
    control->AddClients(slot0);
    control->speedGroup(0).mBudget = 100000;
    content->BroadcastDelta(slot0, nullptr, nobody);
    // A precondition for the checks below: since the newcomer is synchronous in band 1, only its
    // missing stream history can keep the update from it.
    ASSERT_TRUE(content->mSyncClients.IsSet(0, 1)) << "band 1 has no content yet: the newcomer is synchronous";

    send(1);
    EXPECT_EQ(control->speedGroup(0).mSends, 1) << "the newcomer's inflater never saw the stream's start";
    // The change must not be lost for the newcomer. It becomes a dirty cell, which the relay later
    // encodes on a stream the client can read.
    EXPECT_GT(content->mDirtyCells[0][0].count() + content->mDirtyCells[1][0].count(), 0)
        << "the relay encodes the change for it instead";
    EXPECT_EQ(control->speedGroup(1).mSends, 2) << "the others still take the stream";
}

TEST_F(BmpRelayTest, APaletteUpdateReachesBothBitmapsAndIsCounted)
{
    sbp::PaletteUpdate update;
    update.mTableColors[7] = 0x123456;
    content->OnUpdatePaletteEvent(update);
    EXPECT_EQ(content->mDisplayBitmap.palette()[7], 0x123456u);
    EXPECT_EQ(content->mReceiveBitmap.palette()[7], 0x123456u);
    EXPECT_GT(control->dataIn(), 0);
    // Group 4 is included here, unlike with forwarded tile data, so the factor is five and not
    // four.
    EXPECT_EQ(control->dataDirectOut(), 5 * control->dataIn()) << "forwarded to each current client";
}

// Painting -----------------------------------------------------------------------------------------

namespace {

class BmpPaintingTest : public BmpContentTest {
protected:
    void SetUp() override
    {
        BmpContentTest::SetUp();
        // The collector stands in for the desktop that would repaint: it gathers the regions the
        // content reports as changed until a test fetches them.
        collector = new service::ExportInterface::ChangeCollector;
        manager = service::ExportInterface(collector.get(), new service::ExportInterface::IsValid);
        content->ConnectPaintingEvents(manager);
        place(hx::Point(100, 50), true, 0);
    }

    void place(const hx::Point& at, bool shown, int16_t alpha)
    {
        service::applicationsharing::ColorFilterZozAdapter filter;
        filter.offsets[hx::ColorFilter::Alpha] = alpha;
        // The call adds to the given occluders, so they are cleared first. Afterwards they show
        // what this one placement covers.
        occluders.Clear();
        content->UpdatePaintingRegion(at, hx::Region(hx::Rect(0, 0, 96, 96)), occluders,
                                      hx::Region(hx::Rect(0, 0, 400, 400)), 0x00ffffff, filter, shown);
    }

    void changeTiles(const hx::Rect& tiles, bool transcode = true)
    {
        // The window is 96 pixels square and a tile 16, which makes 6 by 6 tiles. The bits and the
        // region both mark the same tiles.
        hx::BitArray changed(hx::Point(6, 6));
        changed.Set(tiles);
        content->UpdateBitmapWithDelta(sbp::LAYER_PALETTE, sbp::LAYER_REFERENCE, hx::Region(tiles), changed, nullptr,
                                       transcode);
    }

    hx::Region reported()
    {
        // Fetching also resets the collector, so each call returns what was reported since the one
        // before.
        hx::Region out;
        collector->GetAndResetContentChange(&out);
        return out;
    }

    SmartPtr<service::ExportInterface::ChangeCollector> collector;
    service::ExportInterface manager;
    hx::Region occluders;
};

} // namespace

TEST_F(BmpPaintingTest, ChangedTilesAreReportedInDesktopPixelsOrHeldWhileTheOutputIsLocked)
{
    // Discards what connecting and placing the window in SetUp may have reported, so the next
    // result belongs to the changed tiles alone.
    reported();
    changeTiles(hx::Rect(2, 1, 4, 3));
    // The window's origin plus 16 pixels per tile: x runs from 100 + 2 * 16 = 132 to 100 + 4 * 16
    // = 164, y from 50 + 16 = 66 to 50 + 3 * 16 = 98.
    EXPECT_TRUE(reported().equals(hx::Region(hx::Rect(132, 66, 164, 98))));

    bool locked = true;
    content->OnLockOutputEvent(locked);
    content->mReceiveBitmap.Resize(hx::Point(6, 6));
    // The tile is put into the receive bitmap, from where the delta copies it to the display
    // bitmap. Finding it there shows that the lock holds back the report and not the picture.
    content->mReceiveBitmap.SetTile(hx::Point(0, 0), sbp::LAYER_DCT, sbp::MicroTile::Create(sbp::DCT));
    changeTiles(hx::Rect(0, 0, 1, 1));
    changeTiles(hx::Rect(1, 0, 2, 1));
    EXPECT_TRUE(reported().IsEmpty());
    EXPECT_TRUE(content->mDisplayBitmap.GetTile(hx::Point(0, 0), sbp::LAYER_DCT)) << "the picture still changes";

    locked = false;
    content->OnLockOutputEvent(locked);
    // The two changes made under the lock come out as one region: two tiles side by side are 32 by
    // 16 pixels from the window's origin.
    EXPECT_TRUE(reported().equals(hx::Region(hx::Rect(100, 50, 132, 66))));
    EXPECT_TRUE(content->lockedInvalidRegion().IsEmpty());
    // A second unlock must not report the region again, so the first one has to empty it.
    content->OnLockOutputEvent(locked);
    EXPECT_TRUE(reported().IsEmpty()) << "nothing was held back";
}

TEST_F(BmpPaintingTest, TranscodingGivesDctTilesTheirTrueColourTwins)
{
    // The pass without transcoding runs first, while the display bitmap has no true-colour tile
    // yet. In the other order, a twin left by the earlier pass could decide the last check.
    for (bool transcode : {false, true}) {
        SCOPED_TRACE(transcode);
        content->mReceiveBitmap.Resize(hx::Point(6, 6));
        content->mReceiveBitmap.SetTile(hx::Point(3, 3), sbp::LAYER_DCT, sbp::MicroTile::Create(sbp::DCT));
        changeTiles(hx::Rect(3, 3, 4, 4), transcode);
        EXPECT_TRUE(content->mDisplayBitmap.GetTile(hx::Point(3, 3), sbp::LAYER_DCT));
        EXPECT_EQ(content->mDisplayBitmap.GetTile(hx::Point(3, 3), sbp::LAYER_TRUECOLOR) != nullptr, transcode);
    }
}

TEST_F(BmpPaintingTest, OnlyAShownOpaqueWindowCoversOthers)
{
    // This is the placement made by SetUp: 96 pixels from (100, 50) end at (196, 146).
    EXPECT_TRUE(occluders.equals(hx::Region(hx::Rect(100, 50, 196, 146))));
    place(hx::Point(100, 50), false, 0);
    EXPECT_TRUE(occluders.IsEmpty()) << "hidden";
    // An alpha offset other than 0 lets what lies below show through, so the window must not
    // remove those areas from the painting of others.
    place(hx::Point(100, 50), true, 40);
    EXPECT_TRUE(occluders.IsEmpty()) << "transparent";
}

// A window at the far edge of the coordinate range covers up to the edge, not a wrapped box.
TEST_F(BmpPaintingTest, AWindowAtTheCoordinateRangesEdgeCoversUpToTheEdge)
{
    // The right edge would be most - 5 + 96, which does not fit into 32 bits. It is capped at the
    // maximum, leaving a strip 5 pixels wide.
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    place(hx::Point(most - 5, 0), true, 0);
    EXPECT_TRUE(occluders.equals(hx::Region(hx::Rect(most - 5, 0, most, 96)))) << occluders;
    hx::Rectlist relayed;
    // The relay's region is computed by a different method, so the same edge is checked there as
    // well.
    content->UpdateServerRegion(hx::Point(most - 5, 0), hx::Region(hx::Rect(0, 0, 96, 96)), relayed,
                                hx::Region(hx::Rect(0, 0, 400, 400)), 0x00ffffff,
                                service::applicationsharing::ColorFilterZozAdapter(), true);
    EXPECT_EQ(relayed, hx::Rectlist{hx::Rect(most - 5, 0, most, 96)});
}

TEST_F(BmpPaintingTest, RecentChangesAreTintedForFiveSecondsAndATargetWithoutClipGetsNothing)
{
    // The age of a change is compared to the millisecond below, so time may pass only through the
    // explicit advances. The clock is released at the end for the tests that follow.
    hx::time::test_clock::freeze(true);
    hx::Bitmap target(400, 400, false, 0);
    target.FillRect(hx::Rect(0, 0, 400, 400), hx::RGBQUAD(0xffffff));
    EXPECT_EQ(content->Paint(target, true), hx::NoError);
    // Pixels are stored row by row, so this is x = 110, y = 60, a point inside the window.
    EXPECT_EQ(target.pixels()[60 * 400 + 110], 0xffffffu) << "no drawing state: an empty clip";

    target.PushState();
    target.SetClipping(hx::Region(hx::Rect(0, 0, 400, 400)));
    changeTiles(hx::Rect(0, 0, 1, 1));
    // The clock advances in microseconds: 4999 * 1000 is one millisecond short of the limit, and
    // the further 1000 below reach exactly 5000 ms, at which the entry is gone.
    hx::time::test_clock::advance(4999 * 1000);
    content->Paint(target, true);
    EXPECT_EQ(content->changeHistorySize(), 1u);
    // The pixel at (105, 55) lies in tile (0, 0), which covers x from 100 to 116 and y from 50 to
    // 66. On white, red and blue would be equal, so more red than blue means a tint.
    const uint32_t tinted = target.pixels()[55 * 400 + 105];
    EXPECT_GT(tinted >> 16 & 0xff, tinted & 0xff) << "red over the tile";
    hx::time::test_clock::advance(1000);
    content->Paint(target, true);
    EXPECT_EQ(content->changeHistorySize(), 0u) << "5000 ms old";

    changeTiles(hx::Rect(0, 0, 1, 1));
    EXPECT_EQ(content->changeHistorySize(), 1u);
    // Painting without the tint drops the history at once, although this change has no age yet.
    // Switching the tint on later therefore does not show old changes.
    content->Paint(target, false);
    EXPECT_EQ(content->changeHistorySize(), 0u);
    hx::time::test_clock::freeze(false);
}
