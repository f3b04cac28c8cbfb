#include "support/SyntheticFrames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace test_support {

namespace {

// splitmix64: the same numbers on every platform, unlike the standard distributions.
class FrameRandom {
public:
    explicit FrameRandom(uint64_t seed) : mState(seed) {}

    uint64_t next()
    {
        uint64_t z = (mState += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % uint64_t(n)); }

private:
    uint64_t mState;
};

uint32_t frameRgb(int r, int g, int b)
{
    auto clamp = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

int frameChannel(uint32_t color, int shift) { return int(color >> shift & 0xff); }

// `weight` of 0 ... 4 quarters of `over` laid on `under`.
uint32_t frameBlend(uint32_t under, uint32_t over, int weight)
{
    auto mix = [&](int shift) {
        return (frameChannel(under, shift) * (4 - weight) + frameChannel(over, shift) * weight + 2) / 4;
    };
    return frameRgb(mix(16), mix(8), mix(0));
}

// Glyphs of 7 x 12 pixels made of strokes drawn at twice the resolution, so that slanted
// strokes leave the grey edge pixels of smoothed screen fonts.
constexpr int kGlyphWidth = 7;
constexpr int kGlyphHeight = 12;
constexpr int kGlyphCount = 64;
constexpr int kLineHeight = 18;
constexpr int kTextMargin = 24;

using GlyphCoverage = std::array<uint8_t, kGlyphWidth * kGlyphHeight>; // 0 ... 4 quarters

struct GlyphStroke {
    int x0, y0, x1, y1; // half pixels
};

// Stems, bars, diagonals, arcs and a descender over an x-height band from row 7 to row 19.
constexpr GlyphStroke kGlyphStrokes[] = {
    {1, 7, 1, 19},  {11, 7, 11, 19}, {1, 1, 1, 19},  {11, 1, 11, 19}, {1, 7, 11, 7},  {1, 13, 11, 13},
    {1, 19, 11, 19}, {1, 19, 11, 7}, {1, 7, 11, 19}, {6, 7, 6, 19},   {11, 19, 11, 23}, {1, 10, 6, 7},
    {6, 7, 11, 10}, {1, 16, 6, 19},  {6, 19, 11, 16},
};

bool glyphStrokeCovers(const GlyphStroke& s, double x, double y)
{
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double length2 = dx * dx + dy * dy;
    const double t = std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / length2, 0.0, 1.0);
    const double ex = x - (s.x0 + t * dx), ey = y - (s.y0 + t * dy);
    return ex * ex + ey * ey <= 1.0;
}

const std::array<GlyphCoverage, kGlyphCount>& glyphs()
{
    static const std::array<GlyphCoverage, kGlyphCount> made = [] {
        std::array<GlyphCoverage, kGlyphCount> all{};
        FrameRandom random(0x61);
        constexpr int strokeKinds = int(sizeof(kGlyphStrokes) / sizeof(kGlyphStrokes[0]));
        for (GlyphCoverage& glyph : all) {
            const int strokes = 2 + random.below(3);
            std::array<const GlyphStroke*, 4> chosen{};
            for (int s = 0; s < strokes; ++s)
                chosen[s] = &kGlyphStrokes[random.below(strokeKinds)];
            for (int y = 0; y < kGlyphHeight; ++y)
                for (int x = 0; x < kGlyphWidth; ++x) {
                    int quarters = 0;
                    for (int q = 0; q < 4; ++q) {
                        const double hx = 2 * x + q % 2 + 0.5, hy = 2 * y + q / 2 + 0.5;
                        for (int s = 0; s < strokes; ++s)
                            if (glyphStrokeCovers(*chosen[s], hx, hy)) {
                                ++quarters;
                                break;
                            }
                    }
                    glyph[size_t(y) * kGlyphWidth + x] = uint8_t(quarters);
                }
        }
        return all;
    }();
    return made;
}

class FrameCanvas {
public:
    explicit FrameCanvas(std::vector<uint32_t>& pixels) : mPixels(pixels) {}

