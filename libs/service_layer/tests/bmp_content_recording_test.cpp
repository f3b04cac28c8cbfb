// The bitmap window content's recording layer: with a recorder connected, every update goes to
// it as one PNG and one JPEG per rectangle before it moves on, and every serialisation adds the
// whole picture; without one nothing is encoded. The images are checked with pngcheck and djpeg.
#include "applicationsharing/WindowTypeStore.h"
#include "applicationsharing/WindowTypeStoreRegistry.h"
#include "graphic/Bitmap.h"
#include "SerializationLifetime.h"
#include "command_line/CommandLine.h"
#include "presentation/XmlMessage.h"
#include "recording/flash/SWF_Movie.h"
#include "support/BmpContentEncoder.h"
#include "support/RemotableTestClasses.h"
#include "support/SyntheticFrames.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace sbp = service::bmp_processing;
using hx::mem::MemoryAtomList;
using Registered = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using RecordingOnly = service::WindowTypeStore4Proxy_w_Recording_Proxy;
using test_support::kFrameHeight;
using test_support::kFrameWidth;

// One recorded image event as the recorder reads it.
struct RecordedRects {
    // Counted in tiles of 16 x 16 pixels: a region of 40 x 30 stands for a picture of 640 x 480.
    // The fields follow the order of the event's parameters, on which the brace initialisation in
    // onSetRectsEvent relies.
    hx::Region region;
    // An image comes in two parts; head followed by body gives the whole file.
    MemoryAtomList pngHead, pngBody;
    // This default and that of number differ from the false and 0 the tests expect, so a field
    // left unfilled would fail its check.
    bool flag = true;
    MemoryAtomList jpegHead, jpegBody;
    unsigned number = 1;
    std::string id;
};

// Plays the recorder's side: takes the image events of the bitmap content.
class RectsCatcher : public sl::IExternizable {
    SL_REFLECTED_CLASS(RectsCatcher, "test::RectsCatcher")
public:
    static void describe(sl::ClassDescription<RectsCatcher>& c)
    {
        c.base<sl::IExternizable>();
        // Registered under the name by which the content sends the event, not under the catcher's
        // own class name; dispatch finds the handler by that text.
        c.method<&RectsCatcher::onSetRectsEvent>("WindowBmpContentType::onSetRectsEvent", sl::AddressLabel::EVENT);
    }
    void onSetRectsEvent(hx::Region& region, MemoryAtomList& pngHead, MemoryAtomList& pngBody, bool& flag,
                         MemoryAtomList& jpegHead, MemoryAtomList& jpegBody, unsigned int number, const std::string& id)
    {
        caught.push_back({region, pngHead, pngBody, flag, jpegHead, jpegBody, number, id});
    }

    std::vector<RecordedRects> caught;
};

