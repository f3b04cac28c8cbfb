/*
 * Records a picture as 16-bit entries, tells where a later picture would change them, and edits
 * their flag bits. ccCopy and both areaNeedUpdate overloads reach refMapWalkPicture for the
 * clipping and refMapNewEntry for the decision, so testing and recording agree on which entries
 * are settled. The fill and mask operations on rectangles and cleanUp run through forEachRow,
 * which expects a rectangle already cut to the map. The resizing methods all end in resize, the
 * one place that replaces the entry array.
 */
#include "bitmap_compression/RefBitmap.h"

#include "graphic/Bitmap.h"
#include "graphic/CoordinateRange.h"
#include "graphic/CopyClip.h"
#include "mem/BitArray.h"

#include <algorithm>
#include <cstring>

namespace service::app_sharing {

namespace {

constexpr int32_t kRefMapTile = 16;
constexpr uint16_t kRefMapFlags = 3;

int32_t refMapSide(int64_t side) { return static_cast<int32_t>(std::clamp<int64_t>(side, 0, RefBitmap::kMaxSide)); }

// Takes 64-bit sides so that a size plus its margin can be formed without overflow before the cut:
// 20000 x 10 becomes 16384 x 10, and -5 x 10 becomes 0 x 0.
hx::Point refMapSizeOf(int64_t width, int64_t height)
{
    const hx::Point size(refMapSide(width), refMapSide(height));
    // A map of no pixels in one direction has none in the other either.
    return size.x == 0 || size.y == 0 ? hx::Point() : size;
}

// A picture without pixels counts as empty, so that nothing reads through a missing buffer.
hx::Point refMapPictureSize(const hx::Bitmap& picture)
{
    if (!picture.hasBuffer() || picture.width() <= 0 || picture.height() <= 0)
        return hx::Point();
    return picture.size();
}

// The value ccCopy writes for a pixel into an entry, or false when the entry keeps its value
// because its flags mark it as settled.
bool refMapNewEntry(uint16_t entry, uint32_t pixel, bool transparency, unsigned transparentColor, uint16_t& out)
{
    // The top byte has to go first: argb2ref folds the upper half of its argument into the result,
    // so that byte could change the fingerprint of an unchanged colour.
    const unsigned rgb = pixel & 0xffffffu;
    if (transparency) {
        // Only bit 0 settles an entry here, so one holding kTransparent can still take a colour;
        // without transparency either flag bit settles it and kTransparent stays.
        if (entry & 1u)
            return false;
        out = rgb == (transparentColor & 0xffffffu) ? RefBitmap::kTransparent : RefBitmap::argb2ref(rgb);
        return true;
    }
    if (entry & kRefMapFlags)
        return false;
    out = RefBitmap::argb2ref(rgb);
    return true;
}

// Walks the pixels of the picture rectangle placed at the destination, cut to both, handing
// each entry and pixel to `visit`; stops early when `visit` answers false.
template <class Entry, class Visit>
void refMapWalkPicture(Entry* entries, size_t stride, const hx::Point& mapSize, const hx::Point& destination,
                       const hx::Bitmap& picture, const hx::Rect& pictureRect, Visit visit)
{
    const hx::Point pictureSize = refMapPictureSize(picture);
    hx::Rect dst, src;
    hx::graphic::clip(dst, mapSize, destination, src, pictureSize, pictureRect);
    if (dst.isEmpty())
        return;
    const uint32_t* pixels = picture.pixels();
    for (int32_t y = 0; y < dst.height(); ++y) {
        Entry* entryRow = entries + static_cast<size_t>(dst.top + y) * stride + dst.left;
        // Picture rows lie exactly one picture width apart, while map rows are a padded stride
        // apart.
        const uint32_t* pixelRow = pixels + static_cast<size_t>(src.top + y) * pictureSize.x + src.left;
        for (int32_t x = 0; x < dst.width(); ++x)
            if (!visit(entryRow[x], pixelRow[x]))
                return;
    }
}

// 0 when nothing (or everything) counted was of the second kind, 1 for a mix, 2 when all were.
int refMapShare(uint64_t matching, uint64_t others)
{
    // Tested first, so that counts of 0 and 0 answer 0 and not 2.
    if (matching == 0)
        return 0;
    return others == 0 ? 2 : 1;
}

// A tile rectangle in pixels, cut to the given size (negative coordinates to 0).
hx::Rect refMapTilesToPixels(const hx::Rect& tileRect, const hx::Point& size)
{
    // Multiplying in 64 bits keeps large tile coordinates from overflowing. Left and top stay
    // multiples of 16 and only right and bottom are cut to the size: tiles (1, 0) to (3, 2) within
    // 40 x 20 pixels give (16, 0) to (40, 20).
    const int64_t left = std::max<int64_t>(int64_t{tileRect.left} * kRefMapTile, 0);
    const int64_t top = std::max<int64_t>(int64_t{tileRect.top} * kRefMapTile, 0);
    const int64_t right = std::min<int64_t>(int64_t{tileRect.right} * kRefMapTile, size.x);
    const int64_t bottom = std::min<int64_t>(int64_t{tileRect.bottom} * kRefMapTile, size.y);
    if (left >= right || top >= bottom)
        return hx::Rect();
    return hx::graphic::clampedRect(left, top, right, bottom);
}

// The entries of a map as the row copy sees them.
struct RefMapRows {
    uint16_t* entries;
    // Distance between row starts, in entries and not in bytes.
    size_t stride;
    hx::Point size;
};

// Copies whole row pieces; the maps may be one and the same. Within one map a rectangle that
// moves down is copied from its last row up, so that no row is read after it was written.
void refMapCopy(const RefMapRows& to, const hx::Point& destination, const RefMapRows& from, const hx::Rect& fromRect)
{
    hx::Rect dst, src;
    hx::graphic::clip(dst, to.size, destination, src, from.size, fromRect);
    // Moving rows 0-2 to 1-3 goes 2 to 3, 1 to 2, 0 to 1; from the top down, row 1 would be
    // overwritten before it was read. When the rows stay level, memmove copes with the sideways
    // overlap.
    const bool upwards = to.entries == from.entries && dst.top > src.top;
    for (int32_t i = 0; i < dst.height(); ++i) {
        const int32_t y = upwards ? dst.height() - 1 - i : i;
        std::memmove(to.entries + static_cast<size_t>(dst.top + y) * to.stride + dst.left,
                     from.entries + static_cast<size_t>(src.top + y) * from.stride + src.left,
                     static_cast<size_t>(dst.width()) * sizeof(uint16_t));
    }
}

} // namespace

RefBitmap::~RefBitmap() = default;

uint16_t RefBitmap::argb2ref(unsigned rgb)
{
    const uint32_t h = static_cast<uint32_t>(rgb) ^ 0x8f885ce8u;
    // Black gives h = 0x8f885ce8, the sum 0x8f88ec70, halved 0x47c47638 and masked 0x7638.
    // Fourteen bits cannot tell all 24-bit colours apart, so equal fingerprints do not prove equal
    // colours.
    const uint32_t r = (((h >> 16) + h) >> 1) & 0xfffcu;
    // The mask leaves 0 as the one result below 4, and 0 would read as nothing recorded.
    return static_cast<uint16_t>(r < 4 ? 4 : r);
}

unsigned RefBitmap::toRgb(uint16_t entry, int, int)
{
    static constexpr unsigned kBase[4] = {0xffffff, 0xe8d8a0, 0xc4c3a2, 0x68756a};
    if (entry == 0)
        return 0x7d1616;
    // The flag bits choose the base colour and bits 2-7 dim it: 0x7638 has flags 0 and g = 0x38,
    // so white becomes 0x383838. kTransparent has g = 0 and shows its base undimmed.
    const unsigned base = kBase[entry & kRefMapFlags];
    const unsigned g = entry & 0xfcu;
    if (g == 0)
        return base;
    unsigned out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= (((base >> shift) & 0xffu) * g / 255) << shift;
    return out;
}

uint16_t RefBitmap::entry(int32_t x, int32_t y) const
{
    // Outside the map the answer is the same as for an entry with nothing recorded.
    if (x < 0 || y < 0 || x >= mSize.x || y >= mSize.y)
        return 0;
    return row(y)[x];
}

void RefBitmap::resize(const hx::Point& size)
{
    const hx::Point newSize = refMapSizeOf(size.x, size.y);
    if (newSize == mSize)
        return;
    // The pointer, stride and size must be taken before the members change; oldEntries then keeps
    // the array alive until the copy below is done.
    const RefMapRows old{mEntries.get(), mStride, mSize};
    std::unique_ptr<uint16_t[]> oldEntries = std::move(mEntries);
    mSize = newSize;
    // Rounds up to a multiple of 8: a width of 10 gives a stride of 16.
    mStride = (static_cast<size_t>(newSize.x) + 7) & ~size_t{7};
    // The trailing parentheses zero the array, so entries gained by growing count as nothing
    // recorded.
    mEntries.reset(new uint16_t[mStride * static_cast<size_t>(newSize.y)]());
    refMapCopy(RefMapRows{mEntries.get(), mStride, mSize}, hx::Point(), old, hx::Rect(0, 0, old.size.x, old.size.y));
}

void RefBitmap::lazy_resize(const hx::Point& size, unsigned margin)
{
    const int64_t wantX = int64_t{size.x} + margin, wantY = int64_t{size.y} + margin;
    if (mSize.x > size.x && mSize.y > size.y) {
        // Width decides, and height counts only on a tie. For 100 x 100 with margin 32, a map of
        // 140 x 110 or 132 x 140 shrinks to exactly 100 x 100, while one of 120 x 500 stays.
        const bool marginExceeded = wantX < mSize.x || (wantX == mSize.x && wantY < mSize.y);
        if (marginExceeded)
            resize(size);
        return;
    }
    // Reached when either side is not larger than the request, equality included. A request of
    // kMaxSide or more lands here on every call, but resize returns at once when the cut size is
    // unchanged.
    resize(refMapSizeOf(wantX, wantY));
}

void RefBitmap::union_resize(const hx::Point& size, unsigned margin)
{
    if (mSize.x > size.x && mSize.y > size.y)
        return;
    // Both sides get the margin even if only one was short: a 200 x 50 map asked for 100 x 100
    // with margin 16 becomes 216 x 116.
    resize(refMapSizeOf(int64_t{std::max(mSize.x, size.x)} + margin, int64_t{std::max(mSize.y, size.y)} + margin));
}

void RefBitmap::copy(const hx::Point& destination, const RefBitmap& source, const hx::Rect& sourceRect)
{
    // The source may be this map itself; refMapCopy recognises that by the equal entry pointers
    // and picks its row order accordingly.
    refMapCopy(RefMapRows{mEntries.get(), mStride, mSize}, destination,
               RefMapRows{source.mEntries.get(), source.mStride, source.mSize}, sourceRect);
}

hx::Rect RefBitmap::clippedToMap(const hx::Rect& rect) const
{
    const hx::Rect clipped = rect.intersection(hx::Rect(0, 0, mSize.x, mSize.y));
    return clipped.isEmpty() ? hx::Rect() : clipped;
}

// Does no bounds check of its own, so the rectangle must already lie inside the map. The result of
// op is stored for every entry, so op returns the old value to leave one alone.
template <class Op> void RefBitmap::forEachRow(const hx::Rect& clipped, Op op)
{
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
        uint16_t* entries = row(y);
        for (int32_t x = clipped.left; x < clipped.right; ++x)
            entries[x] = op(entries[x]);
    }
}

