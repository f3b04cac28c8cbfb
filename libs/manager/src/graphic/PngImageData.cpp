#include "graphic/PngImageData.h"

#include "graphic/PictureRows.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace hx {

namespace {

constexpr unsigned kInflateWindowBits = 15;

enum Filter : unsigned char { FilterNone = 0, FilterSub = 1, FilterUp = 2, FilterAverage = 3, FilterPaeth = 4 };

unsigned char paethPredictor(int left, int above, int aboveLeft)
{
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left);
    const int toAbove = std::abs(estimate - above);
    const int toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft)
        return static_cast<unsigned char>(left);
    return static_cast<unsigned char>(toAbove <= toAboveLeft ? above : aboveLeft);
}

// Undoes a scan line's filter in place; `above` is the unfiltered line above (zeros for the
// first line), `step` the bytes of one pixel.
void unfilter(unsigned char filter, unsigned char* line, const unsigned char* above, size_t n, size_t step)
{
    for (size_t i = 0; i < n; ++i) {
        const int left = i >= step ? line[i - step] : 0;
        const int aboveLeft = i >= step ? above[i - step] : 0;
        switch (filter) {
        case FilterSub:
            line[i] = static_cast<unsigned char>(line[i] + left);
            break;
        case FilterUp:
            line[i] = static_cast<unsigned char>(line[i] + above[i]);
            break;
        case FilterAverage:
            line[i] = static_cast<unsigned char>(line[i] + (left + above[i]) / 2);
            break;
        case FilterPaeth:
            line[i] = static_cast<unsigned char>(line[i] + paethPredictor(left, above[i], aboveLeft));
            break;
        default:
            break;
        }
    }
}

} // namespace

IDAT::IDAT() : PngChunk(cType) {}

IDAT::IDAT(PngChunk& generic, const SmartPtr<IHDR>& header) : mCompressed(true), mHeader(header)
{
    takeOver(generic);
    mImage = mem::MemoryAtomList(mData);
    mData.clear();
}

void IDAT::compress() const
{
    if (mCompressed)
        return;
    mem::MemoryAtomList out;
    mDeflater.initializeCompressionStates(cLevel);
    mDeflater.deflate(out, mImage);
    mDeflater.flush(out, Z_FINISH);
    mDeflater.releaseCompressionStates();
    mImage = out;
    mCompressed = true;
}

void IDAT::serialize(mem::MemoryAtomList& out) const
{
    compress();
    serializeData(out, mImage);
}

ErrorID IDAT::deserialize(mem::MemoryAtomList& in)
{
    PngChunk::deserialize(in);
    mImage = mem::MemoryAtomList(mData);
    mData.clear();
    mCompressed = true;
    return mError;
}

ErrorID IDAT::inflate() const
{
    if (!mCompressed)
        return NoError;
    uint32_t limit = mem::MemoryAtomList::kDefaultInflateLimit;
    if (mHeader) {
        const uint64_t size = getImageSize(*mHeader);
        if (size > limit) {
            mImage.clear();
            mCompressed = false;
            return hx_CouldNotReadFile;
        }
        limit = static_cast<uint32_t>(size);
    }
    ErrorID result = NoError;
    if (mInflater.initializeDecompressionStates(kInflateWindowBits) != Z_OK ||
        mInflater.inflate(mImage, limit, limit) != NoError) {
        // A broken stream leaves nothing that could be read as scan lines.
        mImage.clear();
        result = hx_CouldNotReadFile;
    }
    mInflater.releaseCompressionStates();
    mCompressed = false;
    return result;
}

bool IDAT::equals(const PngChunk& other) const
{
    const auto* image = dynamic_cast<const IDAT*>(&other);
    if (!image)
        return false;
    inflate();
    image->inflate();
    return mImage.length() == image->mImage.length() && mem::MemoryAtomList::compare(mImage, image->mImage, nullptr) == 0;
}

uint64_t IDAT::getScanLineSize(uint32_t width, PNG_COLORTYPE type, unsigned depth)
{
    return (uint64_t(width) * depth * pngSamplesPerPixel(type) + 15) / 8;
}

uint64_t IDAT::getImageSize(const IHDR& header)
{
    return uint64_t(header.height) *
           getScanLineSize(header.width, static_cast<PNG_COLORTYPE>(header.colorType), header.depth);
}

ErrorID IDAT::checkDecodable(const IHDR& header)
{
    const bool knownType = header.colorType == PNG_COLORTYPE_RGB || header.colorType == PNG_COLORTYPE_PALETTE;
    if (header.depth != 8 || !knownType || header.compression != 0 || header.filter != 0 || header.interlace != 0)
        return hx_NotSupportedFormat;
    return NoError;
}

std::vector<unsigned char>& IDAT::getScanLineBuffer(unsigned size)
{
    mScanLine.resize(size);
    return mScanLine;
}

ErrorID IDAT::readScanline(uint32_t* row, mem::MemoryAtomList::iterator& at, const IHDR* header, const PLTE* palette)
{
    if (!header)
        return hx_WrongFormat;
    if (const ErrorID unsupported = checkDecodable(*header))
        return unsupported;
    const auto type = static_cast<PNG_COLORTYPE>(header->colorType);
    const uint64_t size = getScanLineSize(header->width, type, header->depth);
    if (size > mem::MemoryAtomList::kDefaultInflateLimit)
        return hx_CouldNotReadFile;
    const bool firstLine = at == mImage.begin();
    std::vector<unsigned char>& line = getScanLineBuffer(static_cast<unsigned>(size));
    if (at >> std::pair<void*, uint32_t>(line.data(), static_cast<uint32_t>(size)))
        return hx_CouldNotReadFile;
    const unsigned char filter = line[0];
    if (filter > FilterPaeth)
        return hx_NotSupportedFormat;
    if (firstLine || mLineAbove.size() != line.size())
        mLineAbove.assign(line.size(), 0);
    unfilter(filter, line.data() + 1, mLineAbove.data() + 1, line.size() - 1, pngSamplesPerPixel(type));
    const ErrorID result = copyScanline(row, line.data() + 1, header->width, type, header->depth, palette);
    mLineAbove.swap(mScanLine);
    return result;
}

ErrorID IDAT::copyScanline(uint32_t* row, const unsigned char* line, unsigned width, PNG_COLORTYPE type,
                           unsigned depth, const PLTE* palette)
{
    if (depth != 8)
        return hx_NotSupportedFormat;
    if (type == PNG_COLORTYPE_RGB) {
        pixelsFromRgbRow(line, width, row);
        return NoError;
    }
    if (type != PNG_COLORTYPE_PALETTE)
        return hx_NotSupportedFormat;
    if (!palette)
        return hx_WrongFormat;
    for (unsigned x = 0; x < width; ++x) {
        if (line[x] >= palette->count)
            return hx_CouldNotReadFile;
        row[x] = palette->pixel(line[x]);
    }
    return NoError;
}

} // namespace hx