// A content on a server whose network channel and (once joined) recorder subscribe to it.
template <class Store> struct RecordingRig {
    using Content = typename Store::WindowBmpContent;

    RecordingRig()
    {
        // Content and catcher get the same path on their two servers, so a package addressed to
        // the content on one side finds the catcher on the other.
        content->setZozPathElements("content");
        catcher->setZozPathElements("content");
        EXPECT_TRUE(server->assignObject(content.get()));
        EXPECT_TRUE(player->assignObject(catcher.get()));
        // The receiving half of the subscription: the catcher counts as subscribed on the player's
        // channel, so that the events dispatched there are meant for it.
        catcher->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                      player.channel().id(), false, hx::NoError);
        // The network channel subscribes from the start. An image wrongly sent to it would
        // therefore be counted by imagesOnNetwork.
        content->mSubscribtionStateMatrix.Set(server.channel().id(), sl::IExternizable::Subscriber);
    }
    // A recorder that joined the server but records nothing subscribes to no content.
    void joinRecorder() { recorder = &server.join(sl::RECORDER_CONNECTOR); }
    // Joins a recorder if none has joined yet, then subscribes it to the content. Tests that need
    // the state in between call joinRecorder first.
    void connectRecorder()
    {
        if (!recorder)
            joinRecorder();
        content->mSubscribtionStateMatrix.Set(recorder->id(), sl::IExternizable::Subscriber);
    }
    // The image events the recorder received since the last call.
    std::vector<RecordedRects> recorded()
    {
        // Cleared first, and the recorder's packages after dispatch, so each call returns the new
        // events and none twice. Without a recorder the result is empty.
        catcher->caught.clear();
        if (!recorder)
            return {};
        for (const auto& package : recorder->mPackages)
            for (const auto& command : test_support::dispatch(player.server(), package, player.channel().id()))
                EXPECT_EQ(command.result.first, hx::NoError) << command.method;
        recorder->mPackages.clear();
        return catcher->caught;
    }
    int imagesOnNetwork() const { return server.channel().calls("WindowBmpContentType::onSetRectsEvent"); }

    // The servers are declared before content and catcher, so they are destroyed after the rig has
    // let go of both.
    test_support::RecordingServer server{"viewer"};
    test_support::RecordingServer player{"player"};
    SmartPtr<Content> content{new Content};
    SmartPtr<RectsCatcher> catcher{new RectsCatcher};
    // Not owned by the rig; null until joinRecorder has run.
    test_support::RecordingChannel* recorder = nullptr;
};

// Plays one encoded update into a content as if it had arrived from the sender. The palette goes
// first, so it is in place when the tiles that follow are handled.
template <class C> void recDeliver(C& content, test_support::BandUpdate update)
{
    if (update.hasPalette)
        content.OnUpdatePaletteEvent(update.palette);
    auto& a = update.region;
    content.OnSetRegionEvent(a.compressorId, a.compressorState, a.paletteRegion, a.dctRegion, a.paletteRuns,
                             a.dctDelta, a.dctRuns, a.dataLength, a.tileData);
}

// Joins head and body into one file for the outside decoders and returns its path. An empty head
// adds nothing, as with the JPEGs here.
std::string recWrite(const test_support::TempFolder& folder, const std::string& name, const MemoryAtomList& head,
                     const MemoryAtomList& body)
{
    const std::string path = folder / name;
    std::ofstream out(path, std::ios::binary);
    for (const MemoryAtomList* part : {&head, &body}) {
        std::string bytes;
        part->peek(bytes);
        out << bytes;
    }
    return path;
}

// Exit code and standard output of a program.
std::pair<int, std::string> recRun(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    // execvp needs a null pointer as the end of the list. The other pointers refer to the strings
    // in command, which stay alive throughout the call.
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return {-1, {}};
    const pid_t child = fork();
    if (child == 0) {
        // The child's standard output becomes the write end of the pipe; both original descriptors
        // can then be closed. Standard error is left as it is and not captured.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execvp(argv[0], argv.data());
        // Reached only when the program could not be started. _exit leaves without running the
        // exit handlers and stream buffers copied from the test process; 127 is the shell's code
        // for a command not found.
        _exit(127);
    }
    // The parent must close its own write end, or the read loop would never see the end of the
    // output.
    close(out[1]);
    std::string text;
    char buffer[4096];
    // Everything is read before waitpid: a child with more output than the pipe holds would
    // otherwise block while the parent waits for it to exit.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A program ended by a signal has no exit code and gives -1, as a failed pipe does.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Pixels row by row from the top, three bytes each in the order red, green, blue, with no padding
// between rows.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The JPEG decoded by djpeg.
Picture recDjpeg(const std::string& jpeg)
{
    Picture picture;
    const std::string ppm = jpeg + ".ppm";
    const auto [code, out] =
        recRun({"djpeg", "-pnm", "-outfile", ppm, jpeg});
    EXPECT_EQ(code, 0) << jpeg;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture.width >> picture.height >> maxValue;
    // Exactly one white-space byte separates the PPM header from the samples. Left unread, it
    // would shift every colour value by one byte.
    in.get();
    // P6 is the binary colour form with three bytes a pixel, which the size below relies on: 640 x
    // 480 takes 921600 bytes.
    EXPECT_EQ(magic, "P6");
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
    return picture;
}

// Splits a region into its rectangles. The tests expect one image for each, in this order.
std::vector<hx::Rect> recRects(const hx::Region& region)
{
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    return std::vector<hx::Rect>(rects.begin(), rects.end());
}

// The text the content gives an image: serial number in the upper 16 bits, image count in the
// lower. Serial 1 and count 2 read "img id: 0x10002".
std::string recId(uint32_t id)
{
    char text[32];
    std::snprintf(text, sizeof text, "img id: 0x%x", id);
    return text;
}

} // namespace

