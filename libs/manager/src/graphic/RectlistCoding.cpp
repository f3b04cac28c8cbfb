// The delta words of the compact rectangle-list form: a rectangle continuing the previous one
// downwards with small edge changes takes one 16-bit word.

#include "graphic/Geometry.h"
#include "graphic/GeometryMath.h"

namespace hx {
namespace {

constexpr int64_t kMaxEdgeDelta = 31;
constexpr int64_t kMaxDeltaHeight = 15;

uint16_t sixBits(int64_t value) { return static_cast<uint16_t>(value & 0x3F); }

int64_t signExtendSixBits(uint16_t bits) { return (bits & 0x20) ? int64_t{bits} - 0x40 : int64_t{bits}; }

} // namespace

uint16_t Rectlist::EncodeDeltaRect(const Rect& previous, const Rect& current)
{
    const int64_t leftDelta = int64_t{previous.left} - current.left;
    const int64_t rightDelta = int64_t{previous.right} - current.right;
    const int64_t height = current.height();
    if (current.top != previous.bottom || height > kMaxDeltaHeight || leftDelta < -kMaxEdgeDelta ||
        leftDelta > kMaxEdgeDelta || rightDelta < -kMaxEdgeDelta || rightDelta > kMaxEdgeDelta)
        return kNoDeltaWord;
    const uint16_t word =
        static_cast<uint16_t>(height << 12) | static_cast<uint16_t>(sixBits(leftDelta) << 6) | sixBits(rightDelta);
    // An empty rectangle keeps its full form unless the word gives back exactly the same edges.
    if (word == kNoDeltaWord || DecodeDeltaRect(previous, word) != current)
        return kNoDeltaWord;
    return word;
}

Rect Rectlist::DecodeDeltaRect(const Rect& previous, uint16_t word)
{
    using geometry::clampToInt32;
    return Rect{clampToInt32(previous.left - signExtendSixBits((word >> 6) & 0x3F)), previous.bottom,
                clampToInt32(previous.right - signExtendSixBits(word & 0x3F)),
                clampToInt32(int64_t{previous.bottom} + (word >> 12))};
}

} // namespace hx
