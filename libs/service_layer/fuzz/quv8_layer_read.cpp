// One layer of a region as a peer sends it, read into a bitmap that already holds tiles in
// every layer. Byte 0 names the layer (modulo 3) and the delta flag (bit 2), byte 1 the number
// of rectangles (modulo 5), each as four 16-bit little-endian numbers (left, top, right,
// bottom, so regions beyond the tile cap occur); then the run list's 16-bit length, the run
// list, and the rest as the data list. Whatever the bytes, the read must stay inside them, and
// every position it marked as changed must hold a tile; a palette or true-colour layer read
// whole (from a run list with bytes) leaves each position of the region holding a tile exactly when it is marked.
#include "bitmap_compression/LayeredBitmapEx.h"

#include "bitmap_compression/PaletteTiles.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace service::bmp_processing;

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool take(size_t n) { return n <= mSize - mAt ? (mAt += n, true) : false; }
    uint32_t byte() { return take(1) ? mData[mAt - 1] : 0; }
    uint32_t word() { return byte() | byte() << 8; }
    hx::mem::MemoryAtomList list(size_t n)
    {
        n = std::min(n, mSize - mAt);
        hx::mem::MemoryAtomList out(mData + mAt, static_cast<uint32_t>(n));
        mAt += n;
        return out;
    }
    hx::mem::MemoryAtomList rest() { return list(mSize - mAt); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

// A 4 x 4 bitmap with a tile in each layer at every other position.
void fillEarlierTiles(LayeredBitmapEx& bitmap)
{
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = (y & 1); x < 4; x += 2) {
            for (COLOR_GROUP kind : {PALETTE_4, TRUE_COLOR, DCT})
                bitmap.SetTile(hx::Point(x, y), ColorGroupToLayer[kind], MicroTile::Create(kind));
        }
    }
}

hx::Point changedGridSize(const hx::Region& region)
{
    const hx::Rect box = region.GetRgnBox();
    if (region.IsEmpty() || !LayeredBitmapEx::fitsTileCap(hx::Point(box.right, box.bottom)))
        return hx::Point(1, 1);
    return hx::Point(box.right, box.bottom);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    const uint32_t flags = input.byte();
    const LAYER layer = static_cast<LAYER>(flags % 4 % 3);
    const bool delta = flags & 4;
    hx::Region region;
    for (uint32_t n = input.byte() % 5; n > 0; --n) {
        const int32_t left = int32_t(input.word()), top = int32_t(input.word());
        region.AddRect(hx::Rect(left, top, int32_t(input.word()), int32_t(input.word())));
    }
    hx::mem::MemoryAtomList runs = input.list(input.word());
    hx::mem::MemoryAtomList list = input.rest();
    const uint32_t before = list.length();
    // an empty run list leaves the bitmap as it was
    const bool read = !runs.empty();

    LayeredBitmapEx bitmap(hx::Point(4, 4));
    fillEarlierTiles(bitmap);
    hx::BitArray changed(changedGridSize(region));
    const hx::ErrorID result = bitmap.deserialize_quv8_format(layer, region, delta, runs, list, changed);
    if (list.length() > before)
        std::abort();
    for (auto it = changed.begin(); !it.atEnd(); ++it)
        if (!bitmap.GetTile(it.position(), layer))
            std::abort();
    if (result != hx::NoError || !read || layer == LAYER_DCT)
        return 0;
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    for (const hx::Rect& rect : rects)
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                if ((bitmap.GetTile(hx::Point(x, y), layer) != nullptr) != changed.IsSet(x, y))
                    std::abort();
    return 0;
}
