#pragma once
// The bit-packed records of the SWF format: written most significant bit first, padded with
// zero bits to a whole byte.

#include "graphic/Geometry.h"

#include <cstdint>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace flash {

class SwfBitset {
public:
    // Appends the low `count` bits of value, most significant first; nothing for count <= 0.
    void PushBits(uint32_t value, int count);
    const std::vector<unsigned char>& bytes() const { return mBytes; }
    uint32_t bitCount() const { return mBits; }

private:
    std::vector<unsigned char> mBytes;
    uint32_t mBits = 0;
};

// Bits a signed field needs for values from `smallest` to `largest`.
int SwfSignedBits(int64_t smallest, int64_t largest);

// A rectangle (left, top, right, bottom) packed as an SWF RECT: Nbits, Xmin, Xmax, Ymin, Ymax.
struct RECT : SwfBitset {
    explicit RECT(const hx::Rect& rect);
};

// An SWF MATRIX record; scale and skew in 16.16 fixed point, translation in twips.
struct MATRIX {
    bool hasScale = false;
    bool hasRotate = false;
    bool hasTranslate = false;
    float scaleX = 1;
    float scaleY = 1;
    float rotateSkew0 = 0;
    float rotateSkew1 = 0;
    int32_t translateX = 0;
    int32_t translateY = 0;

    void serialize(hx::mem::MemoryAtomList& list) const;
};

} // namespace flash
