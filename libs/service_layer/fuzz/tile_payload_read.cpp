// Tile payloads as a peer's layer data list carries them, read one after the other with a
// colour table. Byte 0 gives the table's length (the readers must stay inside it), then each
// payload follows its kind byte (0-3 palette-based, 4 true colour, by the byte modulo 5).
// A payload that is read must take exactly its own bytes and write them back unchanged; a
// refused one must leave the list as it was. Every tile read is then painted.
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/TrueColorTile.h"

#include "graphic/ColorFilter.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace service::bmp_processing;

namespace {

std::vector<unsigned char> bytesOf(const hx::mem::MemoryAtomList& list)
{
    std::vector<unsigned char> bytes(list.length());
    list.copy(bytes.data());
    return bytes;
}

void paint(const MicroTile& tile)
{
    uint32_t picture[kTilePixels] = {};
    const uint32_t beneath[kTilePixels] = {0xff123456};
    const hx::ColorFilter darker(-20, 0.5f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    tile.CopyOut(picture, kTileSide, TileMask::g_allSet, darker);
    if (auto* palette = dynamic_cast<const PaletteBasedTile*>(&tile))
        palette->CopyOut(picture, kTileSide, beneath, kTileSide, TileMask::g_allSet, darker);
}

// Reads one payload of the kind; false when the reader refused it.
bool readOne(COLOR_GROUP kind, hx::mem::MemoryAtomList& in, const ColorTable& table)
{
    const uint32_t before = in.length();
    const std::vector<unsigned char> offered = bytesOf(in);
    MicroTilePtr tile(MicroTile::Create(kind));
    hx::mem::MemoryAtomList written;
    hx::ErrorID result;
    if (kind == TRUE_COLOR) {
        auto& trueColor = static_cast<TrueColorTile&>(*tile);
        result = trueColor.deserialize(in);
        if (result == hx::NoError)
            trueColor.serialize(written);
    } else {
        auto& palette = static_cast<PaletteBasedTile&>(*tile);
        result = palette.deserialize(in, table);
        if (result == hx::NoError)
            palette.serialize(written);
    }
    if (result != hx::NoError) {
        if (in.length() != before)
            std::abort();
        return false;
    }
    const std::vector<unsigned char> again = bytesOf(written);
    if (in.length() + again.size() != before || !std::equal(again.begin(), again.end(), offered.begin()))
        std::abort();
    paint(*tile);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ColorTable table(data[0]);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = 0x00010101u * static_cast<uint32_t>(i);
    hx::mem::MemoryAtomList in(data + 1, static_cast<uint32_t>(size - 1));
    while (!in.empty()) {
        unsigned char kindByte = 0;
        in.pop_front(&kindByte, 1);
        if (!readOne(static_cast<COLOR_GROUP>(kindByte % 5), in, table))
            break;
    }
    return 0;
}