void RefBitmap::unchecked_fill(const hx::Rect& rect, uint16_t value)
{
    forEachRow(clippedToMap(rect), [value](uint16_t) { return value; });
}

void RefBitmap::unchecked_and(const hx::Rect& rect, uint16_t value)
{
    forEachRow(clippedToMap(rect), [value](uint16_t e) { return static_cast<uint16_t>(e & value); });
}

void RefBitmap::unchecked_or(const hx::Rect& rect, uint16_t value)
{
    forEachRow(clippedToMap(rect), [value](uint16_t e) { return static_cast<uint16_t>(e | value); });
}

void RefBitmap::fill(const hx::Rectlist& rects, uint16_t value)
{
    for (const hx::Rect& rect : rects)
        unchecked_fill(rect, value);
}

void RefBitmap::set_bit_mask(const hx::Rectlist& rects, uint16_t mask, uint16_t value)
{
    // An entry under two overlapping rectangles ends up the same as under one: mask 0xfffc with
    // value 1 turns 0x763a into 0x7639, and a second pass gives 0x7639 again.
    for (const hx::Rect& rect : rects)
        forEachRow(clippedToMap(rect), [mask, value](uint16_t e) { return static_cast<uint16_t>((e & mask) | value); });
}

void RefBitmap::unchecked_set_bit_mask(unsigned x, unsigned y, uint16_t mask, uint16_t value)
{
    // The sides are never negative, so the casts keep their values, and an empty map turns every
    // position away.
    if (x >= static_cast<unsigned>(mSize.x) || y >= static_cast<unsigned>(mSize.y))
        return;
    uint16_t& e = row(static_cast<int32_t>(y))[x];
    e = static_cast<uint16_t>(value | (e & mask));
}

