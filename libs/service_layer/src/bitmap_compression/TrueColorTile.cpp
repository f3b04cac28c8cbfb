#include "bitmap_compression/TrueColorTile.h"

#include "bitmap_compression/TilePainting.h"
#include "mem/Crc.h"
#include "mem/MemoryAtomList.h"

#include <cstring>

namespace service::bmp_processing {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are hashed and sent as they lie in memory");

uint16_t TrueColorTile::toWire(uint32_t pixel)
{
    const uint32_t transparent = (pixel >> 24) != 0 ? 0x8000 : 0;
    const uint32_t red = (pixel >> 19) & 31;
    const uint32_t green = (pixel >> 11) & 31;
    const uint32_t blue = (pixel >> 3) & 31;
    return static_cast<uint16_t>(transparent | red << 10 | green << 5 | blue);
}

uint32_t TrueColorTile::fromWire(uint16_t value)
{
    const uint32_t top = (value & 0x8000) ? 0xff000000u : 0;
    const uint32_t red = ((value >> 10) & 31u) << 3;
    const uint32_t green = ((value >> 5) & 31u) << 3;
    const uint32_t blue = (value & 31u) << 3;
    return top | red << 16 | green << 8 | blue;
}

void TrueColorTile::CopyIn(const uint32_t* pixels, int stride, const TileMask& mask)
{
    if (mask.selectsAll()) {
        for (int y = 0; y < kTileSide; ++y)
            for (int x = 0; x < kTileSide; ++x)
                mPixels[y * kTileSide + x] = pixels[y * stride + x] & 0x00ffffff;
        return;
    }
    painting::forEachMasked(mask, [&](int x, int y) { mPixels[y * kTileSide + x] = pixels[y * stride + x]; });
}

void TrueColorTile::CopyOut(uint32_t* pixels, int stride, const TileMask& mask, const hx::ColorFilter& filter) const
{
    if (mask.selectsAll()) {
        for (int y = 0; y < kTileSide; ++y)
            painting::paintRow(pixels + y * stride, &mPixels[y * kTileSide], filter);
        return;
    }
    painting::forEachMasked(mask, [&](int x, int y) {
        painting::paint(pixels[y * stride + x], mPixels[y * kTileSide + x], filter);
    });
}

bool TrueColorTile::equals(const MicroTile& other, const TileMask& mask) const
{
    return other.GetType() == GetType() &&
           equals(static_cast<const TrueColorTile&>(other).pixels(), kTileSide, mask);
}

bool TrueColorTile::equals(const uint32_t* pixels, int stride, const TileMask& mask) const
{
    if (mask.selectsAll()) {
        for (int y = 0; y < kTileSide; ++y)
            if (std::memcmp(&mPixels[y * kTileSide], pixels + y * stride, kTileSide * sizeof(uint32_t)) != 0)
                return false;
        return true;
    }
    bool same = true;
    painting::forEachMasked(mask, [&](int x, int y) { same = same && mPixels[y * kTileSide + x] == pixels[y * stride + x]; });
    return same;
}

MicroTile* TrueColorTile::Clone() const
{
    return new TrueColorTile(*this);
}

void TrueColorTile::UpdateHash(hx::Crc16& crc) const
{
    crc.crc16_update(mPixels.data(), sizeof(mPixels));
}

void TrueColorTile::serialize(hx::mem::MemoryAtomList& out) const
{
    unsigned char bytes[kPayloadBytes];
    for (int n = 0; n < kTilePixels; ++n) {
        const uint16_t value = toWire(mPixels[n]);
        bytes[2 * n] = static_cast<unsigned char>(value & 0xff);
        bytes[2 * n + 1] = static_cast<unsigned char>(value >> 8);
    }
    out.push_back(bytes, kPayloadBytes);
}

hx::ErrorID TrueColorTile::deserialize(hx::mem::MemoryAtomList& in)
{
    unsigned char bytes[kPayloadBytes];
    if (in.pop_front(bytes, kPayloadBytes) != hx::NoError)
        return hx::hx_WrongFormat;
    for (int n = 0; n < kTilePixels; ++n)
        mPixels[n] = fromWire(static_cast<uint16_t>(bytes[2 * n] | bytes[2 * n + 1] << 8));
    return hx::NoError;
}

void TrueColorTile::SerializeRgbRow(hx::mem::MemoryAtomList& out, int row) const
{
    uint32_t words[kRgbRowWords];
    copyOut24(words, row);
    out.push_back(words, kRgbRowBytes);
}

void TrueColorTile::CopyOut24(uint32_t* out, int stride) const
{
    for (int y = 0; y < kTileSide; ++y)
        copyOut24(out + y * stride, y);
}

// Four pixels fill three words of the 48-byte form. A pixel's byte-swapped value shifted right
// by 8 holds red, green and blue in memory order, so whole words move instead of single bytes.
void TrueColorTile::copyOut24(uint32_t* out, int row) const
{
    uint32_t words[kRgbRowWords];
    const uint32_t* pixels = mPixels.data() + row * kTileSide;
    for (int g = 0; g < kTileSide / 4; ++g) {
        const uint32_t* p = pixels + 4 * g;
        const uint32_t q0 = __builtin_bswap32(p[0]) >> 8;
        const uint32_t q1 = __builtin_bswap32(p[1]) >> 8;
        const uint32_t q2 = __builtin_bswap32(p[2]) >> 8;
        const uint32_t q3 = __builtin_bswap32(p[3]) >> 8;
        words[3 * g] = q0 | q1 << 24;
        words[3 * g + 1] = q1 >> 8 | q2 << 16;
        words[3 * g + 2] = q2 >> 16 | q3 << 8;
    }
    std::memcpy(out, words, kRgbRowBytes);
}

void TrueColorTile::CopyIn24(const uint32_t* in, int stride)
{
    for (int y = 0; y < kTileSide; ++y)
        copyIn24(y, in + y * stride);
}

void TrueColorTile::copyIn24(int row, const uint32_t* in)
{
    uint32_t words[kRgbRowWords];
    std::memcpy(words, in, kRgbRowBytes);
    uint32_t* pixels = mPixels.data() + row * kTileSide;
    for (int g = 0; g < kTileSide / 4; ++g) {
        const uint32_t* w = words + 3 * g;
        const uint32_t q[4] = {w[0], w[0] >> 24 | w[1] << 8, w[1] >> 16 | w[2] << 16, w[2] >> 8};
        for (int i = 0; i < 4; ++i)
            pixels[4 * g + i] = __builtin_bswap32(q[i] << 8);
    }
}

} // namespace service::bmp_processing