TEST(BmpContentRecording, EachRectangleOfAnUpdateReachesTheRecorderAsAPngAndAJpegOfTheReceivedTiles)
{
    RecordingRig<Registered> rig;
    test_support::TempFolder folder;
    rig.connectRecorder();
    hx::Region occluders;
    const hx::Region frame(hx::Rect(0, 0, kFrameWidth, kFrameHeight));
    // Makes the whole frame the area to paint, with no occluders, so that Paint below can draw
    // every tile that arrives.
    rig.content->UpdatePaintingRegion(hx::Point(0, 0), frame, occluders, frame, 0x00ffffff,
                                      service::applicationsharing::ColorFilterZozAdapter(), true);
    test_support::BmpContentEncoder encoder;
    // Kept across all four updates, like the content's own display, so each Paint adds to what the
    // earlier ones drew.
    hx::Bitmap painted(kFrameWidth, kFrameHeight, false, 0);
    painted.PushState();
    painted.SetClipping(frame);
    // Runs on over all updates, because the content numbers its images one after another and does
    // not start again with each update.
    int images = 0;
    int comparedSamples = 0;
    for (const auto* source : {&test_support::mixedFrame(), &test_support::photoFrame()}) {
        for (int band : {2, 9}) {
            SCOPED_TRACE(band);
            const test_support::BandUpdate update = encoder.encodeBand(*source, band);
            // An update may bring palette tiles and DCT tiles; the images cover both kinds
            // together.
            const hx::Region region = update.region.paletteRegion.Union(update.region.dctRegion);
            recDeliver(*rig.content, update);
            ASSERT_EQ(rig.content->Paint(painted, false), hx::NoError);
            const std::vector<RecordedRects> recorded = rig.recorded();
            const std::vector<hx::Rect> rects = recRects(region);
            ASSERT_EQ(recorded.size(), rects.size());
            for (size_t r = 0; r < rects.size(); ++r, ++images) {
                const RecordedRects& event = recorded[r];
                const hx::Rect& rect = rects[r];
                EXPECT_TRUE(event.region.equals(hx::Region(rect)));
                EXPECT_EQ(event.id, recId(uint32_t(rig.content->serial()) << 16 | images));
                EXPECT_FALSE(event.flag);
                EXPECT_EQ(event.number, 0u);
                // The JPEG comes whole in its body, unlike the PNG, which may use both parts.
                EXPECT_TRUE(event.jpegHead.empty());
                const std::string name = std::to_string(images);
                const auto [code, report] =
                    recRun({"pngcheck", recWrite(folder, name + ".png", event.pngHead, event.pngBody)});
                EXPECT_EQ(code, 0) << report;
                const std::string size = std::to_string(rect.width() * 16) + "x" + std::to_string(rect.height() * 16);
                EXPECT_NE(report.find("(" + size + ", 8-bit palette"), std::string::npos) << report;
                // The JPEG shows the DCT tiles as the viewer paints them.
                const Picture jpeg = recDjpeg(recWrite(folder, name + ".jpg", event.jpegHead, event.jpegBody));
                ASSERT_EQ(jpeg.width, rect.width() * 16);
                ASSERT_EQ(jpeg.height, rect.height() * 16);
                double error = 0;
                int samples = 0;
                for (int y = 0; y < jpeg.height; ++y)
                    for (int x = 0; x < jpeg.width; ++x) {
                        // The image starts at its rectangle's corner, the painted bitmap at the
                        // frame's. With rect.left 2, column 5 of the JPEG is pixel 37 of the
                        // frame, which lies in tile 37 / 16 = 2.
                        const hx::Point at(rect.left * 16 + x, rect.top * 16 + y);
                        // Palette tiles are painted over the DCT tiles.
                        const hx::Point tile(at.x / 16, at.y / 16);
                        if (!rig.content->mDisplayBitmap.GetTile(tile, sbp::LAYER_DCT) ||
                            rig.content->mDisplayBitmap.GetTile(tile, sbp::LAYER_PALETTE))
                            continue;
                        // Painted pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0
                        // to 7, in rows of kFrameWidth.
                        const uint32_t shown = painted.pixels()[at.y * kFrameWidth + at.x];
                        const uint8_t* got = &jpeg.rgb[(size_t(y) * jpeg.width + x) * 3];
                        error += std::abs(int(got[0]) - int(shown >> 16 & 0xff)) +
                                 std::abs(int(got[1]) - int(shown >> 8 & 0xff)) + std::abs(int(got[2]) - int(shown & 0xff));
                        samples += 3;
                    }
                // A rectangle of palette tiles alone leaves nothing to compare, and the mean would
                // divide by zero.
                if (samples) {
                    EXPECT_LT(error / samples, 1.5) << "mean difference per channel over " << samples;
                }
                comparedSamples += samples;
            }
        }
    }
    // At least one image for each of the four updates, from two frames with two bands each.
    EXPECT_GE(images, 4);
    // Guards against a test that passes because no pixel qualified. A tile gives 256 * 3 = 768
    // samples, so at least 14 tiles must have been compared.
    EXPECT_GT(comparedSamples, 10000) << "DCT tiles were compared";
    EXPECT_EQ(rig.imagesOnNetwork(), 0) << "the images go to recorders only";
}