int RefBitmap::ccCopy(const hx::Point& destination, const hx::Bitmap& picture, const hx::Rect& pictureRect,
                      bool transparency, unsigned transparentColor)
{
    uint64_t written = 0, kept = 0;
    refMapWalkPicture(mEntries.get(), mStride, mSize, destination, picture, pictureRect,
                      [&](uint16_t& e, uint32_t pixel) {
                          uint16_t value = 0;
                          if (refMapNewEntry(e, pixel, transparency, transparentColor, value)) {
                              e = value;
                              ++written;
                          } else {
                              ++kept;
                          }
                          return true;
                      });
    return refMapShare(kept, written);
}

bool RefBitmap::ccCopy(const hx::BitArray& tiles, const hx::Bitmap& picture, const hx::Point& pictureOffset,
                       bool transparency, unsigned transparentColor)
{
    bool anyKept = false;
    for (auto it = tiles.begin(); !it.atEnd(); ++it) {
        const int64_t x = int64_t{it.x()} * kRefMapTile, y = int64_t{it.y()} * kRefMapTile;
        // The offset moves only the place read, not the place written: tile (2, 1) with offset (5,
        // 0) reads the picture from (37, 16) and records at (32, 16).
        const hx::Rect source = hx::graphic::clampedRect(pictureOffset.x + x, pictureOffset.y + y,
                                                         pictureOffset.x + x + kRefMapTile,
                                                         pictureOffset.y + y + kRefMapTile);
        const hx::Point destination(hx::graphic::clampToCoordinate(x), hx::graphic::clampToCoordinate(y));
        // There is no early exit, because the remaining tiles must still be recorded after one has
        // kept an entry.
        if (ccCopy(destination, picture, source, transparency, transparentColor) != 0)
            anyKept = true;
    }
    return anyKept;
}

