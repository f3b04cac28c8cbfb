#pragma once
// The input of the call-sequence fuzz targets, read field by field: single bytes, numbers as
// 4 little-endian bytes, texts after a length byte and the rest as one text. A field cut short
// reads as zeros.

#include <cstddef>
#include <cstdint>
#include <string>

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
    std::string text()
    {
        std::string value;
        for (uint8_t length = byte(); length > 0 && !done(); --length)
            value.push_back(static_cast<char>(byte()));
        return value;
    }
    // The bytes not read yet, as one text of any length.
    std::string rest()
    {
        std::string value(reinterpret_cast<const char*>(mData) + mPos, mSize - mPos);
        mPos = mSize;
        return value;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

} // namespace fuzz_support