    uint32_t& at(int x, int y) { return mPixels[size_t(y) * kFrameWidth + x]; }

    void fill(const hx::Rect& rect, uint32_t color)
    {
        const hx::Rect r = clipped(rect);
        for (int y = r.top; y < r.bottom; ++y)
            std::fill_n(&at(r.left, y), r.right - r.left, color);
    }
    void outline(const hx::Rect& r, uint32_t color)
    {
        fill({r.left, r.top, r.right, r.top + 1}, color);
        fill({r.left, r.bottom - 1, r.right, r.bottom}, color);
        fill({r.left, r.top, r.left + 1, r.bottom}, color);
        fill({r.right - 1, r.top, r.right, r.bottom}, color);
    }
    // Rows shading from `top` to `bottom`.
    void gradient(const hx::Rect& r, uint32_t top, uint32_t bottom)
    {
        const int rows = std::max(1, r.bottom - r.top - 1);
        for (int y = r.top; y < r.bottom; ++y) {
            const int k = y - r.top;
            auto mix = [&](int shift) {
                return (frameChannel(top, shift) * (rows - k) + frameChannel(bottom, shift) * k) / rows;
            };
            fill({r.left, y, r.right, y + 1}, frameRgb(mix(16), mix(8), mix(0)));
        }
    }
    // A button: shaded face, grey border, a label.
    void button(const hx::Rect& r, FrameRandom& random)
    {
        gradient(r, 0xfdfdfd, 0xe1e1e1);
        outline(r, 0xadadad);
        text(r.left + 8, r.top + (r.bottom - r.top - kGlyphHeight) / 2, r.right - 8, random, 0x1e1e1e, 1);
    }
    // Words of random glyphs from x to at most `right`, the glyphs' top row at y; `words` 0
    // fills the room.
    int text(int x, int y, int right, FrameRandom& random, uint32_t ink, int words = 0)
    {
        for (int word = 0; words == 0 || word < words; ++word) {
            const int length = 2 + random.below(8);
            if (x + length * (kGlyphWidth + 1) > right)
                break;
            for (int g = 0; g < length; ++g, x += kGlyphWidth + 1)
                glyph(x, y, glyphs()[size_t(random.below(kGlyphCount))], ink);
            x += 5;
        }
        return x;
    }

private:
    static hx::Rect clipped(const hx::Rect& r)
    {
        return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, kFrameWidth),
                std::min(r.bottom, kFrameHeight)};
    }
    void glyph(int x0, int y0, const GlyphCoverage& glyph, uint32_t ink)
    {
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x)
                if (const int quarters = glyph[size_t(y) * kGlyphWidth + x];
                    quarters && x0 + x < kFrameWidth && y0 + y < kFrameHeight)
                    at(x0 + x, y0 + y) = frameBlend(at(x0 + x, y0 + y), ink, quarters);
    }

    std::vector<uint32_t>& mPixels;
};

SyntheticFrame blankFrame(const char* name, uint32_t color)
{
    return {name, std::vector<uint32_t>(size_t(kFrameWidth) * kFrameHeight, color), {0, 0, kFrameWidth, kFrameHeight}};
}

constexpr int kTextTop = 10;
constexpr int kChangedLine = 21;

// One line of the text page: mostly dark ink, now and then a word in link blue.
void textLine(FrameCanvas& canvas, int line, FrameRandom& random)
{
    const int y = kTextTop + line * kLineHeight;
    if (random.below(8) == 0)
        return; // a paragraph break
    int x = kTextMargin;
    const int right = kFrameWidth - kTextMargin - random.below(400);
    while (x < right) {
        const uint32_t ink = random.below(12) == 0 ? 0x1a0dab : 0x202124;
        const int next = canvas.text(x, y, right, random, ink, 1 + random.below(4));
        if (next == x)
            break;
        x = next;
    }
}

