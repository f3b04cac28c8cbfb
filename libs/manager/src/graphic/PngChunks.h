#pragma once
// The chunks of a PNG file over the byte buffer: every chunk is a big-endian length, four
// type letters, the data and a CRC-32 over type and data. Typed chunks keep their fields
// and rebuild their data from them when they are written.

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "smart_ptr/SmartPtr.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace hx {

enum PNG_COLORTYPE : uint8_t {
    PNG_COLORTYPE_GRAY = 0,
    PNG_COLORTYPE_RGB = 2,
    PNG_COLORTYPE_PALETTE = 3,
    PNG_COLORTYPE_GRAY_ALPHA = 4,
    PNG_COLORTYPE_RGB_ALPHA = 6,
};

// Samples per pixel of a colour type; 0 for the undefined ones.
unsigned pngSamplesPerPixel(unsigned colorType);

// The four type letters as one number, the first letter in the top byte.
constexpr uint32_t pngChunkType(const char (&letters)[5])
{
    return uint32_t(uint8_t(letters[0])) << 24 | uint32_t(uint8_t(letters[1])) << 16 |
           uint32_t(uint8_t(letters[2])) << 8 | uint8_t(letters[3]);
}

class PngChunk : public smart_ptr::Obj {
public:
    PngChunk() = default;
    explicit PngChunk(uint32_t type) : mType(type) {}
    ~PngChunk() override = default;

    // Appends length, type, a shared copy of the data and the CRC.
    virtual void serialize(mem::MemoryAtomList& out) const;
    // Takes one chunk from the front of `in`. A chunk longer than the bytes left is refused
    // (hx_CouldNotReadFile) without taking its data; a CRC that differs from the one computed
    // gives dl_ContentMismatch. The answer is also kept as the chunk's error.
    virtual ErrorID deserialize(mem::MemoryAtomList& in);
    // "chunk: <type>, len: <n>, crc: 0x<crc>"
    virtual void print(std::ostream& out) const;
    // Same type and CRC.
    virtual bool equals(const PngChunk& other) const;

    uint32_t type() const { return mType; }
    std::string typeName() const;
    const mem::MemoryAtomList& data() const { return mData; }
    uint32_t crc() const { return mCrc; }
    ErrorID error() const { return mError; }
    void setError(ErrorID error) { mError = error; }
    // The CRC-32 over the type letters and the data.
    uint32_t computeCrc() const;

protected:
    // Takes over type, data, CRC and error of a chunk read generically.
    void takeOver(PngChunk& generic);
    // Makes `data` the chunk's data with a fresh CRC, then writes the chunk.
    void serializeData(mem::MemoryAtomList& out, const mem::MemoryAtomList& data) const;

    uint32_t mType = 0;
    mutable mem::MemoryAtomList mData;
    mutable uint32_t mCrc = 0;
    ErrorID mError = NoError;
};

std::ostream& operator<<(std::ostream& out, const PngChunk& chunk);

// A big-endian number at the end of a byte buffer.
void pushBackBig32(mem::MemoryAtomList& out, uint32_t value);

class IHDR : public PngChunk {
public:
    static constexpr uint32_t cType = pngChunkType("IHDR");
    static constexpr uint32_t cDataLength = 13;

    IHDR() : PngChunk(cType) {}
    // An 8-bit, non-interlaced header of the colour type.
    IHDR(uint32_t width, uint32_t height, PNG_COLORTYPE colorType);
    explicit IHDR(PngChunk& generic);

    void serialize(mem::MemoryAtomList& out) const override;
    ErrorID deserialize(mem::MemoryAtomList& in) override;
    // The chunk's line, then ", width: …, height: …, depth: …, colortype: …, compM: …,
    // filter: …, interlace: …".
    void print(std::ostream& out) const override;

    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t depth = 0;
    uint8_t colorType = 0;
    uint8_t compression = 0;
    uint8_t filter = 0;
    uint8_t interlace = 0;

private:
    void readFields();
};

class PLTE : public PngChunk {
public:
    static constexpr uint32_t cType = pngChunkType("PLTE");

    PLTE() : PngChunk(cType) {}
    explicit PLTE(PngChunk& generic);

    void serialize(mem::MemoryAtomList& out) const override;
    ErrorID deserialize(mem::MemoryAtomList& in) override;

    // The pixel of entry i (red in bits 16-23, fourth byte 0); i below count.
    uint32_t pixel(unsigned i) const;

    std::array<std::array<uint8_t, 3>, 256> entries{}; // red, green, blue
    uint32_t count = 0;

private:
    void readFields();
};

class tRNS : public PngChunk {
public:
    static constexpr uint32_t cType = pngChunkType("tRNS");

    tRNS() : PngChunk(cType) {}
    tRNS(PNG_COLORTYPE colorType, PngChunk& generic);

    void serialize(mem::MemoryAtomList& out) const override;
    ErrorID deserialize(mem::MemoryAtomList& in) override;

    // The chunk's data bytes (the alpha of each palette entry for palette images); reading
    // more than 256 is refused with hx_WrongFormat, taking none.
    std::array<uint8_t, 256> entries{};
    uint32_t count = 0;
    // Grey and RGB images: the transparent colour, red in bits 16-23 (grey: all three alike).
    uint32_t transparentColor = 0;
    PNG_COLORTYPE colorType = PNG_COLORTYPE_PALETTE;

private:
    void readFields();
};

class IEND : public PngChunk {
public:
    static constexpr uint32_t cType = pngChunkType("IEND");
    IEND() : PngChunk(cType) { mCrc = computeCrc(); }
};

class PngSignature {
public:
    static const std::array<unsigned char, 8> cSignature;

    virtual ~PngSignature() = default;
    virtual void serialize(mem::MemoryAtomList& out) const;
    // Takes 8 bytes without comparing them; sl_DataContentError when there are fewer.
    virtual ErrorID deserialize(mem::MemoryAtomList& in);

    std::array<unsigned char, 8> bytes = cSignature;
};

} // namespace hx
