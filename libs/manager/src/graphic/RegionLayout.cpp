// Turning regions into rectangle lists for painting and transfer: strips, grid scaling,
// merging by cost, area-bounded parts.

#include "graphic/GeometryMath.h"
#include "graphic/Region.h"

#include <algorithm>
#include <limits>
#include <list>

namespace hx {
namespace {

using geometry::clampToInt32;
using geometry::snapDown;
using geometry::snapUp;

// Appends the rectangle, cut into strips of at most maxArea pixels when maxArea allows at least
// one whole row.
void appendStrips(Rectlist& out, const Rect& rect, int maxArea)
{
    const int64_t width = rect.width();
    const int64_t stripRows = width > 0 ? maxArea / width : 0;
    if (stripRows < 1) {
        out.push_back(rect);
        return;
    }
    for (int64_t top = rect.top; top < rect.bottom; top += stripRows) {
        const int64_t bottom = std::min<int64_t>(top + stripRows, rect.bottom);
        out.push_back(Rect{rect.left, static_cast<int32_t>(top), rect.right, static_cast<int32_t>(bottom)});
    }
}

// One direction of the grid scaling, in 64 bits so that no step wraps around.
void scaleSpan(int64_t& low, int64_t& high, int32_t mul, int32_t step, bool snap, bool inward, bool divide,
               int32_t divisor)
{
    low *= mul;
    high *= mul;
    if (snap && step >= 1) {
        low = inward ? snapUp(low, step) : snapDown(low, step);
        high = inward ? snapDown(high, step) : snapUp(high, step);
    }
    if (divide) {
        low /= divisor;
        high /= divisor;
    }
}

__int128 wasteOf(const Rect& p, const Rect& q, int pixelCost)
{
    const __int128 spare = static_cast<__int128>(p.boundingRect(q).area()) - p.area() - q.area();
    return spare * pixelCost;
}

struct MergePass {
    __int128 best;
    bool merged;
};

// One pass of the cost-driven merging: every pair wasting less than `threshold` is merged.
MergePass mergeBelow(std::list<Rect>& rects, __int128 threshold, int pixelCost, int rectCost)
{
    MergePass pass{rectCost, false};
    for (auto p = rects.begin(); p != rects.end(); ++p) {
        for (auto q = std::next(p); q != rects.end();) {
            const __int128 waste = wasteOf(*p, *q, pixelCost);
            pass.best = std::min(pass.best, waste);
            if (waste < threshold) {
                *p = p->boundingRect(*q);
                q = rects.erase(q);
                pass.merged = true;
                continue;
            }
            // Later rectangles lie even lower: their waste only grows.
            if (static_cast<__int128>(p->width()) * pixelCost * (int64_t{q->top} - p->bottom) > threshold)
                break;
            ++q;
        }
    }
    return pass;
}

} // namespace

bool Region::GetRegionData(Rectlist& out, bool xForward, bool yForward, int maxArea) const
{
    out.clear();
    out.reserve(mRegion.boxes.size());
    const std::vector<Box>& boxes = mRegion.boxes;
    std::vector<size_t> bandStarts;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (i == 0 || boxes[i].y1 != boxes[i - 1].y1)
            bandStarts.push_back(i);
    }
    bandStarts.push_back(boxes.size());

    const size_t bands = bandStarts.size() - 1;
    for (size_t n = 0; n < bands; ++n) {
        const size_t band = yForward ? n : bands - 1 - n;
        const size_t first = bandStarts[band], last = bandStarts[band + 1];
        for (size_t k = 0; k < last - first; ++k)
            appendStrips(out, toRect(boxes[xForward ? first + k : last - 1 - k]), maxArea);
    }
    return !out.empty();
}

void Region::AssignScale(const Point& mul, const Point& grid, bool inward, const Point& div)
{
    const bool snap = int64_t{grid.x} * grid.y != 1;
    const bool divide = int64_t{div.x} * div.y > 1;
    Rectlist scaled;
    scaled.reserve(mRegion.boxes.size());
    for (const Box& box : mRegion.boxes) {
        int64_t left = box.x1, right = box.x2, top = box.y1, bottom = box.y2;
        scaleSpan(left, right, mul.x, grid.x, snap, inward, divide, div.x);
        scaleSpan(top, bottom, mul.y, grid.y, snap, inward, divide, div.y);
        const Rect rect{clampToInt32(left), clampToInt32(top), clampToInt32(right), clampToInt32(bottom)};
        if (!rect.isEmpty())
            scaled.push_back(rect);
    }
    SetRectsRgn(scaled);
}

