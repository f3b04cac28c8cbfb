// A palette update from a peer's palette event: whatever the bytes, the update is read whole or
// refused whole (empty, the bytes left in place); a read update holds only palette indices,
// is written again and reads back to the same content. The first
// byte cuts the rest into two descriptors, so reads across descriptor boundaries are
// exercised too.
#include "bitmap_compression/PaletteUpdate.h"

#include "../../manager/fuzz/SplitInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using service::bmp_processing::PaletteUpdate;

namespace {

bool insidePalette(const PaletteUpdate& update)
{
    for (const auto* colors : {&update.mTableColors, &update.mTileColors})
        if (!colors->empty() && colors->rbegin()->first >= PaletteUpdate::kPaletteEntries)
            return false;
    for (const PaletteUpdate::Move& move : update.mMoves)
        if (move.first >= PaletteUpdate::kPaletteEntries || move.second >= PaletteUpdate::kPaletteEntries)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    hx::mem::MemoryAtomList list = splitInput(data, size);
    const uint32_t before = list.length();
    PaletteUpdate update;
    update.mMoves = {{1, 2}};
    if (update.deserialize(list) != hx::NoError) {
        if (!update.empty() || list.length() != before)
            std::abort();
        return 0;
    }
    if (!insidePalette(update))
        std::abort();

    hx::mem::MemoryAtomList written;
    if (update.serialize(written) != hx::NoError)
        std::abort();
    PaletteUpdate again;
    if (again.deserialize(written) != hx::NoError || !written.empty() || again.mTableColors != update.mTableColors
        || again.mTileColors != update.mTileColors || again.mMoves != update.mMoves)
        std::abort();
    return 0;
}
