#pragma once
// The tiles of one layer of a layered bitmap: a row-major array of owned tile pointers (index
// x + y * width), each null or a tile given back through MicroTile::Delete when it is replaced,
// cleared or dropped. A grid is absent until it is first shaped. It knows its own size, so that
// a position outside it reads as empty and is never indexed.

#include "bitmap_compression/MicroTile.h"
#include "graphic/Geometry.h"

#include <memory>

namespace service::bmp_processing {

class TileGrid {
public:
    TileGrid() = default;
    TileGrid(const TileGrid&) = delete;
    TileGrid& operator=(const TileGrid&) = delete;
    ~TileGrid() { drop(); }

    bool present() const { return mSlots != nullptr; }
    const hx::Point& size() const { return mSize; }
    bool contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < mSize.x && y < mSize.y; }

    // The tile at (x, y); null for an empty position and for one outside the grid.
    MicroTile* at(int32_t x, int32_t y) const { return contains(x, y) ? mSlots[x + y * mSize.x] : nullptr; }
    // Stores `tile` at (x, y), which lies inside the grid, releasing the tile there.
    void put(int32_t x, int32_t y, MicroTile* tile);
    // Hands the tile at (x, y), which lies inside the grid, to the caller and empties the slot.
    MicroTile* take(int32_t x, int32_t y);

    // A new array of the requested size (a negative part counts as 0): row y of the old grid
    // keeps its first columns when y still lies inside, the tiles of cut columns and rows are
    // released.
    void reshape(const hx::Point& requested);
    // Releases every tile and keeps the array.
    void clear();
    // Releases every tile and frees the array.
    void drop();

private:
    hx::Point mSize;
    std::unique_ptr<MicroTile*[]> mSlots;
};

} // namespace service::bmp_processing
