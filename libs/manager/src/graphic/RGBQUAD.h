#pragma once
// One pixel: an unsigned 32-bit value with blue in bits 0-7, green in 8-15, red in 16-23 and
// a fourth byte in 24-31 (in memory: blue, green, red, fourth byte). Most operations read the
// fourth byte as a transparency, 0 meaning opaque.

#include <cstdint>
#include <iosfwd>

namespace hx {

struct RGBQUAD {
    static constexpr uint32_t BLACK_C = 0;
    static constexpr uint32_t WHITE_C = 0xffffff;

    uint32_t value = 0;

    constexpr RGBQUAD() = default;
    constexpr RGBQUAD(uint32_t pixel) : value(pixel) {}
    constexpr operator uint32_t() const { return value; }

    constexpr uint32_t blue() const { return value & 0xFF; }
    constexpr uint32_t green() const { return (value >> 8) & 0xFF; }
    constexpr uint32_t red() const { return (value >> 16) & 0xFF; }
    constexpr uint32_t fourth() const { return value >> 24; }

    // The weight of a pixel's colour by its transparency t: 256 - t up to t = 128, 255 - t above.
    static constexpr uint32_t TransparencyWeight(uint32_t pixel)
    {
        const uint32_t t = pixel >> 24;
        return t <= 128 ? 256 - t : 255 - t;
    }
    // Squared distance of the colours after weighting each channel c by its pixel's weight w
    // (c * w / 256). Inline, integer multiplications and shifts only: the tile classifier calls
    // it several times for every pixel it sorts, nearly always with opaque pixels, whose weight
    // of 256 leaves the channels as they are.
    static constexpr uint32_t RgbSquareDistance(uint32_t a, uint32_t b)
    {
        if (((a | b) >> 24) == 0) {
            const int32_t red = int32_t(a >> 16 & 0xFF) - int32_t(b >> 16 & 0xFF);
            const int32_t green = int32_t(a >> 8 & 0xFF) - int32_t(b >> 8 & 0xFF);
            const int32_t blue = int32_t(a & 0xFF) - int32_t(b & 0xFF);
            return uint32_t(red * red + green * green + blue * blue);
        }
        const uint32_t wa = TransparencyWeight(a);
        const uint32_t wb = TransparencyWeight(b);
        uint32_t sum = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int32_t d = static_cast<int32_t>((((a >> shift) & 0xFF) * wa) >> 8) -
                              static_cast<int32_t>((((b >> shift) & 0xFF) * wb) >> 8);
            sum += static_cast<uint32_t>(d * d);
        }
        return sum;
    }
    // As RgbSquareDistance, plus three times the squared difference of the weights.
    static uint32_t ArgbSquareDistance(uint32_t a, uint32_t b);
    // Red, green and blue of `out` become f * |c1 - c2| / 1024 (low 8 bits); its fourth byte stays.
    static void InterimValue(RGBQUAD& out, const RGBQUAD& c1, const RGBQUAD& c2, int f);
    // Exchanges blue and red of n pixels; nothing for n <= 0.
    static void FlipBGRAToRGBAArea(uint32_t* pixels, int n);

    // A colour from three readings of the process clock; the fourth byte is 0.
    void SetRandomColor();
};

// "red: R, green: G, blue: B"; the fourth byte is not written.
std::ostream& operator<<(std::ostream& out, const RGBQUAD& pixel);

} // namespace hx