namespace {
// Tests of this suite run once for each store below: the registered one, which paints and records,
// and the one that records only.
template <class Store> class BmpRecordingStores : public ::testing::Test {};
using RecordingStores = ::testing::Types<Registered, RecordingOnly>;
TYPED_TEST_SUITE(BmpRecordingStores, RecordingStores);
} // namespace

TYPED_TEST(BmpRecordingStores, ThreeRectanglesGiveThreeImagesWithConsecutiveIdsThenOneMerge)
{
    RecordingRig<TypeParam> rig;
    auto& content = *rig.content;
    // Right and bottom edges are exclusive, so the three separate rectangles cover 2, 2 and 3
    // tiles. The 5 x 5 bit array is just large enough for them.
    hx::Region region(hx::Rect(0, 0, 2, 1));
    region.AddRect(hx::Rect(3, 2, 5, 3));
    region.AddRect(hx::Rect(1, 4, 4, 5));
    hx::BitArray changed(hx::Point(5, 5));
    changed.Set(region);
    // The receive bitmap holds decoded tiles, as after the relay layer's decoding; a merge
    // moves them on.
    const auto receive = [&] {
        // A second content does the decoding, and its tiles are then copied into the receive
        // bitmap under test. Nothing passes through the tested content's own update events, so no
        // image is made on the way.
        SmartPtr<typename RecordingRig<TypeParam>::Content> source = new typename RecordingRig<TypeParam>::Content;
        test_support::BmpContentEncoder encoder;
        for (int band : {0, 1})
            recDeliver(*source, encoder.encodeBand(test_support::mixedFrame(), band));
        const hx::Point size = source->mDisplayBitmap.size();
        hx::BitArray all(size);
        all.Set(hx::Rect(0, 0, size.x, size.y));
        content.mReceiveBitmap.Update(hx::Point(0, 0), source->mDisplayBitmap, hx::Rect(0, 0, size.x, size.y),
                                      sbp::LAYER_PALETTE, sbp::LAYER_NONE, all);
    };
    const auto hasTile = [](const sbp::LayeredBitmapEx& bitmap, const hx::Point& at) {
        return bitmap.GetTile(at, sbp::LAYER_PALETTE) || bitmap.GetTile(at, sbp::LAYER_DCT);
    };
    receive();

    // Without a recorder, or with one that does not subscribe, nothing is encoded and no
    // image is counted.
    content.UpdateBitmapWithDelta(sbp::LAYER_PALETTE, sbp::LAYER_REFERENCE, region, changed, nullptr, true);
    EXPECT_TRUE(rig.recorded().empty());
    EXPECT_EQ(rig.imagesOnNetwork(), 0);
    // (The image ids below start at 0: no image was made here.)
    rig.joinRecorder();
    content.UpdateBitmapWithDelta(sbp::LAYER_PALETTE, sbp::LAYER_REFERENCE, region, changed, nullptr, true);
    EXPECT_TRUE(rig.recorded().empty());

    rig.connectRecorder();
    // The two merges above already moved tiles to the display, so it is cleared and the receive
    // bitmap filled again. Otherwise the last check could not tell what the recorded merge did.
    content.mDisplayBitmap.ClearContent();
    receive();
    // Noted before the merge, as the merge empties these places in the receive bitmap. A place in
    // the region without a decoded tile is left out, since nothing can move there.
    std::vector<hx::Point> moved;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if (hasTile(content.mReceiveBitmap, hx::Point(x, y)) && region.PointInRegion(hx::Point(x, y)))
                moved.emplace_back(x, y);
    ASSERT_GT(moved.size(), 3u);
    content.UpdateBitmapWithDelta(sbp::LAYER_PALETTE, sbp::LAYER_REFERENCE, region, changed, nullptr, true);
    const std::vector<RecordedRects> recorded = rig.recorded();
    const std::vector<hx::Rect> rects = recRects(region);
    ASSERT_EQ(rects.size(), 3u);
    ASSERT_EQ(recorded.size(), 3u);
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_TRUE(recorded[n].region.equals(hx::Region(rects[n]))) << n;
        // Counts 0, 1 and 2: the two merges without a subscribed recorder used up no numbers.
        EXPECT_EQ(recorded[n].id, recId(uint32_t(content.serial()) << 16 | n));
    }
    // Each image shows its rectangle's tiles: more than the fill of an empty one.
    for (const RecordedRects& event : recorded)
        EXPECT_GT(event.pngBody.length() + event.jpegBody.length(), 0u);
    // The merge took the region's tiles, and only those.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const hx::Point at(x, y);
            const bool wasMoved = std::find(moved.begin(), moved.end(), at) != moved.end();
            EXPECT_EQ(hasTile(content.mDisplayBitmap, at), wasMoved) << x << "," << y;
        }

    // A palette update reaches the display bitmap with the merge, the receive bitmap not.
    sbp::PaletteUpdate palette;
    palette.mTableColors[7] = 0x123456;
    // An empty region with a palette: no tile moves, yet the new colours must still be taken over.
    content.UpdateBitmapWithDelta(sbp::LAYER_PALETTE, sbp::LAYER_REFERENCE, hx::Region(), hx::BitArray(hx::Point(1, 1)),
                                  &palette, true);
    EXPECT_EQ(content.mDisplayBitmap.palette()[7], 0x123456u);
    EXPECT_NE(content.mReceiveBitmap.palette()[7], 0x123456u);
    EXPECT_TRUE(rig.recorded().empty()) << "an empty region has no image";

    EXPECT_TRUE(content.HasRecordingAbilities());
    // Recording must not claim any area for itself, so the covered region has to come back as it
    // went in.
    hx::Region covered(hx::Rect(0, 0, 1, 1));
    content.UpdateRecordingRegion(hx::Point(5, 5), region, covered, region, 0, {}, true);
    EXPECT_TRUE(covered.equals(hx::Region(hx::Rect(0, 0, 1, 1))));
    hx::Bitmap target(8, 8, false, 0);
    // The recording-only store has no layer that paints and says so with dl_ServiceNotSupported;
    // recording works in both stores.
    if constexpr (std::is_same_v<TypeParam, RecordingOnly>) {
        EXPECT_EQ(content.HasPaintingAbilities(), hx::dl_ServiceNotSupported);
        EXPECT_EQ(content.Paint(target, false), hx::dl_ServiceNotSupported);
    } else {
        EXPECT_EQ(content.HasPaintingAbilities(), hx::NoError);
    }
}

