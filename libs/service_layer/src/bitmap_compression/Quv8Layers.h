#pragma once
// The pieces that the QUV8 layer writers and readers of a layered bitmap share: the scan order
// of a region, the checks of a region before a layer is coded, and the DCT layer, whose
// coefficient images go through the shared JPEG coder.

#include "ErrorID.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "graphic/Geometry.h"

namespace service::bmp_processing::quv8 {

// The region's rectangles in the order the layers visit them: bands from top to bottom, the
// rectangles of a band from left to right.
hx::Rectlist scanOrder(const hx::Region& region);

// The positions of a rectangle, rows from top to bottom, each from left to right.
class RectCursor {
public:
    explicit RectCursor(const hx::Rect& rect) : mRect(rect), mAt(rect.left, rect.top) {}

    bool atEnd() const { return mRect.isEmpty() || mAt.y >= mRect.bottom; }
    const hx::Point& position() const { return mAt; }
    void advance()
    {
        if (++mAt.x >= mRect.right) {
            mAt.x = mRect.left;
            ++mAt.y;
        }
    }

private:
    hx::Rect mRect;
    hx::Point mAt;
};

// The tile filter's arguments of one writer call.
struct TileFilter {
    hx::StatBitArray* pending;
    bool clear;
    const hx::StatBitArray* coarse;
    hx::StatBitArray* sent;

    bool allows(const LayeredBitmapEx& bitmap, const hx::Point& position, LAYER layer) const
    {
        return bitmap.isTileAllowed(position, layer, pending, clear, coarse, sent);
    }
};

// Whether a writer may code the region over a grid of that size: the region lies inside the
// grid and visits no more positions than a skip count can describe.
bool writable(const hx::Region& region, const hx::Point& gridSize);
// Whether a reader may take the region: its bounding box within the tile cap and inside
// the changed grid.
hx::ErrorID readable(const hx::Region& region, const hx::BitArray& changed);

// The tiles of the DCT layer are written against this reference's DCT tiles when one is given.
struct DctDifference {
    const LayeredBitmapEx* reference = nullptr;
    int* changed = nullptr;
    int* unchanged = nullptr;
};

// The DCT layer's stream: per rectangle a 32-bit count of its eligible tiles, then the run
// codes; its tiles as coefficient images of up to 512 tiles. -1, writing nothing, when the
// coder fails.
int writeDctLayer(const LayeredBitmapEx& bitmap, const hx::Rectlist& rects, const TileFilter& filter,
                  const DctDifference& difference, hx::mem::MemoryAtomList& runs, hx::mem::MemoryAtomList& data);
// Reads that stream into the bitmap's DCT layer, which covers the rectangles.
hx::ErrorID readDctLayer(LayeredBitmapEx& bitmap, const hx::Rectlist& rects, bool delta,
                         hx::mem::MemoryAtomList& runs, hx::mem::MemoryAtomList& data, hx::BitArray& changed);

} // namespace service::bmp_processing::quv8
