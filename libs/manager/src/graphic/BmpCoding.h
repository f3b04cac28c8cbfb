#pragma once
// BMP files of 32-bit pictures: written with a 14-byte file header and a 40-byte
// information header (little-endian), rows top-down, 24 bits per pixel without alpha and
// 32 with it; read at 24 or 32 bits per pixel, uncompressed, rows either way up.

#include "graphic/PictureRows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hx {

struct BmpHeader {
    static constexpr uint32_t cFileHeaderSize = 14;
    static constexpr uint32_t cInfoHeaderSize = 40;
    static constexpr uint32_t cSize = cFileHeaderSize + cInfoHeaderSize;
    static constexpr uint16_t cSignature = 0x4D42; // "BM"
    static constexpr uint32_t cCompressionNone = 0;
    static constexpr uint32_t cCompressionBitFields = 3;

    uint16_t signature = cSignature;
    uint32_t fileSize = 0;
    uint32_t dataOffset = cSize;
    uint32_t infoSize = cInfoHeaderSize;
    int32_t width = 0;
    int32_t height = 0; // negative: rows run top-down
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = cCompressionNone;
    uint32_t imageSize = 0;
    int32_t horizontalResolution = 0;
    int32_t verticalResolution = 0;
    uint32_t colorsUsed = 0;
    uint32_t importantColors = 0;

    static BmpHeader read(const unsigned char* bytes);
    void write(unsigned char* bytes) const;
    // Bytes of one stored row: the pixels rounded up to a multiple of 4.
    uint64_t rowSize() const;
    // The header of the file SaveBMPFile writes for the picture.
    static BmpHeader forPicture(const PictureSource& picture);
};

struct BmpReadOptions {
    int widthMultiple = 1; // the picture's size is the file's rounded up to these multiples
    int heightMultiple = 1;
    bool invertAlpha = false; // 32-bit files: the fourth byte becomes 255 minus itself
};

// hx_CouldNotOpenFile when the file cannot be opened; hx_CouldNotReadFile for a file that is
// no BMP, too short for its header or pixels, or of an unacceptable size;
// hx_NotSupportedFormat for other bit depths and for compression. Columns and rows added by
// the rounding are 0.
ErrorID loadBmp(const std::string& path, PictureTarget& target, const BmpReadOptions& options);
// The same for a file's bytes held in memory (a resource compiled into the program).
ErrorID decodeBmp(const unsigned char* bytes, size_t size, PictureTarget& target, const BmpReadOptions& options);
// hx_CouldNotWriteFile when the file cannot be opened or written.
ErrorID saveBmp(const std::string& path, const PictureSource& picture);

} // namespace hx
