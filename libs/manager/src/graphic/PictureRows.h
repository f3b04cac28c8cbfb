#pragma once
// What the picture coders share: the 32-bit pixel rows they read and write (blue in bits
// 0-7, green 8-15, red 16-23, a fourth byte in 24-31), the sink a decoder fills, the size
// limits that keep hostile files from allocating without end, and whole-file reads.

#include "ErrorID.h"

#include <cstdint>
#include <string>

namespace hx {

namespace mem {
class MemoryAtomList;
}

// Decoders refuse pictures with more pixels (a 8192 x 8192 picture is 256 MiB of pixels).
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 26;
// Files read whole into memory (PNG) may not be longer.
constexpr uint64_t kMaxPictureFileBytes = uint64_t(1) << 28;

// True when a decoder may allocate a picture of that size: both sides positive and the
// pixel count within kMaxPicturePixels.
bool isAcceptablePictureSize(uint64_t width, uint64_t height);

// Where a decoder puts a picture: sized once, then filled row by row.
class PictureTarget {
public:
    virtual ~PictureTarget() = default;
    // Sizes the picture and answers its width x height pixels, top row first, no padding.
    virtual uint32_t* resize(uint32_t width, uint32_t height) = 0;
};

// A picture an encoder reads.
struct PictureSource {
    const uint32_t* pixels = nullptr; // width x height, top row first
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
};

// Row conversions; the fourth byte is dropped on the way out and 0 on the way in.
void rgbRowFromPixels(const uint32_t* pixels, uint32_t width, unsigned char* rgb);
void pixelsFromRgbRow(const unsigned char* rgb, uint32_t width, uint32_t* pixels);
void bgrRowFromPixels(const uint32_t* pixels, uint32_t width, unsigned char* bgr);
void pixelsFromBgrRow(const unsigned char* bgr, uint32_t width, uint32_t* pixels);

// Reads the whole file into `out`: hx_CouldNotOpenFile when it cannot be opened,
// hx_CouldNotReadFile when it is longer than kMaxPictureFileBytes or cannot be read.
ErrorID readPictureFile(const std::string& path, mem::MemoryAtomList& out);
// Writes the bytes as the whole file: the system's error (else hx_CouldNotOpenFile) when it
// cannot be opened, hx_CouldNotWriteFile when not every byte reaches the file.
ErrorID writePictureFile(const std::string& path, const mem::MemoryAtomList& bytes);

} // namespace hx