TYPED_TEST(BmpRecordingStores, ASerialisedContentSendsItsWholePictureToTheRecordersAmongItsDestinations)
{
    // The layers decide which images are made: a JPEG from the DCT layer, a PNG from the palette
    // layer.
    const struct {
        const char* what;
        bool dct;
        bool palette;
    } cases[] = {{"DCT only", true, false}, {"palette only", false, true}, {"no layer", false, false}};
    test_support::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRig<TypeParam> rig;
        auto& content = *rig.content;
        sl::XmlMessage unrecorded;
        // Serialised once with no recorder present. The first recorded image below must still have
        // count 0, so this run may not use up a number.
        content.serialize(unrecorded);
        EXPECT_TRUE(rig.recorded().empty()) << "no recorder connected";
        rig.connectRecorder();
        ASSERT_EQ(content.mDisplayBitmap.Resize(hx::Point(40, 30)), hx::NoError);
        for (const auto& [wanted, layer] :
             {std::make_pair(c.dct, sbp::LAYER_DCT), std::make_pair(c.palette, sbp::LAYER_PALETTE)})
            if (wanted) {
                // Resize sets the size in tiles and Allocate adds a layer of that size; without
                // Allocate the picture has no layer to encode.
                ASSERT_EQ(content.mDisplayBitmap.Allocate(layer, hx::Point(40, 30)), hx::NoError);
            }
        sl::XmlMessage message;
        content.serialize(message);
        const std::vector<RecordedRects> recorded = rig.recorded();
        // One event comes even when there is no layer; both of its images are then empty.
        ASSERT_EQ(recorded.size(), 1u);
        const RecordedRects& event = recorded[0];
        EXPECT_TRUE(event.region.equals(hx::Region(hx::Rect(0, 0, 40, 30))));
        EXPECT_EQ(event.id, recId(uint32_t(content.serial()) << 16)) << "the first image";
        EXPECT_TRUE(event.jpegHead.empty());
        EXPECT_EQ(event.jpegBody.empty(), !c.dct);
        // Head and body are both empty exactly when the palette layer is missing.
        EXPECT_EQ(event.pngHead.empty() && event.pngBody.empty(), !c.palette);
        if (c.palette) {
            const auto [code, report] =
                recRun({"pngcheck", recWrite(folder, "full.png", event.pngHead, event.pngBody)});
            EXPECT_EQ(code, 0) << report;
            EXPECT_NE(report.find("(640x480, 8-bit palette"), std::string::npos) << report;
        }
        if (c.dct) {
            const Picture jpeg = recDjpeg(recWrite(folder, "full.jpg", event.jpegHead, event.jpegBody));
            EXPECT_EQ(jpeg.width, 640);
            EXPECT_EQ(jpeg.height, 480);
        }

        // A message for the network channel alone: the images are made but reach no recorder.
        hx::StatBitArray network(hx::Point(64, 1));
        // The label addresses channels by one bit for each channel id. With only the network's bit
        // set, the recorder is not among the destinations although it subscribes to the content.
        network.Set(uint32_t(rig.server.channel().id()), 0u);
        const sl::AddressLabel toNetwork(network, 0u);
        sl::XmlMessage forNetwork;
        forNetwork.setCallLabel(&toNetwork);
        content.serialize(forNetwork);
        EXPECT_TRUE(rig.recorded().empty());
        EXPECT_EQ(rig.imagesOnNetwork(), 0);
        // The recorded picture took count 0 and the one for the network alone took 1, so the next
        // is 2: making an image uses a number even if no recorder receives it. The call itself
        // takes a number too.
        EXPECT_EQ(content.nextBmpDbgString("", ""), recId(uint32_t(content.serial()) << 16 | 2));
    }
}

