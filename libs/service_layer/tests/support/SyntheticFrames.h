#pragma once
// Desktop pictures of 1920 x 1080 pixels (0x00RRGGBB, rows from the top) made from fixed
// seeds, so that the tile codec's tests and benchmarks see the same kinds of screen content on
// every run: text on white, window chrome with buttons and lines, a smooth photograph-like
// picture, a gradient, a screen mixing all of them, and the text picture with one line typed
// anew.

#include "graphic/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;

struct SyntheticFrame {
    std::string name;
    std::vector<uint32_t> pixels; // kFrameWidth x kFrameHeight
    // Pixels that differ from the frame before it in syntheticFrames(); the whole frame for
    // every frame but the one-line change.
    hx::Rect changed{0, 0, kFrameWidth, kFrameHeight};

    uint32_t at(int x, int y) const { return pixels[size_t(y) * kFrameWidth + x]; }
};

const SyntheticFrame& textFrame();
const SyntheticFrame& chromeFrame();
const SyntheticFrame& photoFrame();
const SyntheticFrame& gradientFrame();
const SyntheticFrame& mixedFrame();
// textFrame() with one of its lines typed anew; `changed` is that line's band.
const SyntheticFrame& textLineChangeFrame();

// All six, the one-line change right after the text frame it changes.
std::vector<const SyntheticFrame*> syntheticFrames();

} // namespace test_support
