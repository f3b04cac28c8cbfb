#include "graphic/PngBitmap.h"

#include <vector>

namespace hx {

void PngBitmap::serialize(mem::MemoryAtomList& out) const
{
    if (mWriteSignature)
        mSignature.serialize(out);
    for (const SmartPtr<PngChunk>& chunk : mChunks)
        chunk->serialize(out);
    if (mWriteEnd) {
        IEND end;
        end.serialize(out);
    }
}

ErrorID PngBitmap::deserialize(mem::MemoryAtomList& in)
{
    mError = NoError;
    mChunks.clear();
    if (mSignature.deserialize(in))
        return mError = hx_CouldNotReadFile;
    SmartPtr<IHDR> header;
    SmartPtr<IDAT> image;
    while (!in.empty()) {
        SmartPtr<PngChunk> chunk(new PngChunk);
        chunk->deserialize(in);
        const auto at = mChunks.insert(mChunks.end(), chunk);
        if (chunk->type() == IEND::cType)
            break;
        const ErrorID error = typeChunk(at, header, image);
        if (error) {
            mError = error;
            break;
        }
    }
    if (!image)
        return mError ? mError : hx_WrongFormat;
    const ErrorID inflated = image->inflate();
    return mError ? mError : inflated;
}

ErrorID PngBitmap::typeChunk(std::list<SmartPtr<PngChunk>>::iterator at, SmartPtr<IHDR>& header,
                             SmartPtr<IDAT>& image)
{
    const SmartPtr<PngChunk> read = *at;
    PngChunk& generic = *read;
    const uint32_t type = generic.type();
    // Chunks that need the header refuse to come before it.
    if ((type == tRNS::cType || type == IDAT::cType) && !header) {
        generic.setError(hx_CouldNotReadFile);
        return generic.error();
    }
    if (type == IHDR::cType) {
        header = new IHDR(generic);
        *at = header;
    } else if (type == PLTE::cType) {
        *at = new PLTE(generic);
    } else if (type == tRNS::cType) {
        *at = new tRNS(static_cast<PNG_COLORTYPE>(header->colorType), generic);
    } else if (type == IDAT::cType && !image) {
        image = new IDAT(generic, header);
        *at = image;
    } else if (type == IDAT::cType) {
        mem::MemoryAtomList more(generic.data());
        image->appendCompressed(more);
        if (generic.error())
            image->setError(generic.error());
        mChunks.erase(at);
        return generic.error();
    }
    return (*at)->error();
}

bool PngBitmap::equals(const PngBitmap& other) const
{
    if (mChunks.size() != other.mChunks.size())
        return false;
    auto theirs = other.mChunks.begin();
    for (const SmartPtr<PngChunk>& chunk : mChunks)
        if (!chunk->equals(**theirs++))
            return false;
    return true;
}

uint32_t TrueColorFromSingleColor(unsigned char index)
{
    const uint32_t red = index & 0xE0u;
    const uint32_t green = ((index >> 2) & 7u) << 5;
    const uint32_t blue = (index & 3u) << 6;
    return red << 16 | green << 8 | blue;
}

unsigned char SingleColorFromTrueColor(uint32_t pixel)
{
    const uint32_t red = (pixel >> 16) & 0xFF;
    const uint32_t green = (pixel >> 8) & 0xFF;
    const uint32_t blue = pixel & 0xFF;
    return static_cast<unsigned char>((red >> 5) << 5 | (green >> 5) << 2 | blue >> 6);
}

void requantizeToSingleColors(uint32_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        pixels[i] = TrueColorFromSingleColor(SingleColorFromTrueColor(pixels[i]));
}

namespace {

// Writes the header, the chunks between it and the image data, and the image data whose
// scan lines `line` fills (after the filter byte 0) row by row.
template <class FillLine>
void encodePng(const PictureSource& picture, PNG_COLORTYPE type, std::list<SmartPtr<PngChunk>> middle,
               mem::MemoryAtomList& out, FillLine fillLine)
{
    PngBitmap png;
    png.mChunks.push_back(SmartPtr<PngChunk>(new IHDR(picture.width, picture.height, type)));
    png.mChunks.splice(png.mChunks.end(), middle);
    SmartPtr<IDAT> image(new IDAT);
    std::vector<unsigned char> line(IDAT::getScanLineSize(picture.width, type, 8));
    for (uint32_t y = 0; y < picture.height; ++y) {
        line[0] = 0;
        fillLine(picture.pixels + size_t(y) * picture.width, line.data() + 1);
        image->imageData().push_back(line.data(), static_cast<uint32_t>(line.size()));
    }
    png.mChunks.push_back(image);
    png.serialize(out);
}

} // namespace

void encodeTrueColorPng(const PictureSource& picture, mem::MemoryAtomList& out)
{
    encodePng(picture, PNG_COLORTYPE_RGB, {}, out, [&](const uint32_t* row, unsigned char* samples) {
        rgbRowFromPixels(row, picture.width, samples);
    });
}

void encodePalettePng(const PictureSource& picture, mem::MemoryAtomList& out)
{
    SmartPtr<PLTE> palette(new PLTE);
    palette->count = 256;
    for (unsigned i = 0; i < 256; ++i) {
        const uint32_t pixel = TrueColorFromSingleColor(static_cast<unsigned char>(i));
        palette->entries[i] = {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                               static_cast<uint8_t>(pixel)};
    }
    encodePng(picture, PNG_COLORTYPE_PALETTE, {palette}, out, [&](const uint32_t* row, unsigned char* indexes) {
        for (uint32_t x = 0; x < picture.width; ++x)
            indexes[x] = SingleColorFromTrueColor(row[x]);
    });
}

ErrorID decodePng(const PngBitmap& png, PictureTarget& target)
{
    const SmartPtr<IHDR> header = png.find<IHDR>();
    const SmartPtr<IDAT> image = png.find<IDAT>();
    if (!header || !image)
        return hx_WrongFormat;
    if (const ErrorID unsupported = IDAT::checkDecodable(*header))
        return unsupported;
    if (!isAcceptablePictureSize(header->width, header->height) || image->error() || image->isCompressed() ||
        image->imageData().length() < IDAT::getImageSize(*header))
        return hx_CouldNotReadFile;
    const SmartPtr<PLTE> palette = png.find<PLTE>();
    uint32_t* rows = target.resize(header->width, header->height);
    mem::MemoryAtomList::iterator at = image->imageData().begin();
    for (uint32_t y = 0; y < header->height; ++y)
        if (const ErrorID result = image->readScanline(rows + size_t(y) * header->width, at, header.get(), palette.get()))
            return result;
    return NoError;
}

} // namespace hx
