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

void TrueColorTile::copyOut24(uint32_t* out, int row) const
{
    // Built in a local row: stores through a byte pointer into `out` could alias the pixels,
    // which would keep the compiler from vectorising the loop.
    unsigned char bytes[kRgbRowBytes];
    for (int x = 0; x < kTileSide; ++x) {
        const uint32_t p = mPixels[row * kTileSide + x];
        bytes[3 * x] = static_cast<unsigned char>(p >> 16);
        bytes[3 * x + 1] = static_cast<unsigned char>(p >> 8);
        bytes[3 * x + 2] = static_cast<unsigned char>(p);
    }
    std::memcpy(out, bytes, kRgbRowBytes);
}

void TrueColorTile::CopyIn24(const uint32_t* in, int stride)
{
    for (int y = 0; y < kTileSide; ++y)
        copyIn24(y, in + y * stride);
}

void TrueColorTile::copyIn24(int row, const uint32_t* in)
{
    // Read from a local copy, for the same reason as in copyOut24.
    unsigned char bytes[kRgbRowBytes];
    std::memcpy(bytes, in, kRgbRowBytes);
    for (int x = 0; x < kTileSide; ++x)
        mPixels[row * kTileSide + x] = uint32_t{bytes[3 * x]} << 16 | uint32_t{bytes[3 * x + 1]} << 8 | bytes[3 * x + 2];
}

} // namespace service::bmp_processing
