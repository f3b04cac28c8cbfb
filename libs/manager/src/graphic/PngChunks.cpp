#include "graphic/PngChunks.h"
#include "tools/ByteOrder.h"

#include "mem/Crc.h"

#include <ios>
#include <ostream>

namespace hx {

namespace {

// PNG caps chunk lengths at 2^31 - 1.
constexpr uint32_t kMaxChunkLength = 0x7fffffffu;
constexpr uint32_t kChunkFrame = 12; // length, type and CRC

void typeLetters(uint32_t type, unsigned char* letters)
{
    for (int i = 0; i < 4; ++i)
        letters[i] = static_cast<unsigned char>(type >> (24 - 8 * i));
}

ErrorID popBig32(mem::MemoryAtomList& in, uint32_t& value)
{
    unsigned char bytes[4];
    const ErrorID result = in.pop_front(bytes, 4);
    value = result ? 0 : readBe32(bytes);
    return result;
}

} // namespace

unsigned pngSamplesPerPixel(unsigned colorType)
{
    static const unsigned samples[] = {1, 0, 3, 1, 2, 0, 4};
    return colorType < 7 ? samples[colorType] : 0;
}

void pushBackBig32(mem::MemoryAtomList& out, uint32_t value)
{
    unsigned char bytes[4];
    putBe32(bytes, value);
    out.push_back(bytes, 4);
}

std::string PngChunk::typeName() const
{
    unsigned char letters[4];
    typeLetters(mType, letters);
    return std::string(reinterpret_cast<const char*>(letters), 4);
}

uint32_t PngChunk::computeCrc() const
{
    unsigned char letters[4];
    typeLetters(mType, letters);
    Crc32 crc;
    crc.crc32_update(letters, 4);
    mData.crc32(crc);
    return crc.value();
}

void PngChunk::serialize(mem::MemoryAtomList& out) const
{
    unsigned char letters[4];
    typeLetters(mType, letters);
    pushBackBig32(out, mData.length());
    out.push_back(letters, 4);
    mData.peek(out);
    pushBackBig32(out, mCrc);
}

void PngChunk::serializeData(mem::MemoryAtomList& out, const mem::MemoryAtomList& data) const
{
    mData = data;
    mCrc = computeCrc();
    PngChunk::serialize(out);
}

ErrorID PngChunk::deserialize(mem::MemoryAtomList& in)
{
    mData.clear();
    uint32_t length = 0;
    if (in.length() < kChunkFrame || popBig32(in, length) || popBig32(in, mType) || length > kMaxChunkLength ||
        length > in.length() - 4) {
        in.clear();
        return mError = hx_CouldNotReadFile;
    }
    in.pop_front(mData, length);
    popBig32(in, mCrc);
    mError = mCrc == computeCrc() ? NoError : dl_ContentMismatch;
    return mError;
}

void PngChunk::takeOver(PngChunk& generic)
{
    mType = generic.mType;
    mData = generic.mData;
    mCrc = generic.mCrc;
    mError = generic.mError;
}

void PngChunk::print(std::ostream& out) const
{
    out << "chunk: " << typeName() << ", len: " << mData.length() << ", crc: 0x" << std::hex << mCrc << std::dec;
}

bool PngChunk::equals(const PngChunk& other) const
{
    return mType == other.mType && mCrc == other.mCrc;
}

std::ostream& operator<<(std::ostream& out, const PngChunk& chunk)
{
    chunk.print(out);
    return out;
}

IHDR::IHDR(uint32_t w, uint32_t h, PNG_COLORTYPE type) : PngChunk(cType), width(w), height(h), depth(8), colorType(type)
{
}

IHDR::IHDR(PngChunk& generic)
{
    takeOver(generic);
    readFields();
}

void IHDR::readFields()
{
    unsigned char bytes[cDataLength];
    if (mData.copy_front(bytes, cDataLength)) {
        if (!mError)
            mError = hx_CouldNotReadFile;
        return;
    }
    width = readBe32(bytes);
    height = readBe32(bytes + 4);
    depth = bytes[8];
    colorType = bytes[9];
    compression = bytes[10];
    filter = bytes[11];
    interlace = bytes[12];
}

void IHDR::serialize(mem::MemoryAtomList& out) const
{
    mem::MemoryAtomList data;
    pushBackBig32(data, width);
    pushBackBig32(data, height);
    const unsigned char rest[] = {depth, colorType, compression, filter, interlace};
    data.push_back(rest, sizeof rest);
    serializeData(out, data);
}

ErrorID IHDR::deserialize(mem::MemoryAtomList& in)
{
    PngChunk::deserialize(in);
    readFields();
    return mError;
}

void IHDR::print(std::ostream& out) const
{
    PngChunk::print(out);
    out << ", width: " << width << ", height: " << height << ", depth: " << unsigned(depth)
        << ", colortype: " << unsigned(colorType) << ", compM: " << unsigned(compression)
        << ", filter: " << unsigned(filter) << ", interlace: " << unsigned(interlace);
}

PLTE::PLTE(PngChunk& generic)
{
    takeOver(generic);
    readFields();
}

void PLTE::readFields()
{
    const uint32_t length = mData.length();
    if (length % 3 != 0 || length > 3 * entries.size()) {
        mError = hx_WrongFormat;
        return;
    }
    count = length / 3;
    mData.copy_front(entries.data(), length);
}

void PLTE::serialize(mem::MemoryAtomList& out) const
{
    serializeData(out, mem::MemoryAtomList(entries.data(), 3 * count));
}

ErrorID PLTE::deserialize(mem::MemoryAtomList& in)
{
    PngChunk::deserialize(in);
    readFields();
    return mError;
}

uint32_t PLTE::pixel(unsigned i) const
{
    const auto& e = entries[i];
    return uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
}

tRNS::tRNS(PNG_COLORTYPE type, PngChunk& generic) : colorType(type)
{
    takeOver(generic);
    readFields();
}

void tRNS::readFields()
{
    const uint32_t length = mData.length();
    if (length > entries.size()) {
        mError = hx_WrongFormat;
        return;
    }
    count = length;
    mData.copy_front(entries.data(), length);
    // Grey and RGB chunks carry one colour as 16-bit samples; the low bytes are the 8-bit
    // colour that serialize writes.
    if (colorType == PNG_COLORTYPE_GRAY && length == 2)
        transparentColor = uint32_t(entries[1]) * 0x010101u;
    else if (colorType == PNG_COLORTYPE_RGB && length == 6)
        transparentColor = uint32_t(entries[1]) << 16 | uint32_t(entries[3]) << 8 | entries[5];
}

void tRNS::serialize(mem::MemoryAtomList& out) const
{
    const unsigned char red = static_cast<unsigned char>(transparentColor >> 16);
    const unsigned char green = static_cast<unsigned char>(transparentColor >> 8);
    const unsigned char blue = static_cast<unsigned char>(transparentColor);
    mem::MemoryAtomList data;
    if (colorType == PNG_COLORTYPE_GRAY) {
        const unsigned char grey[] = {0, red};
        data.push_back(grey, sizeof grey);
    } else if (colorType == PNG_COLORTYPE_RGB) {
        const unsigned char rgb[] = {0, red, 0, green, 0, blue};
        data.push_back(rgb, sizeof rgb);
    } else if (colorType == PNG_COLORTYPE_PALETTE) {
        data.push_back(entries.data(), count);
    }
    serializeData(out, data);
}

ErrorID tRNS::deserialize(mem::MemoryAtomList& in)
{
    PngChunk::deserialize(in);
    readFields();
    return mError;
}

const std::array<unsigned char, 8> PngSignature::cSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

void PngSignature::serialize(mem::MemoryAtomList& out) const
{
    out.push_back(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

ErrorID PngSignature::deserialize(mem::MemoryAtomList& in)
{
    return in.pop_front(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

} // namespace hx
