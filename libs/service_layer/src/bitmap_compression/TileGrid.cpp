/*
 * Keeps owned tile pointers in a row-major array and releases a tile when its slot is refilled,
 * cut off or cleared. put takes ownership and take hands it back. Only reshape allocates the
 * array, so it must come before either of them.
 */
#include "bitmap_compression/TileGrid.h"

#include <algorithm>

namespace service::bmp_processing {

namespace {

size_t slotCount(const hx::Point& size)
{
    return static_cast<size_t>(size.x) * static_cast<size_t>(size.y);
}

} // namespace

void TileGrid::put(int32_t x, int32_t y, MicroTile* tile)
{
    MicroTile*& slot = mSlots[x + y * mSize.x];
    // Storing the same tile again must not delete it, or the slot would dangle.
    if (slot != tile)
        MicroTile::Delete(slot);
    slot = tile;
}

MicroTile* TileGrid::take(int32_t x, int32_t y)
{
    MicroTile* tile = mSlots[x + y * mSize.x];
    mSlots[x + y * mSize.x] = nullptr;
    return tile;
}

void TileGrid::reshape(const hx::Point& requested)
{
    const hx::Point size(std::max(requested.x, 0), std::max(requested.y, 0));
    // Allocated before any tile is released, so a failed allocation leaves the old grid whole.
    std::unique_ptr<MicroTile*[]> slots(new MicroTile*[slotCount(size)]());
    const int32_t keptColumns = std::min(mSize.x, size.x);
    for (int32_t y = 0; present() && y < mSize.y; ++y) {
        MicroTile** row = mSlots.get() + y * mSize.x;
        const int32_t kept = y < size.y ? keptColumns : 0;
        if (kept > 0)
            std::copy(row, row + kept, slots.get() + y * size.x);
        std::for_each(row + kept, row + mSize.x, MicroTile::Delete);
    }
    mSlots = std::move(slots);
    mSize = size;
}

void TileGrid::clear()
{
    if (!present())
        return;
    MicroTile** slots = mSlots.get();
    std::for_each(slots, slots + slotCount(mSize), [](MicroTile*& tile) {
        MicroTile::Delete(tile);
        tile = nullptr;
    });
}

void TileGrid::drop()
{
    // Goes first because it needs the array and the size.
    clear();
    mSlots.reset();
    mSize = hx::Point();
}

} // namespace service::bmp_processing
