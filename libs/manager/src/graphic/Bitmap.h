#pragma once
// The one raster image type: width x height 32-bit pixels (RGBQUAD), rows top row first and
// without padding, so pixel (x, y) is element y * width + x. A bitmap carries a stack of
// drawing states, each a clip region and an origin; drawing positions are logical, the pixel
// position is the logical position plus the current origin. A clip region without
// rectangles means no clipping at all.
//
// Blends mix two pixels with weights w and 255 - w per colour channel and shift right by 8
// (divide by 256), so mixing two channels of 255 gives 254; a blended pixel has fourth byte 0.
//
// Every operation stays inside the bitmaps it touches: positions outside are cut away, also
// by the region copies when the clip region is empty. New buffers are not cleared; the
// constructors that take a colour fill once.
//
// Each bitmap has its own recursive lock; bitmaps are shared across threads as
// SmartPtr<hx::Bitmap>. Which operations lock is noted with them.

#include "ErrorID.h"
#include "graphic/Geometry.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Region.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hx {

namespace mem {
class MemoryAtomList;
}

class Bitmap;

// The platform hook of a bitmap. On this platform it holds nothing and the bitmap always
// owns its pixel buffer.
class BitmapContext {
public:
    virtual ~BitmapContext() = default;
    static std::unique_ptr<BitmapContext> CreateBitmapContext(Bitmap* bitmap);
    static bool IsContextManagingPixelBuffer() { return false; }
};

class Bitmap : public virtual smart_ptr::Obj, public threading::Lockable {
public:
    // A clip region (logical coordinates) and an origin.
    using State = std::pair<Region, Point>;

    // Unsized: no buffer, size 0 x 0 and no drawing state, for a loader to size.
    Bitmap();
    // Pixels undefined. Negative sizes count as 0.
    Bitmap(int width, int height, bool hasAlpha);
    Bitmap(const Point& size, bool hasAlpha);
    // Filled with `color` (its fourth byte cleared without alpha).
    Bitmap(int width, int height, bool hasAlpha, uint32_t color);
    // The part of `source` inside its clip region, drawn at (0, 0) in transparency mode onto
    // black (0) pixels when the source has alpha; takes the source's alpha flag and clip region.
    Bitmap(int width, int height, const Bitmap& source);
    ~Bitmap() override;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Resizes, discarding the pixels and the background colour: the state stack is cut to its
    // bottom state (or gets one), whose clip becomes (0, 0, width, height) while its origin
    // stays. No lock; throws std::bad_alloc when the buffer cannot be had.
    void Init(int width, int height);
    // Adopts `pixels` (width x height of them) as the buffer, without a context; adds the state
    // (0, 0, width, height) only when the stack is empty. No lock.
    void Init_wo_Context(std::unique_ptr<uint32_t[]> pixels, int width, int height, bool hasAlpha);

    int width() const { return m_width; }
    int height() const { return m_height; }
    Point size() const { return Point(m_width, m_height); }
    bool hasBuffer() const { return m_pixels != nullptr; }
    uint32_t* pixels() { return m_pixels.get(); }
    const uint32_t* pixels() const { return m_pixels.get(); }
    // Without alpha, FillRect clears the fourth byte it writes and BitBlt from this bitmap copies.
    bool hasAlpha() const { return m_hasAlpha; }
    void setHasAlpha(bool hasAlpha) { m_hasAlpha = hasAlpha; }
    // The colour the painting layer resets a desktop bitmap to.
    uint32_t backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(uint32_t color) { m_backgroundColor = color; }

    // Drawing state. SetClipping cuts `clip` to the bitmap's extent in logical coordinates
    // (no lock); SetOrigin and TranslateOrigin lock. Changing the state of an unsized bitmap
    // gives it a state first. GetClipping and GetOrigin answer an empty region and (0, 0)
    // while the stack is empty.
    void SetClipping(const Region& clip);
    void SetOrigin(const Point& p);
    void TranslateOrigin(const Point& d);
    void PushState();
    // Nothing when the stack is empty.
    void PopState();
    const Region& GetClipping() const;
    Point GetOrigin() const;

