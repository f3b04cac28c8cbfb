#pragma once
// A PNG file as a list of chunks, and the coding of 32-bit pictures as 8-bit true-colour
// and 8-bit palette PNG files.

#include "graphic/PictureRows.h"
#include "graphic/PngImageData.h"

#include <list>
#include <string>

namespace hx {

class PngBitmap {
public:
    virtual ~PngBitmap() = default;

    // The signature, every chunk in list order and an empty IEND, as the flags say.
    virtual void serialize(mem::MemoryAtomList& out) const;
    // Reads chunks until IEND, the end of the bytes or the first chunk with an error (kept
    // in mError; the chunk stays in the list). Later IDATs are joined to the first, whose
    // data is then inflated. Answers mError, else the inflation's result, else
    // hx_WrongFormat when there was no IDAT.
    virtual ErrorID deserialize(mem::MemoryAtomList& in);
    // Same number of chunks, each equal to the one at the same place.
    bool equals(const PngBitmap& other) const;

    // The first chunk of that class in the list, or an empty pointer.
    template <class Chunk> SmartPtr<Chunk> find() const
    {
        for (const SmartPtr<PngChunk>& chunk : mChunks)
            if (auto* typed = dynamic_cast<Chunk*>(chunk.get()))
                return SmartPtr<Chunk>(typed);
        return SmartPtr<Chunk>();
    }

    bool mWriteSignature = true;
    bool mWriteEnd = true;
    ErrorID mError = NoError;
    PngSignature mSignature;
    std::list<SmartPtr<PngChunk>> mChunks;

private:
    // Replaces the generic chunk at `at` by its typed form, or joins it to the first IDAT;
    // answers the error the chunk carries.
    ErrorID typeChunk(std::list<SmartPtr<PngChunk>>::iterator at, SmartPtr<IHDR>& header, SmartPtr<IDAT>& image);
};

// The pixel of entry `index` of the 3-3-2 palette (top three bits of red and green, top
// two of blue).
uint32_t TrueColorFromSingleColor(unsigned char index);
// The 3-3-2 palette index of a pixel.
unsigned char SingleColorFromTrueColor(uint32_t pixel);

// The bytes of a PNG file of the picture: 8-bit RGB, or 8-bit indexes into the 3-3-2 palette.
void encodeTrueColorPng(const PictureSource& picture, mem::MemoryAtomList& out);
void encodePalettePng(const PictureSource& picture, mem::MemoryAtomList& out);
// Replaces every pixel by the colour of its 3-3-2 palette entry, with a fourth byte of 0.
void requantizeToSingleColors(uint32_t* pixels, size_t count);

// Fills the target from a read PNG: hx_WrongFormat without IHDR or IDAT,
// hx_NotSupportedFormat for kinds of image this reader does not decode, hx_CouldNotReadFile
// for a picture too large, damaged image data or too little of it. Rows decoded before a
// failing row stay.
ErrorID decodePng(const PngBitmap& png, PictureTarget& target);

} // namespace hx
