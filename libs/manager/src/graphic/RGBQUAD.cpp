#include "graphic/RGBQUAD.h"

#include "time/Clock.h"

#include <ostream>

namespace hx {

namespace {

constexpr uint32_t transparencyWeight(uint32_t pixel)
{
    const uint32_t t = pixel >> 24;
    return t <= 128 ? 256 - t : 255 - t;
}

constexpr int32_t weighted(uint32_t channel, uint32_t weight) { return static_cast<int32_t>((channel * weight) >> 8); }

uint32_t squaredChannelDistance(uint32_t a, uint32_t b, int shift)
{
    const int32_t d = weighted((a >> shift) & 0xFF, transparencyWeight(a)) - weighted((b >> shift) & 0xFF, transparencyWeight(b));
    return static_cast<uint32_t>(d * d);
}

uint32_t interimChannel(uint32_t c1, uint32_t c2, int shift, int f)
{
    const int64_t c1Channel = (c1 >> shift) & 0xFF, c2Channel = (c2 >> shift) & 0xFF;
    const int64_t difference = c1Channel > c2Channel ? c1Channel - c2Channel : c2Channel - c1Channel;
    return (static_cast<uint32_t>(f * difference / 1024) & 0xFF) << shift;
}

} // namespace

uint32_t RGBQUAD::WeightedSquareDistance(uint32_t a, uint32_t b)
{
    return squaredChannelDistance(a, b, 0) + squaredChannelDistance(a, b, 8) + squaredChannelDistance(a, b, 16);
}

uint32_t RGBQUAD::ArgbSquareDistance(uint32_t a, uint32_t b)
{
    const int32_t d = static_cast<int32_t>(transparencyWeight(a)) - static_cast<int32_t>(transparencyWeight(b));
    return RgbSquareDistance(a, b) + 3 * static_cast<uint32_t>(d * d);
}

void RGBQUAD::InterimValue(RGBQUAD& out, const RGBQUAD& c1, const RGBQUAD& c2, int f)
{
    out.value = (out.value & 0xFF000000) | interimChannel(c1, c2, 0, f) | interimChannel(c1, c2, 8, f) |
                interimChannel(c1, c2, 16, f);
}

void RGBQUAD::FlipBGRAToRGBAArea(uint32_t* pixels, int n)
{
    for (int i = 0; i < n; ++i) {
        const uint32_t p = pixels[i];
        pixels[i] = (p & 0xFF00FF00) | ((p >> 16) & 0xFF) | ((p & 0xFF) << 16);
    }
}

void RGBQUAD::SetRandomColor()
{
    const uint64_t t1 = time::time_qs();
    const uint64_t t2 = time::time_qs();
    const uint64_t t3 = time::time_qs();
    value = static_cast<uint32_t>((t1 ^ (t2 << 8) ^ (t3 << 16)) % 0xFFFFFF);
}

std::ostream& operator<<(std::ostream& out, const RGBQUAD& pixel)
{
    return out << "red: " << pixel.red() << ", green: " << pixel.green() << ", blue: " << pixel.blue();
}

} // namespace hx