void Region::ScaleAndMinimzeCosts(const Point& grid, unsigned maxArea, Rectlist& out) const
{
    Rectlist snapped;
    snapped.reserve(mRegion.boxes.size());
    for (const Box& box : mRegion.boxes)
        snapped.push_back(toRect(box).Snap(grid));
    Rectlist merged;
    Region(snapped).GetRegionData(merged, true, true, 0);

    bool first = true;
    for (const Rect& rect : merged) {
        if (!first && !out.empty() && !out.back().isEmpty() && out.back().boundingRect(rect).area() <= maxArea)
            out.back() = out.back().boundingRect(rect);
        else
            out.push_back(rect);
        first = false;
    }
}

void Region::MinimizeRectCosts(int pixelCost, int rectCost, Rectlist& out) const
{
    Rectlist boxes;
    GetRegionData(boxes, true, true, 0);
    std::list<Rect> rects(boxes.begin(), boxes.end());

    const int64_t step = rectCost / 3;
    int64_t threshold = step;
    for (;;) {
        const MergePass pass = mergeBelow(rects, threshold, pixelCost, rectCost);
        if (pass.best >= rectCost)
            break;
        const int64_t raised = std::min<int64_t>(threshold + step, rectCost);
        // A pass that merged nothing under an unchanged threshold would repeat forever.
        if (!pass.merged && raised <= threshold)
            break;
        threshold = raised;
    }
    out.assign(rects.begin(), rects.end());
}

void Region::GetAreaAsRegionData(unsigned area, int step, Rectlist& out) const
{
    out.clear();
    const std::vector<Box>& boxes = mRegion.boxes;
    if (area == 0 || boxes.empty())
        return;
    const int64_t rows = std::max(step, 1);

    // The area above a row grows band by band; the cut is the first multiple of `rows` at or
    // below which it reaches `area`. Computed per band, so a tall band costs no row-by-row walk.
    int64_t border = std::numeric_limits<int64_t>::max();
    uint64_t above = 0;
    for (size_t first = 0; first < boxes.size();) {
        size_t last = first;
        uint64_t bandWidth = 0;
        for (; last < boxes.size() && boxes[last].y1 == boxes[first].y1; ++last)
            bandWidth += static_cast<uint64_t>(int64_t{boxes[last].x2} - boxes[last].x1);
        const Box& band = boxes[first];
        const uint64_t bandArea = bandWidth * static_cast<uint64_t>(int64_t{band.y2} - band.y1);
        if (bandWidth != 0 && above + bandArea >= area) {
            const uint64_t neededRows = (area - above + bandWidth - 1) / bandWidth;
            border = snapUp(band.y1 + static_cast<int64_t>(neededRows), rows);
            break;
        }
        above += bandArea;
        first = last;
    }

    for (const Box& box : boxes) {
        if (box.y1 >= border)
            break;
        out.push_back(Rect{box.x1, std::max(box.y1, 0), box.x2, clampToInt32(std::min<int64_t>(box.y2, border))});
    }
}

Region Region::AssignSubtractArea(int area, bool fromStart)
{
    Rectlist rects;
    GetRegionData(rects, true, true, 0);
    if (!fromStart)
        std::reverse(rects.begin(), rects.end());

    Rectlist taken, kept;
    int64_t remainder = area;
    for (Rect& rect : rects) {
        if (remainder <= 0) {
            kept.push_back(rect);
        } else if (rect.area() <= static_cast<uint64_t>(remainder)) {
            remainder -= static_cast<int64_t>(rect.area());
            taken.push_back(rect);
        } else {
            taken.push_back(rect.AssignSubtractArea(static_cast<int>(remainder), fromStart));
            remainder = 0;
            kept.push_back(rect);
        }
    }
    SetRectsRgn(kept);
    return Region(taken);
}

} // namespace hx
