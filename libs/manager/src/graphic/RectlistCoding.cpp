// The compact rectangle-list form: a rectangle continuing the previous one downwards with
// small edge changes takes one 16-bit delta word instead of four.

#include "graphic/Geometry.h"
#include "tools/ByteOrder.h"
#include "graphic/GeometryMath.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <limits>
#include <vector>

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

// ---- byte form ----

namespace hx {
namespace {

constexpr size_t kRectsPerBlock = 12;
constexpr uint16_t kMoreBlocksFollow = 13;

bool fitsSixteenBits(const Rect& r)
{
    const auto fits = [](int32_t v) {
        return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
    };
    return fits(r.left) && fits(r.top) && fits(r.right) && fits(r.bottom);
}

ErrorID popWord(mem::MemoryAtomList& in, uint16_t& word)
{
    unsigned char bytes[2];
    if (ErrorID error = in.pop_front(bytes, 2))
        return error;
    word = readLe16(bytes);
    return NoError;
}

ErrorID popFullRect(mem::MemoryAtomList& in, Rect& rect)
{
    uint16_t words[4];
    for (uint16_t& word : words)
        if (ErrorID error = popWord(in, word))
            return error;
    rect = Rect(static_cast<int16_t>(words[0]), static_cast<int16_t>(words[1]), static_cast<int16_t>(words[2]),
                static_cast<int16_t>(words[3]));
    return NoError;
}

} // namespace

ErrorID Rectlist::serialize(mem::MemoryAtomList& out) const
{
    for (const Rect& rect : *this)
        if (!fitsSixteenBits(rect))
            return hx_WrongParameter;
    std::vector<uint16_t> words;
    Rect previous;
    size_t next = 0;
    do {
        const size_t count = std::min(kRectsPerBlock, size() - next);
        const bool more = next + count < size();
        const size_t header = words.size();
        words.push_back(static_cast<uint16_t>((more ? kMoreBlocksFollow : count) << 12));
        for (size_t i = 0; i < count; ++i) {
            const Rect& rect = (*this)[next + i];
            const uint16_t delta = EncodeDeltaRect(previous, rect);
            if (delta != kNoDeltaWord) {
                words[header] |= static_cast<uint16_t>(1u << (count - 1 - i));
                words.push_back(delta);
            } else {
                for (int32_t edge : {rect.left, rect.top, rect.right, rect.bottom})
                    words.push_back(static_cast<uint16_t>(edge));
            }
            previous = rect;
        }
        next += count;
    } while (next < size());
    std::vector<unsigned char> bytes(2 * words.size());
    for (size_t i = 0; i < words.size(); ++i)
        putLe16(bytes.data() + 2 * i, words[i]);
    out.push_back(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return NoError;
}

ErrorID Rectlist::deserialize(mem::MemoryAtomList& in)
{
    mem::MemoryAtomList view(in); // shared bytes: `in` stays untouched until the form is whole
    Rectlist decoded;
    Rect previous;
    for (bool more = true; more;) {
        uint16_t header = 0;
        if (popWord(view, header))
            return sl_DataContentError;
        more = (header >> 12) == kMoreBlocksFollow;
        const size_t count = more ? kRectsPerBlock : header >> 12;
        if (count > kRectsPerBlock)
            return sl_DataContentError;
        for (size_t i = 0; i < count; ++i) {
            Rect rect;
            uint16_t delta = 0;
            const bool isDelta = header & (1u << (count - 1 - i));
            if (isDelta ? popWord(view, delta) : popFullRect(view, rect))
                return sl_DataContentError;
            if (isDelta)
                rect = DecodeDeltaRect(previous, delta);
            decoded.push_back(rect);
            previous = rect;
        }
    }
    in.pop_front(in.length() - view.length());
    insert(end(), decoded.begin(), decoded.end());
    return NoError;
}

} // namespace hx