// A window of an office program: title bar with its three buttons, menu, tool bar, a tree
// beside a table with grid lines, a status bar.
void officeWindow(FrameCanvas& canvas, const hx::Rect& w, FrameRandom& random)
{
    canvas.fill(w, 0xffffff);
    canvas.fill({w.left, w.top, w.right, w.top + 32}, 0xf0f0f0);
    canvas.text(w.left + 12, w.top + 10, w.right - 200, random, 0x000000, 3);
    for (int b = 0; b < 3; ++b) {
        const int x = w.right - 46 * (b + 1);
        if (b == 0) {
            canvas.fill({x, w.top, x + 46, w.top + 32}, 0xe81123);
            for (int d = 0; d < 10; ++d) {
                canvas.at(x + 18 + d, w.top + 11 + d) = 0xffffff;
                canvas.at(x + 27 - d, w.top + 11 + d) = 0xffffff;
            }
        } else if (b == 1) {
            canvas.outline({x + 18, w.top + 11, x + 28, w.top + 21}, 0x000000);
        } else {
            canvas.fill({x + 18, w.top + 16, x + 28, w.top + 17}, 0x000000);
        }
    }
    canvas.text(w.left + 8, w.top + 38, w.right - 8, random, 0x1e1e1e, 7);
    canvas.fill({w.left, w.top + 55, w.right, w.top + 56}, 0xdadada);
    for (int b = 0; b < 12; ++b) {
        const hx::Rect button{w.left + 8 + b * 40, w.top + 60, w.left + 40 + b * 40, w.top + 92};
        canvas.gradient(button, 0xfafafa, 0xe1e1e1);
        canvas.outline(button, 0xadadad);
        const uint32_t icon = frameRgb(60 + random.below(180), 60 + random.below(180), 60 + random.below(180));
        canvas.fill({button.left + 9, button.top + 9, button.right - 9, button.bottom - 9}, icon);
    }
    const int bodyTop = w.top + 98, bodyBottom = w.bottom - 24, treeRight = w.left + 260;
    canvas.fill({w.left, bodyTop, treeRight, bodyBottom}, 0xf7f7f7);
    canvas.fill({treeRight, bodyTop, treeRight + 1, bodyBottom}, 0xd4d4d4);
    for (int y = bodyTop + 6; y + kLineHeight < bodyBottom; y += 22)
        canvas.text(w.left + 12 + 16 * random.below(3), y, treeRight - 8, random, 0x1e1e1e, 2);
    const int columns[] = {treeRight + 1, treeRight + 160, treeRight + 420, treeRight + 560, w.right};
    canvas.fill({treeRight + 1, bodyTop, w.right, bodyTop + 24}, 0xe8e8e8);
    for (int y = bodyTop; y < bodyBottom; y += 24) {
        canvas.fill({treeRight + 1, y + 23, w.right, y + 24}, 0xe0e0e0);
        for (int c = 0; c + 1 < 5; ++c)
            canvas.text(columns[c] + 6, y + 6, columns[c + 1] - 6, random, 0x202020, 1 + random.below(2));
    }
    for (int c = 1; c + 1 < 5; ++c)
        canvas.fill({columns[c], bodyTop, columns[c] + 1, bodyBottom}, 0xe0e0e0);
    canvas.fill({w.left, bodyBottom, w.right, w.bottom}, 0xf0f0f0);
    canvas.text(w.left + 8, bodyBottom + 6, w.right - 8, random, 0x444444, 4);
    canvas.outline(w, 0x707070);
}

