// Coefficient images from a peer's data list as the shared JPEG coder reads them: the first
// two bytes announce the tiles per image (1 ... 512) and whether pixels or coefficients are
// read, the rest is the list. Whatever it holds, nothing is read beyond it, an image of
// another form reaches no tile, an image that is read takes exactly its own bytes, and after
// every input the coder still writes and reads a known image exactly.
#include "bitmap_compression/DctMcuTransfer.h"
#include "bitmap_compression/JpegCoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using service::bmp_processing::LayeredBitmapEx;
namespace dct_mcu = service::bmp_processing::dct_mcu;
using Tile = std::array<int16_t, dct_mcu::kTileCoefficients>;

LayeredBitmapEx::JpegCoder& coder()
{
    return LayeredBitmapEx::gSharedCoder;
}

void readImages(hx::mem::MemoryAtomList& list, int tiles, bool asPixels)
{
    std::vector<Tile> taken(tiles);
    // A list holds at most a few images of this size; each read either fails or shortens it.
    for (int image = 0; image < 4 && !list.empty(); ++image) {
        const uint32_t before = list.length();
        const hx::ErrorID result = asPixels
            ? coder().readScanlines(list, tiles)
            : coder().readCoefficients(list, {tiles, 1}, [&](jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info) {
                  if (info.image_width != JDIMENSION(16 * tiles) || info.image_height != 16)
                      std::abort();
                  for (int m = 0; m < tiles; ++m)
                      dct_mcu::copyIn(taken[m].data(), arrays, info, m, 0);
              });
        if (result != hx::NoError) {
            if (list.length() != before)
                std::abort();
            return;
        }
        if (list.length() >= before)
            std::abort();
    }
}

// A known two-tile image still comes back exactly.
void checkCoderStillCodes()
{
    std::array<Tile, 2> tiles{};
    for (size_t i = 0; i < tiles[0].size(); i += 9) {
        tiles[0][i] = int16_t(i % 50) - 25;
        tiles[1][i] = int16_t(i % 30);
    }
    hx::mem::MemoryAtomList list;
    if (coder().writeCoefficients(list, {2, 1}, false, [&](jvirt_barray_ptr const* arrays, const jpeg_compress_struct& info) {
            for (int m = 0; m < 2; ++m)
                dct_mcu::copyOut(tiles[m].data(), arrays, info, m, 0);
        }) != hx::NoError)
        std::abort();
    std::array<Tile, 2> back{};
    if (coder().readCoefficients(list, {2, 1}, [&](jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info) {
            for (int m = 0; m < 2; ++m)
                dct_mcu::copyIn(back[m].data(), arrays, info, m, 0);
        }) != hx::NoError ||
        back != tiles || !list.empty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int tiles = 1 + ((data[0] << 8 | data[1]) & 0x1ff);
    const bool asPixels = data[0] & 0x80;
    hx::mem::MemoryAtomList list(data + 2, uint32_t(size - 2));
    readImages(list, tiles, asPixels);
    checkCoderStillCodes();
    return 0;
}
