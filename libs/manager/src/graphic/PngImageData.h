#pragma once
// The IDAT chunk: the image data of a PNG file, either raw (the scan lines, each a filter
// byte and the line's samples) or in its zlib form. A chunk compresses itself when it is
// written and is inflated by the reader; it decodes scan lines into 32-bit pixel rows.

#include "deflate/CompressState.h"
#include "graphic/PngChunks.h"

#include <vector>

namespace hx {

class IDAT : public PngChunk {
public:
    static constexpr uint32_t cType = pngChunkType("IDAT");
    // Deflate level of written image data.
    static constexpr unsigned cLevel = 4;

    // Empty, raw image data: writers append scan lines to imageData().
    IDAT();
    // Takes over the chunk and moves its data into the image data, marked compressed.
    IDAT(PngChunk& generic, const SmartPtr<IHDR>& header);

    // Compresses raw image data into one complete zlib stream (final block and Adler-32)
    // unless that was done before, then writes the chunk.
    void serialize(mem::MemoryAtomList& out) const override;
    ErrorID deserialize(mem::MemoryAtomList& in) override;
    // True for another IDAT whose inflated data has the same bytes.
    bool equals(const PngChunk& other) const override;

    mem::MemoryAtomList& imageData() { return mImage; }
    bool isCompressed() const { return mCompressed; }
    const SmartPtr<IHDR>& header() const { return mHeader; }
    // Moves compressed data of a later IDAT behind this one's.
    void appendCompressed(mem::MemoryAtomList& more) { mImage.push_back(more); }
    // Inflates the image data in place (window bits 15). With a header the output may not
    // exceed the header's image size: hx_CouldNotReadFile for a larger or broken stream.
    ErrorID inflate() const;

    // Decodes the scan line at `at` into `row` and moves past it. A line read from the start
    // of the image data has no line above it for the filters that use one.
    ErrorID readScanline(uint32_t* row, mem::MemoryAtomList::iterator& at, const IHDR* header, const PLTE* palette);
    // Bytes of one scan line: the filter byte and the samples rounded up to whole bytes.
    static uint64_t getScanLineSize(uint32_t width, PNG_COLORTYPE type, unsigned depth);
    // The image size the header announces: its height times its scan-line size.
    static uint64_t getImageSize(const IHDR& header);
    // hx_NotSupportedFormat unless this reader decodes the header's kind of image: bit depth
    // 8, colour type RGB or palette, no interlace, the standard compression and filters.
    static ErrorID checkDecodable(const IHDR& header);
    std::vector<unsigned char>& getScanLineBuffer(unsigned size);
    // Converts the samples of an unfiltered line (filter byte removed) into pixels; a palette
    // index beyond the palette's entries is hx_CouldNotReadFile.
    static ErrorID copyScanline(uint32_t* row, const unsigned char* line, unsigned width, PNG_COLORTYPE type,
                                unsigned depth, const PLTE* palette);

private:
    void compress() const;

    mutable mem::MemoryAtomList mImage;
    mutable bool mCompressed = false;
    SmartPtr<IHDR> mHeader;
    mutable CompressState mDeflater;
    mutable CompressState mInflater;
    std::vector<unsigned char> mScanLine;
    std::vector<unsigned char> mLineAbove;
};

} // namespace hx
