#include "graphic/BmpCoding.h"
#include "tools/ByteOrder.h"

#include "io/File.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace hx {

namespace {

// The colour masks a 32-bit file with bit-field compression needs to be laid out as ours:
// red, green and blue at offset 54 (behind a 40-byte header or inside a longer one).
constexpr uint32_t kStandardMasks[] = {0x00FF0000, 0x0000FF00, 0x000000FF};

uint64_t roundUp(uint64_t value, int multiple)
{
    const uint64_t m = multiple > 1 ? uint64_t(multiple) : 1;
    return (value + m - 1) / m * m;
}

bool hasStandardMasks(const unsigned char* bytes, size_t size)
{
    if (size < BmpHeader::cSize + 12)
        return false;
    for (int i = 0; i < 3; ++i)
        if (readLe32(bytes + BmpHeader::cSize + 4 * i) != kStandardMasks[i])
            return false;
    return true;
}

ErrorID checkHeader(const BmpHeader& header, const unsigned char* bytes, size_t size)
{
    if (header.signature != BmpHeader::cSignature || header.width <= 0 || header.height == 0 ||
        header.height == std::numeric_limits<int32_t>::min())
        return hx_CouldNotReadFile;
    if (header.infoSize < BmpHeader::cInfoHeaderSize || (header.bitCount != 24 && header.bitCount != 32))
        return hx_NotSupportedFormat;
    const bool plain = header.compression == BmpHeader::cCompressionNone;
    const bool bitFields = header.compression == BmpHeader::cCompressionBitFields && header.bitCount == 32;
    if (!plain && !(bitFields && hasStandardMasks(bytes, size)))
        return hx_NotSupportedFormat;
    const uint64_t rows = header.height < 0 ? uint64_t(-int64_t(header.height)) : uint64_t(header.height);
    const uint64_t firstPixel = uint64_t(BmpHeader::cFileHeaderSize) + header.infoSize;
    if (header.dataOffset < firstPixel || uint64_t(size) < uint64_t(header.dataOffset) + header.rowSize() * rows)
        return hx_CouldNotReadFile;
    return NoError;
}

} // namespace

BmpHeader BmpHeader::read(const unsigned char* b)
{
    BmpHeader h;
    h.signature = readLe16(b);
    h.fileSize = readLe32(b + 2);
    h.dataOffset = readLe32(b + 10);
    h.infoSize = readLe32(b + 14);
    h.width = static_cast<int32_t>(readLe32(b + 18));
    h.height = static_cast<int32_t>(readLe32(b + 22));
    h.planes = readLe16(b + 26);
    h.bitCount = readLe16(b + 28);
    h.compression = readLe32(b + 30);
    h.imageSize = readLe32(b + 34);
    h.horizontalResolution = static_cast<int32_t>(readLe32(b + 38));
    h.verticalResolution = static_cast<int32_t>(readLe32(b + 42));
    h.colorsUsed = readLe32(b + 46);
    h.importantColors = readLe32(b + 50);
    return h;
}

void BmpHeader::write(unsigned char* b) const
{
    std::memset(b, 0, cSize);
    putLe16(b, signature);
    putLe32(b + 2, fileSize);
    putLe32(b + 10, dataOffset);
    putLe32(b + 14, infoSize);
    putLe32(b + 18, static_cast<uint32_t>(width));
    putLe32(b + 22, static_cast<uint32_t>(height));
    putLe16(b + 26, planes);
    putLe16(b + 28, bitCount);
    putLe32(b + 30, compression);
    putLe32(b + 34, imageSize);
    putLe32(b + 38, static_cast<uint32_t>(horizontalResolution));
    putLe32(b + 42, static_cast<uint32_t>(verticalResolution));
    putLe32(b + 46, colorsUsed);
    putLe32(b + 50, importantColors);
}

uint64_t BmpHeader::rowSize() const
{
    return (uint64_t(width > 0 ? width : 0) * bitCount / 8 + 3) / 4 * 4;
}

