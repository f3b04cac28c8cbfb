#pragma once
// Helpers of the picture-coding tests: a plain pixel target, PNG pieces built with zlib
// alone (independent of the coder under test), test pictures and external tools.

#include "graphic/PictureRows.h"

#include <zlib.h>

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace test_support {

struct PixelsTarget : hx::PictureTarget {
    uint32_t* resize(uint32_t w, uint32_t h) override
    {
        width = w;
        height = h;
        pixels.assign(size_t(w) * h, 0xDEADBEEFu);
        return pixels.data();
    }
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }

    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};

// A picture with screen-like content: flat areas, edges and some noise; fourth byte 0.
inline std::vector<uint32_t> screenLikePixels(uint32_t width, uint32_t height)
{
    std::vector<uint32_t> pixels(size_t(width) * height);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            uint32_t p = (x / 16 + y / 8) % 3 == 0 ? 0x00F0F0F0u : 0x003060A0u + ((x * 7) & 0xFF);
            if ((noise >> 28) == 0)
                p = (noise >> 4) & 0x00FFFFFFu;
            pixels[size_t(y) * width + x] = p;
        }
    return pixels;
}

inline hx::PictureSource sourceOf(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                                  bool hasAlpha = false)
{
    return hx::PictureSource{pixels.data(), width, height, hasAlpha};
}

inline std::string big32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

inline std::string pngChunk(const std::string& type, const std::string& data)
{
    const std::string typed = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    return big32(static_cast<uint32_t>(data.size())) + typed + big32(static_cast<uint32_t>(crc));
}

inline std::string pngHeaderData(uint32_t width, uint32_t height, int depth, int colorType, int interlace = 0)
{
    return big32(width) + big32(height) + std::string{char(depth), char(colorType), 0, 0, char(interlace)};
}

inline std::string zlibOf(const std::string& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

inline const std::string& pngSignature()
{
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    return signature;
}

// A whole PNG file: signature, IHDR, the chunks between, the image data in one IDAT, IEND.
inline std::string pngFile(const std::string& header, const std::string& middle, const std::string& rawLines)
{
    return pngSignature() + pngChunk("IHDR", header) + middle + pngChunk("IDAT", zlibOf(rawLines)) +
           pngChunk("IEND", "");
}

// One row of the tables of files a decoder must refuse.
struct RefusedFile {
    const char* name;
    std::string file;
    hx::ErrorID expected;
};

inline std::vector<uint32_t> pixelsOf(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            pixels.push_back(rgb.pixel(x, y) & 0x00FFFFFFu);
    return pixels;
}

inline QImage imageOf(const std::vector<uint32_t>& pixels, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, 0xFF000000u | pixels[size_t(y) * width + x]);
    return image;
}

// Runs a command line of fixed words and test-made paths; true when it exits with 0.
inline bool runs(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace test_support