// A dialog in front: dark title, labels, input boxes, check boxes, a group line, buttons.
void dialogWindow(FrameCanvas& canvas, const hx::Rect& w, FrameRandom& random)
{
    canvas.fill(w, 0xf0f0f0);
    canvas.fill({w.left, w.top, w.right, w.top + 30}, 0x2b579a);
    canvas.text(w.left + 10, w.top + 9, w.right - 60, random, 0xffffff, 2);
    for (int row = 0; row < 5; ++row) {
        const int y = w.top + 50 + row * 44;
        canvas.text(w.left + 16, y + 8, w.left + 180, random, 0x000000, 1);
        const hx::Rect box{w.left + 190, y, w.right - 20, y + 28};
        canvas.fill(box, 0xffffff);
        canvas.outline(box, 0x7a7a7a);
        canvas.text(box.left + 6, y + 8, box.right - 6, random, 0x000000, 2);
    }
    canvas.fill({w.left + 16, w.top + 275, w.right - 16, w.top + 276}, 0xc8c8c8);
    for (int c = 0; c < 3; ++c) {
        const int x = w.left + 16 + c * 200;
        canvas.fill({x, w.top + 292, x + 14, w.top + 306}, 0xffffff);
        canvas.outline({x, w.top + 292, x + 14, w.top + 306}, 0x333333);
        canvas.text(x + 22, w.top + 293, x + 190, random, 0x000000, 1);
    }
    canvas.button({w.right - 240, w.bottom - 46, w.right - 130, w.bottom - 16}, random);
    canvas.button({w.right - 120, w.bottom - 46, w.right - 16, w.bottom - 16}, random);
    canvas.outline(w, 0x1f3f73);
}

void taskBar(FrameCanvas& canvas, FrameRandom& random)
{
    canvas.fill({0, kFrameHeight - 40, kFrameWidth, kFrameHeight}, 0x202020);
    for (int b = 0; b < 8; ++b) {
        const int x = 8 + b * 48;
        const uint32_t icon = frameRgb(80 + random.below(170), 80 + random.below(170), 80 + random.below(170));
        canvas.fill({x + 8, kFrameHeight - 32, x + 32, kFrameHeight - 8}, icon);
        if (b < 3)
            canvas.fill({x + 4, kFrameHeight - 3, x + 36, kFrameHeight - 1}, 0x76b9ed);
    }
    canvas.text(kFrameWidth - 80, kFrameHeight - 26, kFrameWidth - 8, random, 0xffffff, 1);
}

// Value noise: random values on a lattice, smoothly interpolated between its points.
class ValueNoise {
public:
    ValueNoise(uint64_t seed, int cell) : mSeed(seed), mCell(cell) {}

    double at(int x, int y) const
    {
        const int gx = x / mCell, gy = y / mCell;
        const double fx = smooth(double(x % mCell) / mCell), fy = smooth(double(y % mCell) / mCell);
        const double top = lattice(gx, gy) + (lattice(gx + 1, gy) - lattice(gx, gy)) * fx;
        const double bottom = lattice(gx, gy + 1) + (lattice(gx + 1, gy + 1) - lattice(gx, gy + 1)) * fx;
        return top + (bottom - top) * fy; // -1 ... 1
    }

private:
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    double lattice(int gx, int gy) const
    {
        FrameRandom random(mSeed ^ (uint64_t(uint32_t(gx)) << 32 | uint32_t(gy)));
        return double(random.next() >> 11) / double(1ull << 52) - 1.0;
    }

    uint64_t mSeed;
    int mCell;
};

SyntheticFrame makeTextFrame()
{
    SyntheticFrame frame = blankFrame("text on white", 0xffffff);
    FrameCanvas canvas(frame.pixels);
    FrameRandom random(0x7e47);
    for (int line = 0; kTextTop + (line + 1) * kLineHeight <= kFrameHeight; ++line)
        textLine(canvas, line, random);
    return frame;
}

SyntheticFrame makeTextLineChangeFrame()
{
    SyntheticFrame frame = textFrame();
    frame.name = "one-line change";
    const int top = kTextTop + kChangedLine * kLineHeight;
    frame.changed = {0, top, kFrameWidth, top + kLineHeight};
    FrameCanvas canvas(frame.pixels);
    canvas.fill(frame.changed, 0xffffff);
    FrameRandom random(0x11e);
    canvas.text(kTextMargin, top, kFrameWidth - kTextMargin, random, 0x202124);
    return frame;
}

