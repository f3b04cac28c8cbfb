#pragma once
// How tiles paint a pixel through a colour filter, shared by the kinds that paint filtered.

#include "bitmap_compression/MicroTile.h"
#include "graphic/ColorFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace service::bmp_processing::painting {

// Each channel (blue, green, red, top byte) gets its offset, held within 0 ... 255, then its
// 8.8 fixed-point factor, held at 255. Inactive halves of the filter leave the channel alone.
inline uint32_t filtered(uint32_t pixel, const hx::ColorFilter& filter)
{
    if (!filter.offsetsActive && !filter.factorsActive)
        return pixel;
    uint32_t result = 0;
    for (int channel = 0; channel < 4; ++channel) {
        int value = static_cast<int>((pixel >> (8 * channel)) & 0xff);
        if (filter.offsetsActive)
            value = std::clamp(value + filter.offsets[channel], 0, 255);
        if (filter.factorsActive)
            value = std::min((value * static_cast<int>(filter.factors[channel])) >> 8, 255);
        result |= static_cast<uint32_t>(value) << (8 * channel);
    }
    return result;
}

// The top byte a of a filtered pixel is its transparency: 0 writes it, otherwise every colour
// channel becomes (destination * a + pixel * (255 - a)) >> 8 and the result is opaque.
inline uint32_t blended(uint32_t destination, uint32_t pixel)
{
    const uint32_t a = pixel >> 24;
    if (a == 0)
        return pixel;
    uint32_t result = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const uint32_t d = (destination >> (8 * channel)) & 0xff;
        const uint32_t f = (pixel >> (8 * channel)) & 0xff;
        result |= (((d * a + f * (255 - a)) >> 8) & 0xff) << (8 * channel);
    }
    return result;
}

inline void paint(uint32_t& destination, uint32_t pixel, const hx::ColorFilter& filter)
{
    destination = blended(destination, filtered(pixel, filter));
}

// Paints one tile row of pixels. A row without a filter and without transparent pixels, the
// common case of a received picture, is copied whole.
inline void paintRow(uint32_t* destination, const uint32_t* source, const hx::ColorFilter& filter)
{
    uint32_t topBytes = 0;
    for (int x = 0; x < kTileSide; ++x)
        topBytes |= source[x];
    if (!filter.offsetsActive && !filter.factorsActive && (topBytes >> 24) == 0) {
        std::memcpy(destination, source, kTileSide * sizeof(uint32_t));
        return;
    }
    for (int x = 0; x < kTileSide; ++x)
        paint(destination[x], source[x], filter);
}

// Calls f(x, y) for every pixel the mask selects, rows from the top.
template <class F> void forEachMasked(const TileMask& mask, F&& f)
{
    const int selected = &mask == &TileMask::g_allSet ? kTilePixels : mask.count();
    if (selected == 0)
        return;
    const bool all = selected == kTilePixels;
    for (int y = 0; y < kTileSide; ++y)
        for (int x = 0; x < kTileSide; ++x)
            if (all || mask.test(x, y))
                f(x, y);
}

} // namespace service::bmp_processing::painting
