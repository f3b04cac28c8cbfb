#include "graphic/PictureRows.h"

#include "io/File.h"
#include "mem/MemoryAtomList.h"

namespace hx {

bool isAcceptablePictureSize(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= kMaxPicturePixels && height <= kMaxPicturePixels &&
           width * height <= kMaxPicturePixels;
}

void rgbRowFromPixels(const uint32_t* pixels, uint32_t width, unsigned char* rgb)
{
    for (uint32_t x = 0; x < width; ++x, rgb += 3) {
        const uint32_t p = pixels[x];
        rgb[0] = static_cast<unsigned char>(p >> 16);
        rgb[1] = static_cast<unsigned char>(p >> 8);
        rgb[2] = static_cast<unsigned char>(p);
    }
}

void pixelsFromRgbRow(const unsigned char* rgb, uint32_t width, uint32_t* pixels)
{
    for (uint32_t x = 0; x < width; ++x, rgb += 3)
        pixels[x] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

void bgrRowFromPixels(const uint32_t* pixels, uint32_t width, unsigned char* bgr)
{
    for (uint32_t x = 0; x < width; ++x, bgr += 3) {
        const uint32_t p = pixels[x];
        bgr[0] = static_cast<unsigned char>(p);
        bgr[1] = static_cast<unsigned char>(p >> 8);
        bgr[2] = static_cast<unsigned char>(p >> 16);
    }
}

void pixelsFromBgrRow(const unsigned char* bgr, uint32_t width, uint32_t* pixels)
{
    for (uint32_t x = 0; x < width; ++x, bgr += 3)
        pixels[x] = uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
}

ErrorID readPictureFile(const std::string& path, mem::MemoryAtomList& out)
{
    io::File file(path, "rb");
    if (!file.isOpen())
        return hx_CouldNotOpenFile;
    const int64_t length = file.Length();
    if (length < 0 || static_cast<uint64_t>(length) > kMaxPictureFileBytes)
        return hx_CouldNotReadFile;
    if (file.Read(out, static_cast<size_t>(length)) != static_cast<size_t>(length))
        return hx_CouldNotReadFile;
    return NoError;
}

ErrorID writePictureFile(const std::string& path, const mem::MemoryAtomList& bytes)
{
    io::File file(path, "wb");
    if (!file.isOpen())
        return getLastError(hx_CouldNotOpenFile);
    const bool written = file.Write(bytes) == bytes.length();
    const bool closed = file.Close();
    return written && closed ? NoError : hx_CouldNotWriteFile;
}

} // namespace hx