SyntheticFrame makeChromeFrame()
{
    SyntheticFrame frame = blankFrame("window chrome", 0x3a6ea5);
    FrameCanvas canvas(frame.pixels);
    FrameRandom random(0xc4);
    officeWindow(canvas, {60, 40, 1180, 820}, random);
    officeWindow(canvas, {700, 300, 1860, 1000}, random);
    dialogWindow(canvas, {1200, 120, 1840, 540}, random);
    taskBar(canvas, random);
    return frame;
}

SyntheticFrame makePhotoFrame()
{
    SyntheticFrame frame = blankFrame("photograph", 0);
    // Large soft shapes, finer detail at lower strength, a faint grain.
    const ValueNoise octaves[3][4] = {
        {{11, 320}, {12, 96}, {13, 24}, {14, 6}},
        {{21, 320}, {22, 96}, {23, 24}, {24, 6}},
        {{31, 320}, {32, 96}, {33, 24}, {34, 6}},
    };
    const double strength[4] = {80, 36, 14, 5};
    const int base[3] = {120, 128, 100};
    FrameRandom grain(0x9a);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
            int channel[3];
            const int noise = grain.below(5) - 2;
            for (int c = 0; c < 3; ++c) {
                double v = base[c];
                for (int o = 0; o < 4; ++o)
                    v += strength[o] * octaves[c][o].at(x, y);
                channel[c] = int(std::lround(v)) + noise;
            }
            frame.pixels[size_t(y) * kFrameWidth + x] = frameRgb(channel[0], channel[1], channel[2]);
        }
    return frame;
}

SyntheticFrame makeGradientFrame()
{
    SyntheticFrame frame = blankFrame("gradient", 0);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            frame.pixels[size_t(y) * kFrameWidth + x] =
                frameRgb(x * 255 / (kFrameWidth - 1), y * 255 / (kFrameHeight - 1),
                         255 - (x + y) * 255 / (kFrameWidth + kFrameHeight - 2));
    return frame;
}

// Window chrome with a page of text in one window, a picture and a gradient panel in another.
SyntheticFrame makeMixedFrame()
{
    SyntheticFrame frame = chromeFrame();
    frame.name = "mixed screen";
    auto paste = [&](const SyntheticFrame& from, const hx::Rect& r) {
        for (int y = r.top; y < r.bottom; ++y)
            std::copy(&from.pixels[size_t(y) * kFrameWidth + r.left], &from.pixels[size_t(y) * kFrameWidth + r.right],
                      &frame.pixels[size_t(y) * kFrameWidth + r.left]);
    };
    paste(textFrame(), {330, 140, 1170, 790});
    paste(photoFrame(), {980, 560, 1850, 990});
    paste(gradientFrame(), {710, 400, 960, 990});
    return frame;
}

// Each frame is made once, on its first use.
template <SyntheticFrame (*Make)()>
const SyntheticFrame& madeOnce()
{
    static const SyntheticFrame frame = Make();
    return frame;
}

} // namespace

const SyntheticFrame& textFrame() { return madeOnce<makeTextFrame>(); }
const SyntheticFrame& textLineChangeFrame() { return madeOnce<makeTextLineChangeFrame>(); }
const SyntheticFrame& chromeFrame() { return madeOnce<makeChromeFrame>(); }
const SyntheticFrame& photoFrame() { return madeOnce<makePhotoFrame>(); }
const SyntheticFrame& gradientFrame() { return madeOnce<makeGradientFrame>(); }
const SyntheticFrame& mixedFrame() { return madeOnce<makeMixedFrame>(); }

std::vector<const SyntheticFrame*> syntheticFrames()
{
    return {&textFrame(), &textLineChangeFrame(), &chromeFrame(), &photoFrame(), &gradientFrame(), &mixedFrame()};
}

} // namespace test_support
