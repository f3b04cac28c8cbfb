// Tile updates as a peer sends them to a bitmap window content, decoded from records: a
// compressor id (signed byte), the compressor state (32 bits), a flag byte (bit 0 the DCT
// delta), the palette region and the DCT region (a count byte, then per rectangle left, top,
// right and bottom as signed 16-bit numbers), both run lists and the tile data (each a 16-bit
// length and its bytes) and the announced data length (32 bits); numbers little-endian. Each
// record goes to a content of the registered store and one of the plain relay store: whatever
// the records, nothing reads out of bounds and no bitmap grows beyond the tile cap.
#include "applicationsharing/WindowTypeStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using Registered = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy::WindowBmpContent;
using Plain = service::WindowTypeStore4Proxy::WindowBmpContent;
using service::bmp_processing::LayeredBitmapEx;

class RegionFuzzReader {
public:
    RegionFuzzReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool atEnd() const { return mSize == 0; }
    uint32_t number(int bytes)
    {
        uint32_t value = 0;
        for (int n = 0; n < bytes && mSize > 0; ++n, ++mData, --mSize)
            value |= uint32_t(*mData) << (8 * n);
        return value;
    }
    hx::Region region()
    {
        hx::Region region;
        for (uint32_t n = number(1) % 9; n > 0; --n) {
            const auto side = [this] { return int32_t(int16_t(number(2))); };
            const int32_t left = side(), top = side(), right = side(), bottom = side();
            region.AddRect(hx::Rect(left, top, right, bottom));
        }
        return region;
    }
    hx::mem::MemoryAtomList bytes()
    {
        const uint32_t wanted = number(2);
        const uint32_t length = wanted < mSize ? wanted : uint32_t(mSize);
        hx::mem::MemoryAtomList list(mData, length);
        mData += length;
        mSize -= length;
        return list;
    }

private:
    const uint8_t* mData;
    size_t mSize;
};

struct RegionFuzzUpdate {
    int id = 0;
    unsigned state = 0;
    bool delta = false;
    hx::Region palette;
    hx::Region dct;
    hx::mem::MemoryAtomList paletteRuns;
    hx::mem::MemoryAtomList dctRuns;
    hx::mem::MemoryAtomList data;
    unsigned length = 0;
};

RegionFuzzUpdate readRegionUpdate(RegionFuzzReader& in)
{
    RegionFuzzUpdate update;
    update.id = int8_t(in.number(1));
    update.state = in.number(4);
    update.delta = in.number(1) & 1;
    update.palette = in.region();
    update.dct = in.region();
    update.paletteRuns = in.bytes();
    update.dctRuns = in.bytes();
    update.data = in.bytes();
    update.length = in.number(4);
    return update;
}

template <class C> void applyRegionUpdate(C& content, RegionFuzzUpdate update)
{
    content.OnSetRegionEvent(update.id, update.state, update.palette, update.dct, update.paletteRuns, update.delta,
                             update.dctRuns, update.length, update.data);
    for (const LayeredBitmapEx* bitmap : {&content.mDisplayBitmap, &content.mReceiveBitmap})
        if (!LayeredBitmapEx::fitsTileCap(bitmap->size()))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SmartPtr<Registered> registered = new Registered;
    SmartPtr<Plain> plain = new Plain;
    RegionFuzzReader in(data, size);
    while (!in.atEnd()) {
        const RegionFuzzUpdate update = readRegionUpdate(in);
        applyRegionUpdate(*registered, update);
        applyRegionUpdate(*plain, update);
    }
    return 0;
}