TEST(BmpContentRecording, ImageIdsCarryTheSerialNumberAndWrapAfter65536Images)
{
    SmartPtr<Registered::WindowBmpContent> content = new Registered::WindowBmpContent;
    const uint32_t serial = uint32_t(content->serial()) << 16;
    EXPECT_EQ(content->nextBmpDbgString("", ""), recId(serial));
    EXPECT_EQ(content->nextBmpDbgString("f1.jpg", "f1.png"),
              recId(serial | 1) + ", png: 'f1.png', jpg: 'f1.jpg'");
    EXPECT_EQ(content->nextBmpDbgString("f2.jpg", ""), recId(serial | 2)) << "only with both names";
    // The calls above took counts 0 to 2 and this loop takes 3 to 65535, which uses up the lower
    // 16 bits. The next count must be 0 again without carrying into the serial number.
    for (int n = 3; n < 65536; ++n)
        content->nextBmpDbgString("", "");
    EXPECT_EQ(content->nextBmpDbgString("", ""), recId(serial)) << "the 65537th image";
    // Two names of 400 characters do not fit: the text is cut to 254 characters.
    const std::string longName(400, 'n');
    EXPECT_EQ(content->nextBmpDbgString(longName, longName).size(), 254u);
}

// The process-wide debug output of the recorder, switched on afresh for each case (its images
// count from 0), with a runtime folder of the case's own.
class BmpRecordingDebugOutput : public ::testing::Test {
protected:
    // The order matters: earlier debug output is forgotten, and the folder and the switch are set,
    // before the movie is created, so that it finds all of them in place.
    BmpRecordingDebugOutput()
    {
        sl::InitializeSerialization();
        service::SWF_Movie::forgetDebugOutput();
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        hx::commandLineInterface::globalInstance("--debugRecording");
        movie = SmartPtr<service::SWF_Movie>(new service::SWF_Movie);
    }
    // Replaces the command line with an empty one, so that later tests do not run with the debug
    // switch on.
    ~BmpRecordingDebugOutput() override { hx::commandLineInterface::globalInstance(""); }

