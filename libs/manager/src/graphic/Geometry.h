#pragma once
// Integer geometry of screens, windows and bitmaps: points, rectangles, corner-relative
// positions and rectangle lists. Lengths and areas are answered 64 bits wide, so that no
// rectangle of 32-bit coordinates overflows them.

#include "ErrorID.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace hx {

namespace mem {
class MemoryAtomList;
}

// Also used as a size (width, height) and as a grid step.
struct Point {
    int32_t x = 0;
    int32_t y = 0;

    constexpr Point() = default;
    constexpr Point(int32_t px, int32_t py) : x(px), y(py) {}

    // "    x: <x>, y: <y>"
    std::string toString() const;

    friend constexpr bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(const Point& a, const Point& b) { return !(a == b); }
    friend constexpr bool operator<(const Point& a, const Point& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }
};

// The display interface's rectangle: origin and size as doubles.
struct CGRect {
    struct {
        double x = 0;
        double y = 0;
    } origin;
    struct {
        double width = 0;
        double height = 0;
    } size;
};

// left and top inclusive, right and bottom exclusive.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    // Edges truncated towards zero after adding the size; values beyond 32 bits are cut off.
    explicit Rect(const CGRect& rect);

    static void asRect(Rect& out, const CGRect& rect);
    static void ConvertToCGRect(CGRect& out, const Rect& rect);
    static CGRect ConvertToCGRect(const Rect& rect);

    constexpr bool isEmpty() const { return left >= right || top >= bottom; }
    // 0 for an empty rectangle in either direction.
    constexpr int64_t width() const { return isEmpty() ? 0 : int64_t{right} - left; }
    constexpr int64_t height() const { return isEmpty() ? 0 : int64_t{bottom} - top; }
    constexpr uint64_t area() const { return static_cast<uint64_t>(width()) * static_cast<uint64_t>(height()); }

    // The common part; empty when the rectangles do not overlap.
    Rect intersection(const Rect& other) const;

    // The smallest rectangle holding both; an empty rectangle contributes nothing.
    Rect boundingRect(const Rect& other) const;

    // Grown outwards to the grid (edges cut off at the coordinate range). A grid value below 1
    // leaves that direction unchanged.
    Rect Snap(const Point& grid) const;
    void AssignSnap(const Point& grid) { *this = Snap(grid); }
    // Shrunk inwards to the grid.
    Rect SnapMin(const Point& grid) const;

    // Likeness in percent: 200 * area of the overlap / sum of both areas.
    int Derivation(const Rect& other) const;

    // Cuts whole columns worth about `area` pixels off the left or right side and returns them;
    // a negative area takes no column.
    Rect AssignSubtractArea(int area, bool fromLeft);

    // "    rect: <point text of left, top>, <width>x<height>"
    std::string toString() const;

    friend constexpr bool operator==(const Rect& a, const Rect& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    friend constexpr bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }
};

std::ostream& operator<<(std::ostream& out, const Point& point);
std::ostream& operator<<(std::ostream& out, const Rect& rect);

// A point placed relative to a rectangle: an edge, a share of the size in ten-thousandths and
// an offset in pixels, for each direction.
struct RelativeCorner {
    // 0 selects the left (top) edge, any other value the right (bottom) edge.
    enum X_Pos : int32_t { Left = 0, Right = 1 };
    enum Y_Pos : int32_t { Top = 0, Bottom = 1 };

    X_Pos xPos = Left;
    Y_Pos yPos = Top;
    int32_t xShare = 0;
    int32_t yShare = 0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;

    void Set(X_Pos x, int32_t xShareValue, int32_t xOffsetValue, Y_Pos y, int32_t yShareValue, int32_t yOffsetValue);
    Point Absolute(const Rect& rect) const;
};

class Rectlist : public std::vector<Rect> {
public:
    using std::vector<Rect>::vector;

    void CopyFrom(const std::vector<Rect>& rects) { assign(rects.begin(), rects.end()); }
    // The summed area of the non-empty rectangles (overlaps counted twice), saturating.
    uint64_t Area() const;

    // The delta word standing for `current` after `previous` (the first rectangle of a list
    // follows (0, 0, 0, 0)), or kNoDeltaWord when `current` needs its full form.
    static constexpr uint16_t kNoDeltaWord = 0xFFFF;
    static uint16_t EncodeDeltaRect(const Rect& previous, const Rect& current);
    static Rect DecodeDeltaRect(const Rect& previous, uint16_t word);

    // The compact byte form (16-bit little-endian words): blocks of at most 12 rectangles,
    // each behind a header word of count and delta flags. Appends it to `out`; a coordinate
    // outside the 16-bit range answers hx_WrongParameter and writes nothing.
    ErrorID serialize(mem::MemoryAtomList& out) const;
    // Takes one list in the byte form from the front of `in` and appends its rectangles; a
    // truncated or malformed form answers sl_DataContentError and changes nothing.
    ErrorID deserialize(mem::MemoryAtomList& in);
};

// One line per rectangle, each behind the thread's log indentation.
std::ostream& operator<<(std::ostream& out, const Rectlist& rects);

} // namespace hx
