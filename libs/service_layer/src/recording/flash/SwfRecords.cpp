/*
 * Packs rectangles and matrices into bit fields whose widths depend on the values stored. A record
 * works out one width for a group of values, writes it as a five-bit number and then writes the
 * values in that width through SwfBitset::PushBits, which grows the byte buffer as needed.
 */
#include "recording/flash/SwfRecords.h"

#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace flash {

namespace {

int recordSignificantBits(uint64_t value)
{
    int bits = 0;
    for (; value; value >>= 1)
        ++bits;
    return bits;
}

int32_t recordFixed16(float value)
{
    // Floor rounds towards minus infinity where a plain cast would cut towards zero: -0.00001
    // becomes -1, not 0.
    return static_cast<int32_t>(std::floor(static_cast<double>(value) * 65536.0));
}

int recordPairBits(int64_t a, int64_t b)
{
    // A scale of 1.0 is 65536, which has 17 significant bits, so the pair takes 18 with the sign
    // bit.
    return recordSignificantBits(static_cast<uint64_t>(std::max(std::llabs(a), std::llabs(b)))) + 1;
}

} // namespace

void SwfBitset::PushBits(uint32_t value, int count)
{
    for (int bit = count - 1; bit >= 0; --bit) {
        if (mBits % 8 == 0)
            mBytes.push_back(0);
        if ((value >> bit) & 1)
            mBytes.back() |= static_cast<unsigned char>(0x80 >> (mBits % 8));
        ++mBits;
    }
}

int SwfSignedBits(int64_t smallest, int64_t largest)
{
    // The term 1 - smallest turns a negative bound into a magnitude. For 0 to 12800 the result is
    // 14 + 1 = 15 bits.
    return recordSignificantBits(static_cast<uint64_t>(std::max<int64_t>(largest, 1 - smallest))) + 1;
}

RECT::RECT(const hx::Rect& rect)
{
    const int64_t smallest = std::min({rect.left, rect.top, rect.right, rect.bottom});
    const int64_t largest = std::max({rect.left, rect.top, rect.right, rect.bottom});
    const int bits = SwfSignedBits(smallest, largest);
    PushBits(static_cast<uint32_t>(bits), 5);
    for (int32_t value : {rect.left, rect.right, rect.top, rect.bottom})
        PushBits(static_cast<uint32_t>(value), bits);
}

void MATRIX::serialize(hx::mem::MemoryAtomList& list) const
{
    SwfBitset bits;
    // Scale and rotation start with a presence bit and end there when absent. Translation has no
    // such bit and writes a zero width instead, so a default MATRIX is 1 + 1 + 5 zero bits, one
    // byte.
    auto pair = [&bits](bool present, int32_t a, int32_t b, bool countAlways) {
        if (!countAlways)
            bits.PushBits(present ? 1 : 0, 1);
        if (!present && !countAlways)
            return;
        const int width = present ? recordPairBits(a, b) : 0;
        bits.PushBits(static_cast<uint32_t>(width), 5);
        bits.PushBits(static_cast<uint32_t>(a), width);
        bits.PushBits(static_cast<uint32_t>(b), width);
    };
    pair(hasScale, recordFixed16(scaleX), recordFixed16(scaleY), false);
    pair(hasRotate, recordFixed16(rotateSkew0), recordFixed16(rotateSkew1), false);
    pair(hasTranslate, translateX, translateY, true);
    list.push_back(bits.bytes().data(), static_cast<uint32_t>(bits.bytes().size()));
}

} // namespace flash