bool RefBitmap::areaNeedUpdate(const hx::Point& destination, const hx::Bitmap& picture, const hx::Rect& pictureRect,
                               bool transparency, unsigned transparentColor) const
{
    bool differs = false;
    refMapWalkPicture(mEntries.get(), mStride, mSize, destination, picture, pictureRect,
                      [&](const uint16_t& e, uint32_t pixel) {
                          uint16_t value = 0;
                          // A settled entry never counts as a difference. An entry of 0 always
                          // does, since the new value is at least 2. The first difference ends the
                          // walk.
                          differs = refMapNewEntry(e, pixel, transparency, transparentColor, value) && value != e;
                          return !differs;
                      });
    return differs;
}

void RefBitmap::areaNeedUpdate(hx::BitArray& tiles, const hx::Bitmap& picture, const hx::Rect& tileRect,
                               bool transparency, unsigned transparentColor) const
{
    const hx::Point pictureSize = refMapPictureSize(picture);
    const hx::Rect area = refMapTilesToPixels(
        tileRect, hx::Point(std::min(mSize.x, pictureSize.x), std::min(mSize.y, pictureSize.y)));
    for (int32_t y = area.top; y < area.bottom; y += kRefMapTile) {
        for (int32_t x = area.left; x < area.right; x += kRefMapTile) {
            // The division is exact because x and y start at multiples of 16. With a width of 100
            // the last square starts at 96 and overhangs to 112, which the walk cuts. Tiles
            // already set are skipped, so bits gather over several calls and none is cleared here.
            const int32_t tx = x / kRefMapTile, ty = y / kRefMapTile;
            // A tile outside the grid could not be marked, so it is not tested either.
            if (tx >= tiles.width() || ty >= tiles.height() || tiles.IsSet(tx, ty))
                continue;
            const hx::Rect square(x, y, x + kRefMapTile, y + kRefMapTile);
            if (areaNeedUpdate(hx::Point(x, y), picture, square, transparency, transparentColor))
                tiles.Set(static_cast<uint32_t>(tx), static_cast<uint32_t>(ty));
        }
    }
}

int RefBitmap::cleanUp(const hx::Rect& tileRect, bool flagBit0Only, bool clear)
{
    const uint16_t flags = flagBit0Only ? 1 : kRefMapFlags;
    uint64_t flagged = 0, others = 0;
    // This rectangle is already cut to the map, as forEachRow requires.
    const hx::Rect area = refMapTilesToPixels(tileRect, mSize);
    forEachRow(area, [&](uint16_t e) {
        // With flagBit0Only, an entry that has just bit 1 counts among the others and keeps its
        // fingerprint.
        if ((e & flags) == 0) {
            ++others;
            return e;
        }
        ++flagged;
        // The flags survive, so 0x7639 becomes 1 and the entry stays settled for a later ccCopy.
        return clear ? static_cast<uint16_t>(e & kRefMapFlags) : e;
    });
    return refMapShare(flagged, others);
}

void RefBitmap::copyOut(hx::Bitmap& target, const hx::Point& destination, const hx::Rect& mapRect) const
{
    hx::Rect dst, src;
    hx::graphic::clip(dst, refMapPictureSize(target), destination, src, mSize, mapRect);
    for (int32_t y = 0; y < dst.height(); ++y) {
        uint32_t* pixels = target.pixels() + static_cast<size_t>(dst.top + y) * target.width() + dst.left;
        const uint16_t* entries = row(src.top + y) + src.left;
        // Whole pixels are replaced, and their top byte becomes 0 because toRgb yields only 24-bit
        // colours.
        for (int32_t x = 0; x < dst.width(); ++x)
            pixels[x] = toRgb(entries[x], src.left + x, src.top + y);
    }
}

std::string RefBitmap::toString() const { return "size: " + mSize.toString(); }

} // namespace service::app_sharing