    test_support::TempFolder runtime, recordings;
    // Members are initialised before the constructor's body runs, so the guard exists before
    // setenv changes the variable.
    test_support::EnvGuard runtimeGuard{"XDG_RUNTIME_DIR"};
    SmartPtr<service::SWF_Movie> movie;
};

TEST_F(BmpRecordingDebugOutput, EveryImageIsSavedAndItsTextNamesThePngBeforeTheJpeg)
{
    // Started before the first update, so that the images made from it already find a debug folder
    // to be saved in.
    ASSERT_EQ(movie->start(recordings / "debug.swf", "", "root"), hx::NoError);

    RecordingRig<Registered> rig;
    rig.connectRecorder();
    test_support::BmpContentEncoder encoder;
    recDeliver(*rig.content, encoder.encodeBand(test_support::mixedFrame(), 2));
    const std::vector<RecordedRects> recorded = rig.recorded();
    ASSERT_FALSE(recorded.empty());
    for (size_t n = 0; n < recorded.size(); ++n) {
        // File numbers and image ids both start at 0 here, the first because the fixture resets
        // the debug output, the second because the content is new. That is why one n serves for
        // both.
        const std::string png = "file" + std::to_string(n) + ".png", jpg = "file" + std::to_string(n) + ".jpg";
        EXPECT_EQ(recorded[n].id,
                  recId(uint32_t(rig.content->serial()) << 16 | n) + ", png: '" + png + "', jpg: '" + jpg + "'");
        const auto [code, report] = recRun({"pngcheck", movie->ownDebugFolder() + "/" + png});
        EXPECT_EQ(code, 0) << report;
        // The decoded picture is thrown away; the exit code alone tells whether djpeg could read
        // the file.
        EXPECT_EQ(recRun({"djpeg", "-outfile", "/dev/null", movie->ownDebugFolder() + "/" + jpg}).first, 0);
    }
    movie->stop();
}