    // Fills the logical rectangle (within the clip region when it has rectangles). No lock.
    void FillRect(const Rect& rect, RGBQUAD color);
    // Blends each old pixel (weight `transparency`) with `color` (weight 255 - transparency).
    // Locks.
    void FillTransparentRect(const Rect& rect, unsigned char transparency, uint32_t color);
    // FillTransparentRect for each rectangle of the region in turn.
    void FillTransparentRegion(const Region& region, unsigned char transparency, uint32_t color);
    // Single-pixel lines; both end points drawn, ties step straight. Locks.
    void DrawLine(const Point& a, const Point& b, uint32_t color);
    // The outline on left, top, right and bottom themselves, without the corner (right, bottom).
    // Locks.
    void DrawRect(const Rect& rect, uint32_t color);
    // Sets the pixel at p + origin when that position lies in the clip region as it stands
    // (nothing without one) and inside the bitmap. The caller holds the lock.
    void DrawPixelLocked(const Point& p, uint32_t color);

    // Copies (source without alpha) or blends the region of `source`, placed so that its
    // bounding box starts at `point` + origin; within the clip region as it stands. With
    // `opacity` the fourth byte of a source pixel is its opacity, else its transparency. Locks.
    void BitBlt(const Point& point, const Bitmap& source, const Region& region, bool opacity);
    // Channel copy: the byte at `sourceShift` of each source pixel replaces the byte at
    // `destinationShift` (bit shifts from 0 to 24; others copy nothing). The region is cut to the
    // clip region in the source's coordinates. Locks.
    void BitBlt(const Point& point, const Bitmap& source, const Region& region, int destinationShift, int sourceShift);
    // Blends `rect` of the source onto (x + point.x, y + point.y), neither origin nor clip
    // region applied; a source pixel's fourth byte is its transparency. Locks this bitmap,
    // then the source.
    void BitBltAlpha(const Point& point, const Bitmap& source, const Rect& rect);
    // Copies `rect` of the source to `point` + origin, cut to both bitmaps; no clip region.
    // Locks.
    void BitBltCopy(const Point& point, const Bitmap& source, const Rect& rect);
    // Copies the region's pixels (x, y) of the source to (x + point.x, y + point.y), cut to
    // both bitmaps; neither origin nor clip region applied. Locks.
    void BitBltCopyRegionEx(const Point& point, const Bitmap& source, const Region& region);

    // The rows of `rect` (buffer coordinates) from the front of `in`, width * 4 bytes each.
    // hx_WrongParameter when the rectangle leaves the bitmap, sl_DataContentError when `in`
    // holds fewer bytes; nothing changes then. Locks.
    ErrorID BitBlt(const Rect& rect, mem::MemoryAtomList& in);
    // Appends the rows of `rect` (buffer coordinates) to `out`; hx_WrongParameter, appending
    // nothing, when the rectangle leaves the bitmap. Locks.
    ErrorID BitBlt(mem::MemoryAtomList& out, const Rect& rect) const;

    // Within `rect` (buffer coordinates, cut to the bitmap): `alpha` alone inverts the fourth
    // byte; `byteOrder` reverses the four bytes and, with `alpha`, then inverts the lowest.
    // Locks.
    void Invert(const Rect& rect, bool alpha, bool byteOrder);
    // Turns the picture upside down. No lock.
    void FlipY();
    // Replaces every pixel of `rect` (buffer coordinates, cut to the bitmap) equal to `from`.
    // Locks.
    void ReplaceColor(const Rect& rect, uint32_t from, uint32_t to);

    // The pixel at buffer position (x, y), neither origin nor clip applied; 0 outside the bitmap.
    uint32_t getPixel(Point p) const;
    uint32_t getPixel(unsigned x, unsigned y) const;
    // The (x, y) of a pixel address; (0, 0) without a buffer.
    Point GetPixelFromAddr(const void* address) const;
    // "has buffer: yes|no, size: <point text of width, height>, row offset: <width * 4>"
    std::string toString() const;