BmpHeader BmpHeader::forPicture(const PictureSource& picture)
{
    const bool empty = picture.width == 0 || picture.height == 0;
    BmpHeader h;
    h.width = empty ? 0 : static_cast<int32_t>(picture.width);
    h.height = empty ? 0 : -static_cast<int32_t>(picture.height);
    h.bitCount = picture.hasAlpha ? 32 : 24;
    h.imageSize = static_cast<uint32_t>(h.rowSize() * (empty ? 0 : picture.height));
    h.fileSize = cSize + h.imageSize;
    return h;
}

ErrorID loadBmp(const std::string& path, PictureTarget& target, const BmpReadOptions& options)
{
    io::File file(path, "rb");
    if (!file.isOpen())
        return hx_CouldNotOpenFile;
    const int64_t length = file.Length();
    if (length < int64_t{BmpHeader::cSize} || uint64_t(length) > std::numeric_limits<size_t>::max())
        return hx_CouldNotReadFile;
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    if (file.Read(bytes.data(), bytes.size()) != bytes.size())
        return hx_CouldNotReadFile;
    return decodeBmp(bytes.data(), bytes.size(), target, options);
}

ErrorID decodeBmp(const unsigned char* bytes, size_t size, PictureTarget& target, const BmpReadOptions& options)
{
    if (size < BmpHeader::cSize)
        return hx_CouldNotReadFile;
    const BmpHeader header = BmpHeader::read(bytes);
    if (const ErrorID bad = checkHeader(header, bytes, size))
        return bad;
    const uint32_t fileWidth = static_cast<uint32_t>(header.width);
    const bool bottomUp = header.height > 0;
    const uint32_t fileHeight = bottomUp ? uint32_t(header.height) : uint32_t(-int64_t(header.height));
    const uint64_t width = roundUp(fileWidth, options.widthMultiple);
    const uint64_t height = roundUp(fileHeight, options.heightMultiple);
    if (!isAcceptablePictureSize(width, height))
        return hx_CouldNotReadFile;

    uint32_t* pixels = target.resize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    std::fill(pixels, pixels + width * height, 0u);
    const uint32_t invert = header.bitCount == 32 && options.invertAlpha ? 0xFF000000u : 0;
    // checkHeader made sure that every row lies inside the bytes.
    for (uint32_t y = 0; y < fileHeight; ++y) {
        const unsigned char* row = bytes + header.dataOffset + y * header.rowSize();
        uint32_t* out = pixels + (bottomUp ? fileHeight - 1 - y : y) * width;
        if (header.bitCount == 24) {
            pixelsFromBgrRow(row, fileWidth, out);
            continue;
        }
        for (uint32_t x = 0; x < fileWidth; ++x)
            out[x] = readLe32(row + 4 * x) ^ invert;
    }
    return NoError;
}

ErrorID saveBmp(const std::string& path, const PictureSource& picture)
{
    const BmpHeader header = BmpHeader::forPicture(picture);
    const uint64_t rows = header.width ? picture.height : 0;
    if (header.rowSize() * rows > std::numeric_limits<uint32_t>::max() - BmpHeader::cSize)
        return hx_CouldNotWriteFile;
    io::File file(path, "wb");
    if (!file.isOpen())
        return hx_CouldNotWriteFile;
    unsigned char bytes[BmpHeader::cSize];
    header.write(bytes);
    bool written = file.Write(bytes, sizeof bytes) == sizeof bytes;
    std::vector<unsigned char> row(header.rowSize(), 0);
    for (uint64_t y = 0; y < rows && written; ++y) {
        const uint32_t* in = picture.pixels + y * picture.width;
        if (header.bitCount == 24) {
            bgrRowFromPixels(in, picture.width, row.data());
        } else {
            for (uint32_t x = 0; x < picture.width; ++x)
                putLe32(row.data() + 4 * x, in[x]);
        }
        written = file.Write(row.data(), row.size()) == row.size();
    }
    const bool failed = !written || file.Error();
    return file.Close() && !failed ? NoError : hx_CouldNotWriteFile;
}

} // namespace hx
