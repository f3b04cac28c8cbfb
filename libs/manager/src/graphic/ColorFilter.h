#pragma once
// A per-channel colour filter a window can carry: an offset and an 8.8 fixed-point factor
// (256 = 1.0) for blue, green, red and the fourth channel (alpha). Each half has a flag
// telling whether it is active; with both flags clear the filter is the identity.
//
// Byte form (little-endian): one flag byte (2 when the offsets are active, plus 1 when the
// factors are), then the four offsets (signed 16-bit) when active, then the four factors
// (unsigned 16-bit) when active, each half in the order blue, green, red, alpha.

#include "ErrorID.h"

#include <array>
#include <cstdint>
#include <iosfwd>

namespace hx {

namespace mem {
class MemoryAtomList;
}

struct ColorFilter {
    enum Channel { Blue = 0, Green = 1, Red = 2, Alpha = 3 };
    static constexpr uint16_t kNeutralFactor = 256;

    std::array<int16_t, 4> offsets{0, 0, 0, 0};
    std::array<uint16_t, 4> factors{kNeutralFactor, kNeutralFactor, kNeutralFactor, kNeutralFactor};
    bool offsetsActive = false;
    bool factorsActive = false;

    // The identity.
    ColorFilter() = default;
    // Factors are stored as factor * 256 + 0.5, truncated (and held within 0 ... 65535).
    ColorFilter(short redOffset, float redFactor, short greenOffset, float greenFactor, short blueOffset,
                float blueFactor, short alphaOffset, float alphaFactor);

    // Clears the offsets flag when all offsets are 0.
    void CheckOffsetFilter();
    // Clears the factors flag when all factors are 256.
    void CheckScalingFilter();

    // This filter followed by `other`: offsets add up (held within 0 ... 255), factors multiply
    // (255 when the product leaves 16 bits).
    void AssignCombination(const ColorFilter& other);

    // Equal flags, and equal values in the active halves.
    bool equals(const ColorFilter& other) const;

    void serialize(mem::MemoryAtomList& out) const;
    // Takes one filter from the front of `in`; the absent halves become neutral. A flag byte
    // above 1 means offsets, as writers of older versions may have set it. A byte form cut
    // short answers sl_DataContentError and leaves both the filter and `in` unchanged.
    ErrorID deserialize(mem::MemoryAtomList& in);
};

std::ostream& operator<<(std::ostream& out, const ColorFilter& filter);

} // namespace hx