// Under a umask that takes the owner's own bits (277) the debug output's folders were 0500, and a
// user who is no root could put no image in them.
TEST_F(BmpRecordingDebugOutput, ItsFoldersAreTheOwnersToWriteWhateverTheUmask)
{
    // A mode of 0700 under the umask 0277 becomes 0500, so the folders reach 0700 only if their
    // mode does not depend on the umask.
    const mode_t saved = ::umask(0277);
    const hx::ErrorID started = movie->start(recordings / "debug.swf", "", "root");
    ::umask(saved);
    // Checked after the umask is put back: it belongs to the whole process, and a failed ASSERT
    // returns at once.
    ASSERT_EQ(started, hx::NoError);
    const std::string folder = movie->ownDebugFolder();
    // An empty path would make the search for its last slash below meaningless.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(test_support::modeOf(folder), 0700u);
    // Cutting at the last slash gives the parent folder, which must have the same mode.
    EXPECT_EQ(test_support::modeOf(folder.substr(0, folder.rfind('/'))), 0700u);
    movie->stop();
}

// A window's picture of no pixels (a window sized 0 x 0, or 0 wide) went to the recorder as a
// PNG whose header gives 0 x 0, which the PNG format does not allow and no decoder reads: such
// a picture now goes without images, as one without layers does. The smallest and the widest
// pictures give images that standard decoders read at their sizes.
TYPED_TEST(BmpRecordingStores, APictureOfNoPixelsGoesWithoutImagesAndTheSmallestAndWidestAsDecodableOnes)
{
    test_support::TempFolder folder;
    // Sizes in tiles: the smallest picture is 16 x 16 pixels and the widest 16384 x 16. Zero is
    // tried in both directions and in each alone.
    const hx::Point sizes[] = {{0, 0}, {0, 5}, {5, 0}, {1, 1}, {1024, 1}};
    for (const hx::Point size : sizes) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y) + " tiles");
        RecordingRig<TypeParam> rig;
        auto& content = *rig.content;
        rig.connectRecorder();
        ASSERT_EQ(content.mDisplayBitmap.Resize(size), hx::NoError);
        for (const sbp::LAYER layer : {sbp::LAYER_PALETTE, sbp::LAYER_DCT}) {
            // Both layers are allocated for the zero sizes too, so that missing images there come
            // from the size and not from a missing layer.
            ASSERT_EQ(content.mDisplayBitmap.Allocate(layer, size), hx::NoError);
        }
        sl::XmlMessage message;
        content.serialize(message);
        const std::vector<RecordedRects> recorded = rig.recorded();
        // The event itself is still sent for a picture of no pixels; only its images are left out.
        ASSERT_EQ(recorded.size(), 1u);
        const RecordedRects& event = recorded[0];
        if (size.x == 0 || size.y == 0) {
            EXPECT_TRUE(event.pngHead.empty() && event.pngBody.empty()) << "a PNG of no pixels";
            EXPECT_TRUE(event.jpegBody.empty());
            continue;
        }
        const auto [code, report] = recRun({"pngcheck", recWrite(folder, "odd.png", event.pngHead, event.pngBody)});
        EXPECT_EQ(code, 0) << report;
        const std::string pixels = std::to_string(size.x * 16) + "x" + std::to_string(size.y * 16);
        EXPECT_NE(report.find("(" + pixels + ", 8-bit palette"), std::string::npos) << report;
        const Picture jpeg = recDjpeg(recWrite(folder, "odd.jpg", event.jpegHead, event.jpegBody));
        EXPECT_EQ(jpeg.width, size.x * 16);
        EXPECT_EQ(jpeg.height, size.y * 16);
    }
}
