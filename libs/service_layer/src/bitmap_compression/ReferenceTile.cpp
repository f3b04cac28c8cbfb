/*
 * Reduces a tile to 2-bit brightness codes and compares or hashes those in place of the pixels.
 * CopyIn derives them through code and packs them with storeCode; CopyOut and both equals
 * overloads read them back with storedCode. Because codeShift ties the sampled bits to the
 * position, a pixel is comparable only with the code at the same x and y.
 */
#include "bitmap_compression/ReferenceTile.h"

#include "bitmap_compression/TilePainting.h"
#include "graphic/Geometry.h"
#include "mem/Crc.h"

namespace service::bmp_processing {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "row words are hashed as they lie in memory");

namespace {

// Which two bits of the brightness a pixel on this diagonal keeps.
int codeShift(int x, int y)
{
    return 2 * ((x + y) % 4);
}

} // namespace

unsigned ReferenceTile::code(uint32_t pixel, int x, int y)
{
    const unsigned blue = pixel & 0xff;
    const unsigned green = (pixel >> 8) & 0xff;
    const unsigned red = (pixel >> 16) & 0xff;
    // The weights add up to 7, so white gives 1785 >> 3 = 223. Pixel 0x102030 gives (48 + 128 +
    // 32) >> 3 = 26, and at (1, 0) its code is (26 >> 2) & 3 = 2.
    const unsigned brightness = (blue + 4 * green + 2 * red) >> 3;
    return (brightness >> codeShift(x, y)) & 3;
}

void ReferenceTile::storeCode(int x, int y, unsigned value)
{
    // The value must be at most 3, or it would spill into the neighbouring pixel's code.
    const int shift = 30 - 2 * x;
    mRows[y] = (mRows[y] & ~(3u << shift)) | (value << shift);
}

void ReferenceTile::CopyIn(const uint32_t* pixels, int stride, const TileMask& mask)
{
    painting::forEachMasked(mask, [&](int x, int y) { storeCode(x, y, code(pixels[y * stride + x], x, y)); });
}

void ReferenceTile::CopyOut(uint32_t* pixels, int stride, const TileMask& mask, const hx::ColorFilter&) const
{
    // Each group of four pixels in a row keeps the four bit pairs of one brightness between
    // them, so putting them back in their places gives the group's approximate grey.
    uint32_t greys[kTilePixels];
    for (int y = 0; y < kTileSide; ++y)
        for (int q = 0; q < kTileSide; q += 4) {
            // An even brightness of 26 is stored in row 0 as 2, 2, 1, 0 and comes back as 2 + 8 +
            // 16 + 0 = 26.
            uint32_t grey = 0;
            for (int x = q; x < q + 4; ++x)
                grey |= storedCode(x, y) << codeShift(x, y);
            for (int x = q; x < q + 4; ++x)
                greys[y * kTileSide + x] = grey * 0x010101;
        }
    painting::forEachMasked(mask, [&](int x, int y) { pixels[y * stride + x] = greys[y * kTileSide + x]; });
}

bool ReferenceTile::equals(const MicroTile& other, const TileMask& mask) const
{
    if (other.GetType() != GetType())
        return false;
    const auto& that = static_cast<const ReferenceTile&>(other);
    if (mask.none())
        return mRows == that.mRows;
    bool same = true;
    painting::forEachMasked(mask, [&](int x, int y) { same = same && storedCode(x, y) == that.storedCode(x, y); });
    return same;
}

bool ReferenceTile::equals(const uint32_t* pixels, int stride, const hx::Rect& rect) const
{
    // The pixel pointer belongs to the tile's corner, not the rectangle's.
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (code(pixels[y * stride + x], x, y) != storedCode(x, y))
                return false;
    return true;
}

MicroTile* ReferenceTile::Clone() const
{
    return new ReferenceTile(*this);
}

void ReferenceTile::UpdateHash(hx::Crc16& crc) const
{
    // Tiles with equal codes give equal hashes.
    crc.crc16_update(mRows.data(), sizeof(mRows));
}

} // namespace service::bmp_processing
