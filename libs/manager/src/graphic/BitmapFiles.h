#pragma once
// The file side of hx::Bitmap: BMP, JPEG and PNG files loaded into a bitmap and written from
// it, and bitmaps made from files. Every loader sizes the bitmap (Init) and fills it, holding
// the bitmap's lock meanwhile, and answers 0 on success; a loader that fails after sizing
// leaves the rows read so far.

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"

#include <cstddef>
#include <string>

namespace hx {

class Bitmap;

// Chooses the coder by the file name's ending, in any case: BMP, JPG or JPEG, PNG; any other
// ending is logged and read as BMP. The multiples round the bitmap's size up (1: the file's
// own size); `invertAlpha` inverts the fourth byte of 32-bit BMP files.
ErrorID LoadFile(Bitmap& bitmap, const std::string& path, int widthMultiple, int heightMultiple, bool invertAlpha);
ErrorID LoadBMPFile(Bitmap& bitmap, const std::string& path, int widthMultiple, int heightMultiple, bool invertAlpha);
// A BMP file's bytes already in memory, read as LoadBMPFile reads the file.
ErrorID LoadBMPBytes(Bitmap& bitmap, const unsigned char* bytes, size_t size, int widthMultiple, int heightMultiple,
                     bool invertAlpha);
// A BMP picture compiled into the program, by its Qt resource path (":/..."), read as
// LoadBMPFile reads a file. Any other path is refused with hx_WrongParameter, so that no file
// in the working folder can stand in for the picture; a missing resource answers
// hx_CouldNotOpenFile.
ErrorID LoadBMPResource(Bitmap& bitmap, const std::string& resource, int widthMultiple, int heightMultiple,
                        bool invertAlpha);
// Clears the bitmap's alpha flag when it succeeds.
ErrorID LoadJPGFile(Bitmap& bitmap, const std::string& path);
ErrorID LoadPNGFile(Bitmap& bitmap, const std::string& path);

// 32 bits per pixel when the bitmap has alpha, else 24.
ErrorID SaveBMPFile(const Bitmap& bitmap, const std::string& path);
ErrorID SaveJPGFile(const Bitmap& bitmap, const std::string& path);
ErrorID SaveTrueColorPNGFile(const Bitmap& bitmap, const std::string& path);
// Indexes into the 3-3-2 palette; with `requantize` the bitmap's own pixels become the
// palette's colours too.
ErrorID SavePalettePNGFile(Bitmap& bitmap, const std::string& path, bool requantize);

// A bitmap without alpha loaded with LoadFile; unsized when the file cannot be read.
SmartPtr<Bitmap> CreateBitmapFromFile(const std::string& path, int widthMultiple, int heightMultiple,
                                      bool invertAlpha);
// A bitmap with alpha: the image (LoadFile), whose fourth bytes become the red bytes of the
// mask (a BMP file) where the two overlap; `invertMask` then inverts every fourth byte, so
// that a mask value v becomes the transparency 255 - v. Without an image, or when it cannot
// be read, the mask is not applied.
SmartPtr<Bitmap> CreateBitmapFromFiles(const std::string& image, const std::string& mask, int widthMultiple,
                                       int heightMultiple, bool invertMask);

} // namespace hx