    // The most frequent colour (fourth byte 0) among at most about 256 samples of the region
    // (within the clip region when it has rectangles): the colour in the high 32 bits, the
    // number of samples that had it in the low 32 bits; the smallest colour wins a tie, and
    // an empty area answers 0. Locks.
    uint64_t GetMainColor(const Region& region) const;
    // Pixel-wise equality, all 32 bits. Bitmaps of different sizes are unequal and leave the
    // outputs untouched; else `count` (when not null) gets the number of differing pixels and
    // `firstDifference` the first of them in buffer order, when there is one. Locks.
    bool Equal(const Bitmap& other, Point& firstDifference, uint32_t* count) const;
    // The mean over red, green and blue of the peak signal-to-noise ratio in decibels, left out
    // for a channel without errors; 0 for equal colours, empty bitmaps or different sizes. Locks.
    float ComputePSNR(const Bitmap& other) const;
    // The first and last differing columns and rows over the common size, as (left, top,
    // right, bottom) with right and bottom inclusive; (width, height, 0, 0) of `other` without
    // differences. Locks `other`, then this bitmap.
    Rect GetDeltaBoundingRect(const Bitmap& other) const;
    // Copies `rect` of the source to `point`: pixels whose colour already agrees (red, green,
    // blue) become 0xFF000000, the others the source pixel. Cut to both bitmaps. No lock.
    void CopyDelta(const Point& point, const Rect& rect, const Bitmap& source);
    // This bitmap holds a picture drawn on white, `onBlack` the same picture drawn on black;
    // the region's pixels (x, y) of `onBlack`, placed so that the region's box starts at
    // `point` + origin, become pixels with the derived transparency. Locks.
    void ExtractAlpha(const Point& point, const Bitmap& onBlack, const Region& region);
    // Colour keying: pixels whose four bytes each lie between those of `low` and `high` become
    // black with a transparency that grows as they near `low`; sets the alpha flag. Locks.
    void AddAlphaChannel(const Region& region, uint32_t low, uint32_t high);

private:
    // The lock, also for the operations on a const bitmap.
    threading::Lockable* lockable() const { return const_cast<Bitmap*>(this); }
    Rect bounds() const { return Rect(0, 0, m_width, m_height); }
    uint32_t* pixelAt(int x, int y) { return m_pixels.get() + static_cast<size_t>(y) * m_width + x; }
    const uint32_t* pixelAt(int x, int y) const { return m_pixels.get() + static_cast<size_t>(y) * m_width + x; }
    State& currentState();
    bool clips() const { return !GetClipping().IsEmpty(); }
    // The pixel rectangles of a fill of the logical `rect`, cut to the bitmap.
    Rectlist fillArea(const Rect& rect) const;
    // The position of the region copies: origin + point - the top-left corner of the region's
    // box; nothing when that leaves the coordinate range (then no pixel could land).
    std::optional<Point> placement(const Point& point, const Region& region) const;
    // The rectangles (source coordinates) of `area` of `source` that land inside this bitmap
    // when moved by `offset`.
    Rectlist copyArea(Region area, const Bitmap& source, const Point& offset) const;
    // copyArea of the region within the clip region (when it has rectangles), which applies
    // to the target pixels or, without `clipAtTarget`, to the source pixels.
    Rectlist regionCopyArea(const Region& region, const Bitmap& source, const Point& offset, bool clipAtTarget) const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_backgroundColor = 0;
    bool m_hasAlpha = false;
    std::vector<State> m_states;
    std::unique_ptr<uint32_t[]> m_pixels;
    std::unique_ptr<BitmapContext> m_context;
};

// Copies `rect` between two raw buffers (strides in pixels), the same coordinates in both,
// without any check: the caller has cut the rectangle to both buffers.
void CopyRectUnchecked(uint32_t* destination, const uint32_t* source, unsigned destinationStride,
                       unsigned sourceStride, const Rect& rect);

} // namespace hx
