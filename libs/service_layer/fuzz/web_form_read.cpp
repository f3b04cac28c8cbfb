// Images of the web form as the readers take them from a file or a peer. Bits 0-1 of byte 0
// choose what is read: 0 a PNG into the true-colour layer, 1 a JPEG into the DCT layer, 2 and
// 3 one PNG transparency chunk; bit 2 is the JPEG reader's delta flag, bits 3-4 the chunk's
// colour type. Bytes 1-4 are the rectangle (left and top signed, so negative corners occur),
// the rest the list. Whatever the bytes, nothing is read beyond them; a refused image leaves
// the list and the bitmap as they were (a PNG band that fails to decode keeps the bands before
// it); an image read whole fills every position of the rectangle with opaque pixels; a
// transparency chunk never holds more than 256 bytes and refuses a longer one.
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/PngChunks.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace service::bmp_processing;

// A 4 x 4 bitmap with a tile in each layer at every other position.
void fillEarlierTiles(LayeredBitmapEx& bitmap)
{
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = (y & 1); x < 4; x += 2) {
            for (COLOR_GROUP kind : {PALETTE_4, TRUE_COLOR, DCT})
                bitmap.SetTile(hx::Point(x, y), ColorGroupToLayer[kind], MicroTile::Create(kind));
        }
    }
    static_cast<TrueColorTile*>(bitmap.GetTile(hx::Point(1, 1), LAYER_TRUECOLOR))->setPixel(0, 0x123456);
    static_cast<DctTile*>(bitmap.GetTile(hx::Point(1, 1), LAYER_DCT))->coefficients()[0] = 77;
}

// What a refused read must leave as it was.
struct BitmapState {
    hx::Point size;
    std::array<int, LAYER_NONE> tiles{};
    uint32_t pixel = 0;
    int16_t coefficient = 0;

    explicit BitmapState(const LayeredBitmapEx& bitmap) : size(bitmap.size())
    {
        const hx::Rect all(0, 0, size.x, size.y);
        for (int layer = LAYER_PALETTE; layer < LAYER_NONE; ++layer)
            tiles[layer] = bitmap.GetNumberTiles(all, LAYER(layer), LAYER(layer + 1), nullptr, nullptr);
        pixel = static_cast<const TrueColorTile*>(bitmap.GetTile(hx::Point(1, 1), LAYER_TRUECOLOR))->pixel(0);
        coefficient = static_cast<const DctTile*>(bitmap.GetTile(hx::Point(1, 1), LAYER_DCT))->coefficients()[0];
    }

    bool operator==(const BitmapState& other) const
    {
        return size == other.size && tiles == other.tiles && pixel == other.pixel && coefficient == other.coefficient;
    }
};

bool fillsRectangle(const LayeredBitmapEx& bitmap, const hx::Rect& rect, LAYER layer)
{
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            const MicroTile* tile = bitmap.GetTile(hx::Point(x, y), layer);
            if (!tile)
                return false;
            // pixels read from an image are opaque
            if (layer == LAYER_TRUECOLOR)
                for (int n = 0; n < kTilePixels; ++n)
                    if (static_cast<const TrueColorTile*>(tile)->pixel(n) >> 24)
                        return false;
        }
    }
    return true;
}

void readImage(const uint8_t* data, size_t size, uint8_t flags)
{
    const auto corner = [](uint8_t byte) { return int32_t(int8_t(byte)) % 5; };
    const hx::Rect rect(corner(data[1]), corner(data[2]), data[3] % 6, data[4] % 6);
    hx::mem::MemoryAtomList list(data + 5, static_cast<uint32_t>(size - 5));
    const uint32_t before = list.length();
    LayeredBitmapEx bitmap(hx::Point(4, 4));
    fillEarlierTiles(bitmap);
    const BitmapState earlier(bitmap);

    const bool png = (flags & 3) == 0;
    hx::BitArray changed(hx::Point(6, 6));
    const hx::ErrorID result = png ? bitmap.deserializeTrueColorLayerFromPng(rect, list, changed)
                                   : bitmap.deserializeDctLayer(rect, flags & 4, list);
    if (list.length() > before)
        std::abort();
    if (result == hx::NoError) {
        if (!fillsRectangle(bitmap, rect, png ? LAYER_TRUECOLOR : LAYER_DCT))
            std::abort();
        return;
    }
    if (list.length() != before)
        std::abort();
    // A PNG band that fails to decode keeps the bands before it; every other refusal changes nothing.
    const bool partial = png && result != hx::hx_WrongFormat && result != hx::hx_WrongParameter &&
                         result != hx::hx_OutOfRessource;
    if (!partial && !(BitmapState(bitmap) == earlier))
        std::abort();
}

void readTransparency(const uint8_t* data, size_t size, uint8_t flags)
{
    static constexpr hx::PNG_COLORTYPE kTypes[4] = {hx::PNG_COLORTYPE_GRAY, hx::PNG_COLORTYPE_RGB,
                                                    hx::PNG_COLORTYPE_PALETTE, hx::PNG_COLORTYPE_RGB_ALPHA};
    hx::mem::MemoryAtomList list(data + 1, static_cast<uint32_t>(size - 1));
    const uint32_t before = list.length();
    hx::tRNS chunk;
    chunk.colorType = kTypes[(flags >> 3) & 3];
    const hx::ErrorID result = chunk.deserialize(list);
    if (list.length() > before || chunk.count > chunk.entries.size())
        std::abort();
    if (chunk.data().length() > chunk.entries.size() && (result != hx::hx_WrongFormat || chunk.count != 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    if ((flags & 3) >= 2)
        readTransparency(data, size, flags);
    else if (size >= 5)
        readImage(data, size, flags);
    return 0;
}
