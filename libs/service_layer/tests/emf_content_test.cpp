// Vector window content: the picture record's binary and message forms (checked also by an
// independent inflater), its refusals, and the content's layers in every type store, driven by
// events as the RPC server runs them and observed on a capturing subscriber channel and the
// layers' collectors; the band-by-band rebuild of the painting layer and its paint.
#include "applicationsharing/EmfTile.h"
#include "applicationsharing/WindowTypeStore.h"
#include "bitmap_compression/PixelClouds.h"
#include "support/ByteLists.h"
#include "support/ConsoleLog.h"
#include "support/JsonRoundTrip.h"
#include "support/PlaceholderGolden.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"
#include "support/TempFolder.h"

#include "deflate/CompressState.h"
#include "graphic/Bitmap.h"
#include "log/FullLog.h"
#include "mem/BitArray.h"
#include "presentation/SerialScatterGather.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <chrono>
#include <thread>
#include <type_traits>
#include <vector>

using service::EmfTile;
using service::applicationsharing::ColorFilterZozAdapter;
using test_support::Bytes;
using test_support::bytesOf;
using test_support::listOf;

namespace {

SmartPtr<hx::Emf> emfOf(const Bytes& bytes)
{
    SmartPtr<hx::Emf> emf(new hx::Emf);
    hx::mem::MemoryAtomList form;
    form.push_back_le32(static_cast<uint32_t>(bytes.size()));
    form.push_back(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(emf->deserialize(form), hx::NoError);
    return emf;
}

EmfTile tileOf(const Bytes& metafile, uint8_t option = 0, bool flag = false)
{
    EmfTile tile;
    tile.mPlacement.topLeft.Set(hx::RelativeCorner::Left, 0, 2, hx::RelativeCorner::Top, 0, 3);
    tile.mPlacement.bottomRight.Set(hx::RelativeCorner::Right, -2500, -4, hx::RelativeCorner::Bottom, 0, -5);
    tile.mOption = option;
    tile.mPlayerFlag = flag;
    tile.mEmf = emfOf(metafile);
    return tile;
}

Bytes emfBytesOf(const EmfTile& tile)
{
    return tile.mEmf ? Bytes(tile.mEmf->bytes(), tile.mEmf->bytes() + tile.mEmf->length()) : Bytes();
}

uint32_t emfLe32(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// A frame around an inner block made by hand, deflated as a writer does; U and C as given when
// not 0.
Bytes emfFrameOf(const Bytes& inner, uint32_t u = 0, uint32_t c = 0)
{
    hx::CompressState deflater;
    deflater.initializeCompressionStates(1);
    hx::mem::MemoryAtomList block = listOf(inner);
    deflater.deflate(block);
    hx::mem::MemoryAtomList frame;
    frame.push_back_le32(u ? u : static_cast<uint32_t>(inner.size()));
    frame.push_back_le32(c ? c : block.length());
    frame.push_back(block);
    return bytesOf(frame);
}

// The inner block of a tile with zero corners, the given flag bytes and metafile.
Bytes emfInnerOf(uint8_t option, uint8_t flag, const Bytes& metafile)
{
    Bytes inner(32, 0);
    inner.push_back(option);
    inner.push_back(flag);
    for (int i = 0; i < 4; ++i)
        inner.push_back(static_cast<uint8_t>(metafile.size() >> (8 * i)));
    inner.insert(inner.end(), metafile.begin(), metafile.end());
    return inner;
}

} // namespace

// The picture record ------------------------------------------------------------------------------

TEST(EmfTile, TheBinaryFormCarriesCornersFlagsAndMetafileAndReadsBack)
{
    const struct {
        const char* what;
        Bytes metafile;
        uint8_t option;
        bool flag;
    } cases[] = {
        {"empty metafile", {}, 0, false},
        {"bytes, option and flag", {1, 2, 3, 0, 255}, 0xA5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const EmfTile sent = tileOf(c.metafile, c.option, c.flag);
        hx::mem::MemoryAtomList form;
        ASSERT_EQ(sent.serialize(form), hx::NoError);
        const Bytes bytes = bytesOf(form);
        EXPECT_EQ(emfLe32(bytes, 0), EmfTile::cHeadLength + c.metafile.size());
        EXPECT_EQ(emfLe32(bytes, 4), bytes.size() - 8);

        EmfTile read;
        ASSERT_EQ(read.deserialize(form), hx::NoError);
        EXPECT_TRUE(form.empty());
        ASSERT_TRUE(read.hasPlayer());
        EXPECT_EQ(emfBytesOf(read), c.metafile);
        EXPECT_EQ(read.mOption, c.option);
        EXPECT_EQ(read.mPlayerFlag, c.flag);
        EXPECT_EQ(read.mPlacement.bottomRight.xShare, -2500);
        EXPECT_EQ(read.mPlacement.bottomRight.yOffset, -5);
        EXPECT_EQ(read.mPlacement.bottomRight.xPos, hx::RelativeCorner::Right);
        EXPECT_EQ(read.mPlacement.topLeft.yOffset, 3);
    }
}

TEST(EmfTile, AFlagByteOtherThanZeroReadsAsTrueAndIsWrittenBackAsOne)
{
    hx::mem::MemoryAtomList frame = listOf(emfFrameOf(emfInnerOf(7, 2, {9})));
    EmfTile tile;
    ASSERT_EQ(tile.deserialize(frame), hx::NoError);
    EXPECT_TRUE(tile.mPlayerFlag);
    EXPECT_EQ(tile.mOption, 7);

    hx::mem::MemoryAtomList again;
    ASSERT_EQ(tile.serialize(again), hx::NoError);
    hx::CompressState inflater;
    inflater.initializeDecompressionStates(14);
    again.pop_front(8);
    ASSERT_EQ(inflater.inflate(again, 39), hx::NoError);
    EXPECT_EQ(bytesOf(again), emfInnerOf(7, 1, {9}));
}

TEST(EmfTile, ABrokenFrameIsRefusedWithoutTouchingTheTileOrTheInput)
{
    const Bytes good = emfFrameOf(emfInnerOf(0, 0, {1, 2, 3}));
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes trailing = emfInnerOf(0, 0, {1, 2, 3});
    trailing.push_back(0);
    Bytes metafileTooLong = emfInnerOf(0, 0, {1, 2, 3});
    metafileTooLong[34] = 4;
    const struct {
        const char* what;
        Bytes frame;
    } cases[] = {
        {"shorter than the lengths", Bytes{41, 0, 0, 0, 5}},
        {"compressed block cut short", truncated},
        {"inner block longer than announced", emfFrameOf(emfInnerOf(0, 0, {1, 2, 3}), 40)},
        {"inner block shorter than announced", emfFrameOf(emfInnerOf(0, 0, {1, 2, 3}), 42)},
        {"inner block below the head", emfFrameOf(Bytes(20, 0))},
        {"inner block beyond the cap", emfFrameOf(emfInnerOf(0, 0, {}), EmfTile::cMaxInnerLength + 1)},
        {"metafile length beyond the block", emfFrameOf(metafileTooLong)},
        {"bytes behind the metafile", emfFrameOf(trailing)},
        {"not a zlib stream", Bytes{41, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmfTile tile = tileOf({5}, 3, true);
        hx::mem::MemoryAtomList in = listOf(c.frame);
        EXPECT_EQ(tile.deserialize(in), hx::sl_DataContentError);
        EXPECT_EQ(bytesOf(in), c.frame);
        EXPECT_EQ(emfBytesOf(tile), Bytes{5});
        EXPECT_EQ(tile.mOption, 3);
    }
}

TEST(EmfTile, AShareOrOffsetBeyondSixteenBitsIsRefusedOnWrite)
{
    for (int32_t value : {32768, -32769, 100000}) {
        SCOPED_TRACE(value);
        EmfTile tile = tileOf({1});
        tile.mPlacement.bottomRight.yShare = value;
        hx::mem::MemoryAtomList out;
        EXPECT_EQ(tile.serialize(out), hx::hx_WrongParameter);
        EXPECT_TRUE(out.empty());
    }
    EmfTile edge = tileOf({1});
    edge.mPlacement.topLeft.Set(hx::RelativeCorner::Left, 32767, -32768, hx::RelativeCorner::Top, -32768, 32767);
    hx::mem::MemoryAtomList out;
    ASSERT_EQ(edge.serialize(out), hx::NoError);
    EmfTile read;
    ASSERT_EQ(read.deserialize(out), hx::NoError);
    EXPECT_EQ(read.mPlacement.topLeft.xShare, 32767);
    EXPECT_EQ(read.mPlacement.topLeft.xOffset, -32768);
    EXPECT_EQ(read.mPlacement.topLeft.yShare, -32768);
}

TEST(EmfTile, CornersLieOnTheEdgesTheirSharesAndPositionsName)
{
    const hx::Rect box(10, 20, 110, 220);
    const struct {
        const char* what;
        hx::Rect box;
        hx::RelativeCorner corner;
        hx::Point expected;
    } cases[] = {
        {"full share from the left is the right edge", box, {hx::RelativeCorner::Left, hx::RelativeCorner::Top, 10000, 0, 0, 0}, {110, 20}},
        {"minus full share from the right is the left edge", box, {hx::RelativeCorner::Right, hx::RelativeCorner::Bottom, -10000, -10000, 0, 0}, {10, 20}},
        {"share truncates toward zero", box, {hx::RelativeCorner::Right, hx::RelativeCorner::Top, -3333, 0, 1, 0}, {110 - 33 + 1, 20}},
        {"empty box: edge plus offset", hx::Rect(50, 60, 50, 60), {hx::RelativeCorner::Right, hx::RelativeCorner::Bottom, 10000, -7000, 4, -6}, {54, 54}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmfTile tile;
        tile.mPlacement.topLeft = c.corner;
        tile.mPlacement.bottomRight = c.corner;
        const hx::Rect rect = tile.rectIn(c.box);
        EXPECT_EQ(hx::Point(rect.left, rect.top), c.expected);
    }
}

TEST(EmfTile, TheMessageFormLeavesTheWritersCarrierFilledAndTheReadersEmpty)
{
    const EmfTile sent = tileOf({4, 5, 6}, 0x42, true);
    EmfTile read;
    test_support::throughJson([&](sl::Message& message) { sent.serialize(message); }, read);
    EXPECT_FALSE(sent.mAdapter.empty());
    EXPECT_TRUE(read.mAdapter.empty());
    EXPECT_EQ(emfBytesOf(read), (Bytes{4, 5, 6}));
    EXPECT_EQ(read.mOption, 0x42);
    EXPECT_TRUE(read.mPlayerFlag);
    EXPECT_EQ(read.mPlacement.bottomRight.xShare, -2500);

    hx::mem::MemoryAtomList binary;
    sent.serialize(binary);
    EXPECT_EQ(bytesOf(sent.mAdapter), bytesOf(binary));
}

TEST(EmfTile, AnIndependentInflaterFindsTheFieldsWhereTheLayoutPutsThem)
{
    EmfTile tile = tileOf({0xDE, 0xAD}, 0x11, true);
    tile.mPlacement.topLeft.Set(hx::RelativeCorner::Right, -2, 3, hx::RelativeCorner::Bottom, 4, -5);
    hx::mem::MemoryAtomList form;
    ASSERT_EQ(tile.serialize(form), hx::NoError);
    test_support::TempFolder folder;
    const std::string path = folder.path() + "/tile.bin";
    {
        const Bytes bytes = bytesOf(form);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Raw deflate after the two-byte header: the stream has no final block and no checksum.
    const std::string script =
        "import struct,sys,zlib\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "u,c=struct.unpack('<II',b[:8])\n"
        "assert c==len(b)-8 and b[8]==0x68 and b[9]>>6==0 and (b[8]<<8|b[9])%31==0\n"
        "i=zlib.decompressobj(-15).decompress(b[10:8+c])\n"
        "assert len(i)==u==40,(len(i),u)\n"
        "assert struct.unpack('<hhhhii',i[0:16])==(-2,4,3,-5,1,1),struct.unpack('<hhhhii',i[0:16])\n"
        "assert struct.unpack('<BBI',i[32:38])==(0x11,1,2) and i[38:]==bytes([0xDE,0xAD])\n";
    const std::string scriptPath = folder.path() + "/check.py";
    std::ofstream(scriptPath) << script;
    EXPECT_EQ(std::system(("python3 " + scriptPath + " " + path).c_str()), 0);
}

// The content in the four stores ---------------------------------------------------------------

namespace {

template <class Store>
constexpr bool emfPaints = std::is_same_v<Store, service::WindowTypeStore4Proxy_w_Paint_Proxy>
                           || std::is_same_v<Store, service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;
template <class Store>
constexpr bool emfRecords = std::is_same_v<Store, service::WindowTypeStore4Proxy_w_Recording_Proxy>
                            || std::is_same_v<Store, service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;

template <class... A> hx::ErrorID emfEvent(sl::IExternizable& content, const std::string& method, A... args)
{
    sl::ArgContainer container;
    ((container.mArgs[container.mCount++] = &args), ...);
    return content.rawInvoke(method, container);
}

// One collector with its validity flag and the exporter the content joins.
struct EmfLayer {
    SmartPtr<service::ExportInterface::ChangeCollector> collector = new service::ExportInterface::ChangeCollector;
    SmartPtr<service::ExportInterface::IsValid> valid = new service::ExportInterface::IsValid;
    service::ExportInterface layer{collector.get(), valid};
};

// The erase flag, which only the peer's state sets otherwise.
template <class Content> class EmfProbe : public Content {
public:
    void setEraseBackground(bool erase) { this->m_eraseBackground = erase; }
};

// A content registered with a server whose channel subscribes to it, joined to a painting and
// a recording collector where its store has those layers, and placed as a shown window of the
// given size at (30, 40).
template <class Store> struct EmfRig {
    using Content = typename Store::WindowEmfContent;

    test_support::RecordingServer server{"viewer"};
    SmartPtr<EmfProbe<Content>> content{new EmfProbe<Content>};
    EmfLayer painting, recording;
    hx::Point position{30, 40};

    // Without `subscribed` the channel holds no copy of the content yet.
    explicit EmfRig(const hx::Rect& shape = hx::Rect(0, 0, 100, 60), bool subscribed = true)
    {
        content->setZozPathElements("content");
        EXPECT_TRUE(server->assignObject(content.get()));
        if (subscribed)
            content->mSubscribtionStateMatrix.Set(server.channel().id(), sl::IExternizable::Subscriber);
        content->ConnectPaintingEvents(painting.layer);
        content->ConnectRecordingEvents(recording.layer);
        place(shape, true);
        reset();
    }
    void place(const hx::Rect& shape, bool visible, unsigned fill = 0x00123456)
    {
        hx::Region covered;
        const hx::Region region = shape.isEmpty() ? hx::Region() : hx::Region(shape);
        content->UpdatePaintingRegion(position, region, covered, region, fill, ColorFilterZozAdapter(), visible);
        content->UpdateRecordingRegion(position, region, covered, region, fill, ColorFilterZozAdapter(), visible);
    }
    void reset()
    {
        painting.collector->Reset();
        recording.collector->Reset();
        server.channel().mPackages.clear();
    }
    // The content events in the packages the channel received, each with its first argument.
    std::vector<std::string> relayed() const
    {
        std::vector<std::string> seen;
        for (const auto& package : server.channel().mPackages) {
            const std::string text = test_support::textOf(package);
            for (size_t at = text.find("foo=\""); at != std::string::npos; at = text.find("foo=\"", at + 1)) {
                const size_t begin = at + 5;
                const std::string method = text.substr(begin, text.find('"', begin) - begin);
                if (method.find("Emf") == std::string::npos)
                    continue;
                const size_t value = text.find("val=\"", begin) + 5;
                seen.push_back(method + " " + text.substr(value, text.find('"', value) - value));
            }
        }
        return seen;
    }
};

template <class Store> class EmfContentStores : public ::testing::Test {};
using EmfStores = ::testing::Types<service::WindowTypeStore4Proxy, service::WindowTypeStore4Proxy_w_Paint_Proxy,
                                   service::WindowTypeStore4Proxy_w_Recording_Proxy,
                                   service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;
TYPED_TEST_SUITE(EmfContentStores, EmfStores);

} // namespace

TYPED_TEST(EmfContentStores, TwoAddsWithOneIdLeaveTheSecondTileAndBothAreSentOn)
{
    EmfRig<TypeParam> rig;
    EXPECT_EQ(emfEvent(*rig.content, "OnAddEmfEvent", 4, tileOf({1}, 1)), hx::NoError);
    EXPECT_EQ(emfEvent(*rig.content, "OnAddEmfEvent", 4, tileOf({2}, 9)), hx::NoError);
    ASSERT_EQ(rig.content->tiles().size(), 1u);
    EXPECT_EQ(rig.content->tiles().at(4).mOption, 9);
    EXPECT_EQ(emfBytesOf(rig.content->tiles().at(4)), Bytes{2});
    EXPECT_EQ(rig.relayed(), (std::vector<std::string>{"OnAddEmfEvent 4", "OnAddEmfEvent 4"}));
    // The option travels unchanged with the relayed tile.
    const std::string text = test_support::textOf(rig.server.channel().mPackages.back());
    EXPECT_NE(text.find("EmfTile"), std::string::npos) << text;
    if constexpr (emfRecords<TypeParam>) {
        EXPECT_EQ(rig.recording.collector->contentChanges(), 2u);
    }
}

TYPED_TEST(EmfContentStores, ANewSubscriberGetsTheStateThenTheTilesInIdOrder)
{
    EmfRig<TypeParam> rig(hx::Rect(0, 0, 100, 60), false);
    for (int id : {7, 3, -2, 5})
        emfEvent(*rig.content, "OnAddEmfEvent", id, tileOf({uint8_t(id)}));
    rig.reset();
    rig.content->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                      rig.server.join().id(), false, hx::NoError);
    rig.content->asyncSubscribe(rig.server.channel().id(), true);
    std::string text;
    for (const auto& package : rig.server.channel().mPackages)
        text += test_support::textOf(package);
    // The state (its one property, the erase flag) comes first; each tile travels as its one
    // byte array.
    EXPECT_LT(text.find("foo=\"Copy\""), text.find("type=\"xs:boolean\"")) << text;
    EXPECT_LT(text.find("type=\"xs:boolean\""), text.find("OnAddEmfEvent")) << text;
    EXPECT_NE(text.find("<Val type=\"EmfTile\" isComplex=\"true\">\n\t\t\t<Val type=\"sl:byteArray\""),
              std::string::npos)
        << text;
    EXPECT_EQ(rig.relayed(), (std::vector<std::string>{"OnAddEmfEvent -2", "OnAddEmfEvent 3", "OnAddEmfEvent 5",
                                                       "OnAddEmfEvent 7"}));
}

TYPED_TEST(EmfContentStores, AnEraseOfAnUnknownIdIsLoggedAndSendsNothing)
{
    EmfRig<TypeParam> rig;
    emfEvent(*rig.content, "OnAddEmfEvent", 1, tileOf({1}));
    rig.reset();
    {
        test_support::ConsoleLog log(hx::LogError);
        EXPECT_EQ(emfEvent(*rig.content, "OnEraseEmfEvent", 42), hx::NoError);
        const std::string written = log.stop();
        EXPECT_NE(written.find("delete non existing grafik: 42"), std::string::npos) << written;
        // The layer that refused the erase names its own place.
        const char* site = emfPaints<TypeParam>
                               ? "libs/service_layer/src/applicationsharing/WindowEmfContentPainting(525): P-T: $"
                               : "libs/service_layer/src/applicationsharing/WindowEmfContentProxy(213): P-T: $";
        EXPECT_NE(written.find(site), std::string::npos) << written;
        // The object's address belongs to the head, between the thread and the " : " before the text.
        static const std::regex head(R"re(P-T: \$[0-9a-f]+-\$(0x)?[0-9a-f]+, this: \$(0x)?[0-9a-f]+ : )re"
                                     R"re(delete non existing grafik: 42)re");
        EXPECT_TRUE(std::regex_search(written, head)) << written;
    }
    EXPECT_TRUE(rig.relayed().empty());
    EXPECT_EQ(rig.content->tiles().size(), 1u);
    if constexpr (emfRecords<TypeParam>) {
        EXPECT_EQ(rig.recording.collector->contentChanges(), 1u);
    }

    EXPECT_EQ(emfEvent(*rig.content, "OnEraseEmfEvent", 1), hx::NoError);
    EXPECT_TRUE(rig.content->tiles().empty());
    EXPECT_EQ(rig.relayed(), (std::vector<std::string>{"OnEraseEmfEvent 1"}));
}

TYPED_TEST(EmfContentStores, RecordEventsChangeNoTileAndSendNothing)
{
    EmfRig<TypeParam> rig;
    emfEvent(*rig.content, "OnAddEmfEvent", 1, tileOf({1}));
    rig.reset();
    EXPECT_EQ(emfEvent(*rig.content, "OnPushBackEmfRecordEvent", 1, listOf(test_support::Bytes{1, 2})), hx::NoError);
    EXPECT_EQ(emfEvent(*rig.content, "OnRemoveEmfRecordEvent", 99, 0u), hx::NoError);
    EXPECT_EQ(rig.content->tiles().size(), 1u);
    EXPECT_TRUE(rig.relayed().empty());
    EXPECT_EQ(rig.recording.collector->contentChanges(), emfRecords<TypeParam> ? 2u : 0u);
    EXPECT_EQ(rig.content->HasRecordingAbilities(), emfRecords<TypeParam>);
}

TYPED_TEST(EmfContentStores, AnEventFromAnotherChannelThanTheHomeChangesNothingAndGoesNowhere)
{
    EmfRig<TypeParam> rig;
    const int home = rig.server.join().id(), stranger = rig.server.join().id();
    rig.content->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription, home,
                                      false, hx::NoError);
    emfEvent(*rig.content, "OnAddEmfEvent", 1, tileOf({1}));
    rig.reset();
    const std::vector<std::pair<const char*, std::function<hx::ErrorID()>>> events{
        {"OnAddEmfEvent", [&] { return emfEvent(*rig.content, "OnAddEmfEvent", 2, tileOf({2})); }},
        {"OnEraseEmfEvent", [&] { return emfEvent(*rig.content, "OnEraseEmfEvent", 1); }},
        {"OnPushBackEmfRecordEvent",
         [&] { return emfEvent(*rig.content, "OnPushBackEmfRecordEvent", 1, listOf(test_support::Bytes{1, 2})); }},
        {"OnRemoveEmfRecordEvent", [&] { return emfEvent(*rig.content, "OnRemoveEmfRecordEvent", 1, 0u); }},
    };
    for (const auto& [name, send] : events) {
        SCOPED_TRACE(name);
        {
            const test_support::Receiving receiving(rig.server.server(), stranger);
            EXPECT_EQ(send(), hx::sl_InsufficientRights);
        }
        ASSERT_EQ(rig.content->tiles().size(), 1u);
        EXPECT_EQ(emfBytesOf(rig.content->tiles().at(1)), Bytes{1});
        EXPECT_TRUE(rig.relayed().empty()) << "nothing is passed on";
        EXPECT_EQ(rig.recording.collector->contentChanges() + rig.painting.collector->regionChanges(), 0u);
    }

    // The home's tile is still stored and passed on.
    {
        const test_support::Receiving receiving(rig.server.server(), home);
        EXPECT_EQ(emfEvent(*rig.content, "OnAddEmfEvent", 2, tileOf({2})), hx::NoError);
    }
    EXPECT_EQ(rig.content->tiles().size(), 2u);
    EXPECT_EQ(rig.relayed(), (std::vector<std::string>{"OnAddEmfEvent 2"}));
}

TYPED_TEST(EmfContentStores, AnUnreadableTileIsRefusedAndNotStored)
{
    EmfRig<TypeParam> rig;
    test_support::ConsoleLog log(hx::LogError);
    EXPECT_EQ(emfEvent(*rig.content, "OnAddEmfEvent", 3, EmfTile()), hx::NoError);
    EXPECT_NE(log.stop().find("OnAddEmfEvent refused"), std::string::npos);
    EXPECT_TRUE(rig.content->tiles().empty());
    EXPECT_TRUE(rig.relayed().empty());
}

namespace {

// One add or erase on a content near a ceiling, and what it leaves.
struct EmfCeilingStep {
    const char* what;
    int id;
    const EmfTile* tile; // an erase when null
    const char* refusal; // the error record's reason when the step is refused
    size_t tiles;        // the tiles held afterwards
};

// A taken step is applied and sent on; a refused add leaves the tile held under its id (or
// none), sends nothing and marks nothing in the painting or recording layer.
template <class Store> void runEmfCeilingSteps(EmfRig<Store>& rig, const std::vector<EmfCeilingStep>& steps)
{
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        rig.reset();
        const auto& tiles = rig.content->tiles();
        const hx::Emf* before = tiles.count(step.id) ? tiles.at(step.id).mEmf.get() : nullptr;
        test_support::ConsoleLog log(hx::LogError);
        if (step.tile)
            EXPECT_EQ(emfEvent(*rig.content, "OnAddEmfEvent", step.id, *step.tile), hx::NoError);
        else
            EXPECT_EQ(emfEvent(*rig.content, "OnEraseEmfEvent", step.id), hx::NoError);
        const std::string written = log.stop();
        EXPECT_EQ(tiles.size(), step.tiles);
        if (step.refusal) {
            EXPECT_NE(written.find(std::string("OnAddEmfEvent refused: ") + step.refusal), std::string::npos)
                << written;
            EXPECT_EQ(tiles.count(step.id) ? tiles.at(step.id).mEmf.get() : nullptr, before);
            EXPECT_TRUE(rig.relayed().empty());
            EXPECT_EQ(rig.painting.collector->contentChanges(), 0u);
            EXPECT_EQ(rig.recording.collector->contentChanges(), 0u);
            continue;
        }
        EXPECT_EQ(written.find("refused"), std::string::npos) << written;
        if (step.tile)
            EXPECT_EQ(tiles.at(step.id).mEmf, step.tile->mEmf);
        else
            EXPECT_EQ(tiles.count(step.id), 0u);
        const std::string event = step.tile ? "OnAddEmfEvent " : "OnEraseEmfEvent ";
        EXPECT_EQ(rig.relayed(), (std::vector<std::string>{event + std::to_string(step.id)}));
    }
}

} // namespace

TYPED_TEST(EmfContentStores, BeyondTheTileCeilingANewIdIsRefusedAndAHeldOneIsStillReplaced)
{
    constexpr int full = static_cast<int>(service::window_emf_content::cMaxTiles);
    EmfRig<TypeParam> rig(hx::Rect(0, 0, 100, 60), false);
    const EmfTile tiny = tileOf({1}), other = tileOf({2});
    for (int id = 0; id < full; ++id)
        rig.content->OnAddEmfEvent(id, tiny);
    rig.content->mSubscribtionStateMatrix.Set(rig.server.channel().id(), sl::IExternizable::Subscriber);
    runEmfCeilingSteps(rig, {
                                {"a new id", full, &tiny, "the content would hold more than 4096 tiles", 4096},
                                {"a held id", 7, &other, nullptr, 4096},
                                {"an erase", 0, nullptr, nullptr, 4095},
                                {"a new id in the freed place", full, &tiny, nullptr, 4096},
                            });
}

TYPED_TEST(EmfContentStores, BeyondTheByteCeilingAnAddIsRefusedCountingWithoutTheTileItReplaces)
{
    constexpr uint64_t ceiling = service::window_emf_content::cMaxTileBytes;
    EmfRig<TypeParam> rig;
    const EmfTile half = tileOf(Bytes(ceiling / 2 - EmfTile::cHeadLength)), tiny = tileOf({1});
    const char* beyond = "the content's tiles would hold more than 64 MiB";
    runEmfCeilingSteps(rig, {
                                {"one half", 1, &half, nullptr, 1},
                                {"the other half fills the content", 2, &half, nullptr, 2},
                                {"a new tile beyond", 3, &tiny, beyond, 2},
                                {"a smaller tile replaces a half", 2, &tiny, nullptr, 2},
                                {"a new tile in the bytes freed", 3, &tiny, nullptr, 3},
                                {"a replacement growing beyond", 2, &half, beyond, 3},
                                {"an erase", 1, nullptr, nullptr, 2},
                                {"the growth after it", 2, &half, nullptr, 2},
                            });
}

TYPED_TEST(EmfContentStores, AbilitiesAndRelayAnswersFollowTheStore)
{
    EmfRig<TypeParam> rig;
    EXPECT_EQ(rig.content->HasPaintingAbilities(), emfPaints<TypeParam> ? hx::NoError : hx::dl_ServiceNotSupported);
    hx::Bitmap target(4, 4, false);
    EXPECT_EQ(rig.content->Paint(target, false), emfPaints<TypeParam> ? hx::NoError : hx::dl_ServiceNotSupported);
    EXPECT_EQ(rig.content->HasServerAbilities(), hx::dl_ServiceNotSupported);
    const hx::StatBitArray none(hx::Point(1, 1));
    EXPECT_TRUE(rig.content->BroadcastDelta(none, nullptr, none));
    hx::Rectlist covered;
    rig.content->UpdateServerRegion(hx::Point(), hx::Region(hx::Rect(0, 0, 9, 9)), covered, hx::Region(), 0,
                                    ColorFilterZozAdapter(), true);
    EXPECT_TRUE(covered.empty());
    EXPECT_STREQ(TypeParam::WindowEmfContent::getStaticTypeInfo()->GetXmlName_c_str(), "WindowEmfContent");
}

// The painting layer ---------------------------------------------------------------------------------

namespace {

template <class Store> class EmfPaintingStores : public ::testing::Test {
protected:
    // The classifier's colour keys, which the service layer's start makes.
    void SetUp() override { service::bmp_processing::InitializeShiftedColorTable(); }
};
using EmfPaintStores =
    ::testing::Types<service::WindowTypeStore4Proxy_w_Paint_Proxy, service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;
TYPED_TEST_SUITE(EmfPaintingStores, EmfPaintStores);

uint32_t emfPixel(const hx::Bitmap& bitmap, int x, int y) { return bitmap.pixels()[y * bitmap.width() + x]; }

} // namespace

TYPED_TEST(EmfPaintingStores, TheContentIsPlayedInBandsOfFortyEightRows)
{
    const struct {
        int rows;
        int bands;
    } cases[] = {{1, 1}, {48, 1}, {49, 2}, {96, 2}, {97, 3}, {100, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        EmfRig<TypeParam> rig(hx::Rect(0, 0, 20, c.rows));
        EXPECT_EQ(rig.content->bandsPlayed(), c.bands);
        ASSERT_NE(rig.content->band(), nullptr);
        EXPECT_EQ(rig.content->band()->height(), 48);
        // The tile grids hold whole bands.
        EXPECT_GE(rig.content->layered().size().y, c.bands * 3);
        EXPECT_FALSE(rig.content->refreshTimerRuns());
    }
}

TYPED_TEST(EmfPaintingStores, OnlyAChangedRegionOrAWindowTurningVisiblePlaysAgain)
{
    EmfRig<TypeParam> rig(hx::Rect(0, 0, 100, 100));
    const int first = rig.content->bandsPlayed();
    rig.place(hx::Rect(0, 0, 100, 100), true);
    EXPECT_EQ(rig.content->bandsPlayed(), first);

    // Invisible: the region is kept, nothing is played, an erase still updates the pictures.
    rig.place(hx::Rect(0, 0, 100, 200), false);
    emfEvent(*rig.content, "OnAddEmfEvent", 1, tileOf({1}));
    rig.reset();
    emfEvent(*rig.content, "OnEraseEmfEvent", 1);
    EXPECT_TRUE(rig.content->tiles().empty());
    EXPECT_EQ(rig.content->bandsPlayed(), first);
    EXPECT_EQ(rig.painting.collector->contentChanges(), 0u);

    rig.place(hx::Rect(0, 0, 100, 200), true);
    EXPECT_EQ(rig.content->bandsPlayed(), first + 5);
    // An add only invalidates.
    emfEvent(*rig.content, "OnAddEmfEvent", 2, tileOf({2}));
    EXPECT_EQ(rig.content->bandsPlayed(), first + 5);
}

TYPED_TEST(EmfPaintingStores, TheBandGrowsWithTheWindowAndNeverShrinks)
{
    EmfRig<TypeParam> rig(hx::Rect(0, 0, 100, 30));
    EXPECT_EQ(rig.content->band()->size(), hx::Point(100, 48));
    rig.place(hx::Rect(0, 0, 200, 30), true);
    EXPECT_EQ(rig.content->band()->size(), hx::Point(200, 48));
    rig.place(hx::Rect(0, 0, 50, 30), true);
    EXPECT_EQ(rig.content->band()->size(), hx::Point(200, 48));
    // An empty window plays nothing but keeps the band.
    const int played = rig.content->bandsPlayed();
    rig.place(hx::Rect(), true);
    EXPECT_EQ(rig.content->bandsPlayed(), played);
    EXPECT_EQ(rig.content->band()->size(), hx::Point(200, 48));
}

TYPED_TEST(EmfPaintingStores, ReplacingATileInvalidatesTheOldAndTheNewRectangle)
{
    EmfRig<TypeParam> rig(hx::Rect(0, 0, 100, 100));
    EmfTile left = tileOf({1});
    left.mPlacement.topLeft.Set(hx::RelativeCorner::Left, 0, 0, hx::RelativeCorner::Top, 0, 0);
    left.mPlacement.bottomRight.Set(hx::RelativeCorner::Left, 0, 10, hx::RelativeCorner::Top, 0, 10);
    EmfTile right = left;
    right.mPlacement.topLeft.Set(hx::RelativeCorner::Right, 0, -10, hx::RelativeCorner::Bottom, 0, -10);
    right.mPlacement.bottomRight.Set(hx::RelativeCorner::Right, 0, 0, hx::RelativeCorner::Bottom, 0, 0);
    emfEvent(*rig.content, "OnAddEmfEvent", 1, left);
    rig.reset();
    emfEvent(*rig.content, "OnAddEmfEvent", 1, right);
    hx::Region invalid;
    rig.painting.collector->GetAndResetContentChange(&invalid);
    hx::Region expected(hx::Rect(30, 40, 40, 50));
    expected.AddRect(hx::Rect(120, 130, 130, 140));
    EXPECT_TRUE(invalid.equals(expected)) << invalid;
}

TYPED_TEST(EmfPaintingStores, TheEraseFlagDecidesWhetherABandStartsFromTheFillColour)
{
    for (bool erase : {false, true}) {
        SCOPED_TRACE(erase);
        EmfRig<TypeParam> rig{hx::Rect()};
        rig.content->setEraseBackground(true);
        rig.place(hx::Rect(0, 0, 32, 48), true, 0xAA111111);
        EXPECT_EQ(emfPixel(*rig.content->band(), 5, 5), 0x00111111u);
        rig.content->setEraseBackground(erase);
        rig.place(hx::Rect(0, 0, 32, 96), true, 0x00222222);
        EXPECT_EQ(emfPixel(*rig.content->band(), 5, 5), erase ? 0x00222222u : 0x00111111u);
    }
}

TYPED_TEST(EmfPaintingStores, PaintingShowsTheLayeredImageInsideTheTargetsClip)
{
    EmfRig<TypeParam> rig{hx::Rect()};
    rig.content->setEraseBackground(true);
    rig.place(hx::Rect(0, 0, 32, 32), true, 0x0000FF00);
    hx::Bitmap target(100, 100, false, 0x000000FF);
    target.SetClipping(hx::Region(hx::Rect(0, 0, 40, 100)));
    EXPECT_EQ(rig.content->Paint(target, false), hx::NoError);
    // The codec may round the colour a little.
    const uint32_t painted = emfPixel(target, 35, 45);
    EXPECT_GE((painted >> 8) & 0xFF, 0xF0u) << std::hex << painted;
    EXPECT_LE(painted & 0xFF, 0x08u) << std::hex << painted;
    // Outside the clip and outside the window nothing changes.
    EXPECT_EQ(emfPixel(target, 45, 45), 0x000000FFu);
    EXPECT_EQ(emfPixel(target, 35, 75), 0x000000FFu);

    hx::Bitmap unsized;
    EXPECT_EQ(rig.content->Paint(unsized, false), hx::NoError);
    EXPECT_FALSE(unsized.hasBuffer());
}

TYPED_TEST(EmfPaintingStores, AnOpaqueShownWindowCoversItsLargestRectangle)
{
    EmfRig<TypeParam> rig;
    const hx::Region shape(hx::Rect(0, 0, 50, 20));
    const struct {
        const char* what;
        bool visible;
        int16_t alpha;
        bool covers;
    } cases[] = {{"opaque and shown", true, 0, true}, {"hidden", false, 0, false}, {"transparent", true, 80, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ColorFilterZozAdapter filter;
        filter.offsets[hx::ColorFilter::Alpha] = c.alpha;
        filter.offsetsActive = c.alpha != 0;
        hx::Region covered;
        rig.content->UpdatePaintingRegion(hx::Point(5, 6), shape, covered, shape, 0, filter, c.visible);
        EXPECT_EQ(covered.equals(hx::Region(hx::Rect(5, 6, 55, 26))), c.covers) << covered;
    }
    // At the far edge of the coordinate range the covered box ends at the edge, not wrapped.
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    hx::Region covered;
    rig.content->UpdatePaintingRegion(hx::Point(most - 5, 6), shape, covered, shape, 0, ColorFilterZozAdapter(), true);
    EXPECT_TRUE(covered.equals(hx::Region(hx::Rect(most - 5, 6, most, 26)))) << covered;
}

TYPED_TEST(EmfPaintingStores, PaintingOnOneThreadWhileEventsArriveOnAnother)
{
    EmfRig<TypeParam> rig(hx::Rect(0, 0, 64, 96));
    std::atomic<bool> done{false};
    std::thread painter([&] {
        hx::Bitmap target(128, 160, false);
        // A pause between paints, as a view's frames have: the lock lets a reader that takes it
        // again at once keep a waiting writer out, so a painter without one starved the events
        // for minutes on a busy machine.
        while (!done.load()) {
            rig.content->Paint(target, false);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 40; ++i) {
        emfEvent(*rig.content, "OnAddEmfEvent", i % 5, tileOf({uint8_t(i)}));
        emfEvent(*rig.content, "OnEraseEmfEvent", (i + 2) % 5);
        rig.place(hx::Rect(0, 0, 64 + 16 * (i % 3), 96), true, 0x00010101u * uint32_t(i));
    }
    done = true;
    painter.join();
    EXPECT_LE(rig.content->tiles().size(), 5u);
}

namespace {

// A player of pictures that change over time: it draws nothing and asks to be played again.
class RefreshingEmf : public hx::Emf {
public:
    bool BitBlt(hx::Bitmap&, const hx::Point&, const hx::RelativeRectRegion&, bool,
                const hx::configuration::PropertyStoreInterface*) override
    {
        return true;
    }
};

EmfTile refreshingTile()
{
    EmfTile tile = tileOf({1});
    tile.mEmf = new RefreshingEmf;
    return tile;
}

} // namespace

TYPED_TEST(EmfPaintingStores, ThePaintedWindowShowsThePlaceholderPicture)
{
    // The picture's own size gives two bands, the second half filled, and a half row of tiles;
    // twice its size three bands of scaled pixels. Both factors step exactly in floating point,
    // so every pixel's source is unambiguous.
    const struct {
        int factor;
        int bands;
    } cases[] = {{1, 2}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        EmfRig<TypeParam> rig{hx::Rect()};
        emfEvent(*rig.content, "OnAddEmfEvent", 1, tileOf({1}));
        rig.place(hx::Rect(0, 0, 128 * c.factor, 72 * c.factor), true, 0x00FF00FF);
        EXPECT_EQ(rig.content->bandsPlayed(), c.bands);

        constexpr uint32_t kAround = 0x00010203;
        hx::Bitmap target(300, 200, false, kAround);
        target.SetClipping(hx::Region(hx::Rect(0, 0, 300, 200)));
        ASSERT_EQ(rig.content->Paint(target, false), hx::NoError);

        const SmartPtr<hx::Bitmap> golden = test_support::placeholderScaled(c.factor);
        ASSERT_EQ(golden->size(), hx::Point(128 * c.factor, 72 * c.factor));
        const hx::Rect window(30, 40, 30 + golden->width(), 40 + golden->height());
        int differences = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const bool inside = x >= window.left && x < window.right && y >= window.top && y < window.bottom;
                const uint32_t expected =
                    inside ? golden->getPixel(hx::Point(x - window.left, y - window.top)) : kAround;
                if ((emfPixel(target, x, y) & 0xFFFFFF) != expected && differences++ < 5)
                    ADD_FAILURE() << "at " << x << ", " << y << std::hex << ": " << emfPixel(target, x, y)
                                  << " instead of " << expected;
            }
        EXPECT_EQ(differences, 0);
    }
}

TYPED_TEST(EmfPaintingStores, ARefreshRequestRunsTheTimerUntilARenderingWithoutOne)
{
    test_support::SteppedTimer clock;
    const hx::Rect shape(0, 0, 64, 48);
    clock.ticks(1);
    const size_t idle = clock.timer().activeTimers();
    {
        EmfRig<TypeParam> rig{hx::Rect()};
        // The timers of the rig's server.
        clock.ticks(1);
        const size_t others = clock.timer().activeTimers();
        // The player of this platform never asks.
        emfEvent(*rig.content, "OnAddEmfEvent", 1, tileOf({1}));
        rig.place(shape, true);
        EXPECT_FALSE(rig.content->refreshTimerRuns());
        clock.ticks(1);
        EXPECT_EQ(clock.timer().activeTimers(), others);

        emfEvent(*rig.content, "OnAddEmfEvent", 2, refreshingTile());
        rig.place(hx::Rect(0, 0, 64, 96), true);
        ASSERT_TRUE(rig.content->refreshTimerRuns());
        const int played = rig.content->bandsPlayed();
        rig.reset();

        // Every 12 ticks of 16 ms the tick comes, and plays and invalidates nothing.
        for (int i = 0; i < 13 && rig.content->lastRefreshQs() == 0; ++i)
            clock.ticks(1);
        EXPECT_EQ(clock.timer().activeTimers(), others + 1);
        const unsigned long first = rig.content->lastRefreshQs();
        ASSERT_NE(first, 0u);
        clock.ticks(11);
        EXPECT_EQ(rig.content->lastRefreshQs(), first);
        clock.ticks(1);
        EXPECT_EQ(rig.content->lastRefreshQs(), first + 12 * clock.timer().tickQs());
        EXPECT_EQ(rig.content->bandsPlayed(), played);
        EXPECT_EQ(rig.painting.collector->contentChanges(), 0u);

        // Hidden, a new shape renders nothing and leaves the timer alone.
        rig.place(shape, false);
        EXPECT_TRUE(rig.content->refreshTimerRuns());
        EXPECT_EQ(rig.content->bandsPlayed(), played);

        // Shown with an empty shape stops it; shown again with a shape starts it again.
        rig.place(hx::Rect(), true);
        EXPECT_FALSE(rig.content->refreshTimerRuns());
        clock.ticks(1);
        EXPECT_EQ(clock.timer().activeTimers(), others);
        rig.place(shape, true);
        EXPECT_TRUE(rig.content->refreshTimerRuns());

        // A rendering in which no player asks stops it.
        emfEvent(*rig.content, "OnEraseEmfEvent", 2);
        EXPECT_FALSE(rig.content->refreshTimerRuns());
        clock.ticks(1);
        EXPECT_EQ(clock.timer().activeTimers(), others);

        // The content goes with its timer running.
        emfEvent(*rig.content, "OnAddEmfEvent", 2, refreshingTile());
        emfEvent(*rig.content, "OnEraseEmfEvent", 1);
        ASSERT_TRUE(rig.content->refreshTimerRuns());
        clock.ticks(1);
        EXPECT_EQ(clock.timer().activeTimers(), others + 1);
    }
    clock.ticks(1);
    EXPECT_EQ(clock.timer().activeTimers(), idle);
}
