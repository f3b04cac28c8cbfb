// The tile codec end to end: synthetic desktops classified in strips of 48 rows, the adaptive
// palette's changes and both tile layers deflated per strip, decoded and painted by a second
// bitmap.
#include "bitmap_compression/ClassifyTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PixelClouds.h"
#include "graphic/Bitmap.h"
#include "support/FramePsnr.h"
#include "support/SyntheticFrames.h"
#include "support/TileStripPipeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace service::bmp_processing;
using test_support::kFrameHeight;
using test_support::kFrameWidth;
using test_support::SyntheticFrame;

// What the receiver paints may differ from what the sender shows only where a true-colour
// tile lies: by the wire's 15-bit colour, or as a DCT tile may (whose loss the PSNR bounds).
int pipelineMismatches(const LayeredBitmapEx& sender, const hx::Bitmap& senderView, const hx::Bitmap& received,
                       test_support::TrueColorRoute route)
{
    const bool dct = route == test_support::TrueColorRoute::Dct;
    int mismatches = 0;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
            const uint32_t shown = senderView.pixels()[y * kFrameWidth + x];
            const uint32_t got = received.pixels()[y * kFrameWidth + x];
            const bool trueColor = sender.GetTile(hx::Point(x / kTileSide, y / kTileSide), LAYER_TRUECOLOR);
            if (got != shown && !(trueColor && (dct || got == (shown & 0xf8f8f8u))))
                ++mismatches;
        }
    return mismatches;
}

class TilePipeline : public ::testing::Test {
protected:
    explicit TilePipeline(test_support::TrueColorRoute route = test_support::TrueColorRoute::Tiles)
        : route(route), sender(route)
    {
    }
    void SetUp() override { InitializeShiftedColorTable(); }

    // Sends the frame's changed strips; answers the bytes of its updates.
    uint32_t transmit(const SyntheticFrame& frame)
    {
        std::vector<hx::mem::MemoryAtomList> updates;
        sender.sendFrame(test_support::FrameStrips(frame), frame.changed, updates);
        uint32_t bytes = 0;
        for (hx::mem::MemoryAtomList& update : updates) {
            bytes += update.length();
            EXPECT_EQ(receiver.receive(update), hx::NoError);
        }
        return bytes;
    }

    const test_support::TrueColorRoute route;
    test_support::TileStripSender sender;
    test_support::TileStripReceiver receiver;
};

class TilePipelineRoutes : public TilePipeline, public ::testing::WithParamInterface<test_support::TrueColorRoute> {
protected:
    TilePipelineRoutes() : TilePipeline(GetParam()) {}
};

} // namespace

TEST_P(TilePipelineRoutes, EveryFrameArrivesAsTheSenderShowsItWithOnePaletteOnBothEnds)
{
    // Lowest PSNR against the drawn frame (99: identical), for true-colour tiles and for DCT
    // tiles: palette colours of a tile are its clouds' colours, true-colour pixels lose their
    // low three bits per channel (35.7 dB for a picture of true-colour tiles only), DCT tiles
    // what JPEG quality 40 loses.
    struct Case {
        const SyntheticFrame* frame;
        double tilesPsnr;
        double dctPsnr;
    };
    const Case cases[] = {
        {&test_support::textFrame(), 99, 99},     {&test_support::textLineChangeFrame(), 99, 99},
        {&test_support::chromeFrame(), 50, 50},   {&test_support::photoFrame(), 35.5, 36.5},
        {&test_support::gradientFrame(), 35.5, 42}, {&test_support::mixedFrame(), 40, 43},
    };
    const bool dct = route == test_support::TrueColorRoute::Dct;
    hx::Bitmap senderView(kFrameWidth, kFrameHeight, false, 0), received(kFrameWidth, kFrameHeight, false, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame->name);
        transmit(*c.frame);
        // the palette layer travels unchanged: same tiles, same indices, same colours
        EXPECT_TRUE(sender.shown().equals(receiver.bitmap(), LAYER_PALETTE, LAYER_TRUECOLOR));
        EXPECT_EQ(sender.shown().palette(), receiver.bitmap().palette());
        for (const auto& [key, cloud] : sender.work().GetAdaptivePalette()->clouds())
            EXPECT_EQ(receiver.bitmap().palette()[size_t(cloud->mIndex)], cloud->mFinalColor) << cloud->mIndex;

        sender.paintShown(senderView);
        receiver.paint(received);
        EXPECT_EQ(pipelineMismatches(sender.shown(), senderView, received, route), 0);
        EXPECT_GE(test_support::framePsnr(*c.frame, received), dct ? c.dctPsnr : c.tilesPsnr);
    }
}

INSTANTIATE_TEST_SUITE_P(TrueColorTilesOrDct, TilePipelineRoutes,
                         ::testing::Values(test_support::TrueColorRoute::Tiles, test_support::TrueColorRoute::Dct));

TEST_F(TilePipeline, AOneLineChangeSendsOnlyTheTilesOfThatLine)
{
    const uint32_t page = transmit(test_support::textFrame());
    const uint32_t line = transmit(test_support::textLineChangeFrame());
    EXPECT_LT(line * 20, page);
    hx::Bitmap received(kFrameWidth, kFrameHeight, false, 0);
    receiver.paint(received);
    // the rows outside the line's band come from the page sent before
    const SyntheticFrame& changed = test_support::textLineChangeFrame();
    hx::Bitmap senderView(kFrameWidth, kFrameHeight, false, 0);
    sender.paintShown(senderView);
    EXPECT_EQ(pipelineMismatches(sender.shown(), senderView, received, route), 0);
    EXPECT_GE(test_support::framePsnr(changed, received), 99);
}

TEST_F(TilePipeline, ADamagedUpdateIsRefusedWithAnError)
{
    std::vector<hx::mem::MemoryAtomList> updates;
    sender.sendFrame(test_support::FrameStrips(test_support::chromeFrame()), hx::Rect(0, 0, kFrameWidth, 48), updates);
    ASSERT_EQ(updates.size(), 1u);
    hx::mem::MemoryAtomList cut;
    updates[0].pop_front(cut, updates[0].length() / 2);
    EXPECT_NE(receiver.receive(cut), hx::NoError);
}
