#pragma once
// The encoder's memory of a whole picture: one 16-bit entry per pixel holding a fingerprint of
// the pixel's colour (bits 2-15) and two flag bits (bits 0-1). Comparing a picture with the map
// tells which pixels or 16 x 16 tiles changed without keeping the old pixels. Entry 0 means
// nothing recorded, 2 a pixel of the transparent colour; a fingerprint is never below 4.
//
// Rows are padded to a multiple of 8 entries so that row operations can run eight at a time.
// Sizes and positions may come from a peer: every operation cuts them to the map and the
// picture, and a side is never larger than kMaxSide.

#include "graphic/Geometry.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <memory>
#include <string>

namespace hx {
class Bitmap;
class BitArray;
} // namespace hx

namespace service::app_sharing {

class RefBitmap : public hx::smart_ptr::Obj {
public:
    static constexpr int32_t kMaxSide = 16384;
    static constexpr uint16_t kTransparent = 2;

    RefBitmap() = default;
    ~RefBitmap() override;
    RefBitmap(const RefBitmap&) = delete;
    RefBitmap& operator=(const RefBitmap&) = delete;

    // The fingerprint of a colour's low 24 bits: never below 4, both flag bits clear.
    static uint16_t argb2ref(unsigned rgb);
    // The view colour of an entry, for looking at the map.
    static unsigned toRgb(uint16_t entry, int x, int y);

    const hx::Point& size() const { return mSize; }
    uint16_t entry(int32_t x, int32_t y) const;

    // A new map of the size (each side cut to [0, kMaxSide]) keeping the overlapping entries.
    void resize(const hx::Point& size);
    // Shrinks only when the margin is clearly exceeded (x first, then y); grows with the margin.
    void lazy_resize(const hx::Point& size, unsigned margin);
    // Grows to hold the size plus the margin; never shrinks.
    void union_resize(const hx::Point& size, unsigned margin);
    void copy(const hx::Point& destination, const RefBitmap& source, const hx::Rect& sourceRect);

    // Rectangles are cut to the map: the callers' positions are not trusted.
    void unchecked_fill(const hx::Rect& rect, uint16_t value);
    void unchecked_and(const hx::Rect& rect, uint16_t value);
    void unchecked_or(const hx::Rect& rect, uint16_t value);
    void fill(const hx::Rectlist& rects, uint16_t value);
    void set_bit_mask(const hx::Rectlist& rects, uint16_t mask, uint16_t value);
    // A position outside the map is ignored.
    void unchecked_set_bit_mask(unsigned x, unsigned y, uint16_t mask, uint16_t value);

    // Records the picture rectangle at the destination; 0 when every entry was written (or
    // none was in reach), 1 when some were kept for their flags, 2 when all were kept.
    int ccCopy(const hx::Point& destination, const hx::Bitmap& picture, const hx::Rect& pictureRect,
               bool transparency, unsigned transparentColor);
    // Records the set tiles of the grid; true when any tile kept an entry.
    bool ccCopy(const hx::BitArray& tiles, const hx::Bitmap& picture, const hx::Point& pictureOffset,
                bool transparency, unsigned transparentColor);
    // Whether ccCopy would change any entry.
    bool areaNeedUpdate(const hx::Point& destination, const hx::Bitmap& picture, const hx::Rect& pictureRect,
                        bool transparency, unsigned transparentColor) const;
    // Sets the bit of every tile of the tile rectangle whose pixels would change an entry.
    void areaNeedUpdate(hx::BitArray& tiles, const hx::Bitmap& picture, const hx::Rect& tileRect,
                        bool transparency, unsigned transparentColor) const;
    // Counts flagged entries of the tile rectangle (flag bit 0 only, or either flag bit) and with
    // `clear` drops their fingerprints; 0 when none is flagged, 1 when some, 2 when all.
    int cleanUp(const hx::Rect& tileRect, bool flagBit0Only, bool clear);

    // Writes the view colours of the map rectangle into the target at the destination.
    void copyOut(hx::Bitmap& target, const hx::Point& destination, const hx::Rect& mapRect) const;
    // "size: " and the size's text.
    std::string toString() const;

private:
    template <class Op> void forEachRow(const hx::Rect& clipped, Op op);
    hx::Rect clippedToMap(const hx::Rect& rect) const;
    uint16_t* row(int32_t y) { return mEntries.get() + static_cast<size_t>(y) * mStride; }
    const uint16_t* row(int32_t y) const { return mEntries.get() + static_cast<size_t>(y) * mStride; }

    std::unique_ptr<uint16_t[]> mEntries;
    hx::Point mSize;
    size_t mStride = 0;
};

} // namespace service::app_sharing
