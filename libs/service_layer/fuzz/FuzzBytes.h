#pragma once
// The input of a fuzz target read field by field: bytes, and numbers as 4 little-endian
// bytes; a field cut short by the end of the input reads as zeros.

#include <cstddef>
#include <cstdint>

namespace fuzz_support {

class FuzzBytes {
public:
    FuzzBytes(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool done() const { return mPos >= mSize; }
    uint8_t byte() { return mPos < mSize ? mData[mPos++] : 0; }
    uint32_t number()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(byte()) << (8 * i);
        return value;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

} // namespace fuzz_support
