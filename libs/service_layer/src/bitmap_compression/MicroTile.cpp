#include "bitmap_compression/MicroTile.h"

#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/TrueColorTile.h"

namespace service::bmp_processing {

MicroTile* MicroTile::Create(COLOR_GROUP kind)
{
    switch (kind) {
    case SINGLE_COLOR:
        return new SingleColorTile;
    case PALETTE_2:
        return new PaletteTile<PALETTE_2>;
    case PALETTE_4:
        return new PaletteTile<PALETTE_4>;
    case PALETTE_16:
        return new PaletteTile<PALETTE_16>;
    case TRUE_COLOR:
    case TRUE_COLOR_ALTERNATE:
        return new TrueColorTile;
    case DCT:
        return new DctTile;
    case REFERENCE:
        return new ReferenceTile;
    }
    return nullptr;
}

void MicroTile::Delete(MicroTile* tile)
{
    // The destructor is virtual, so each kind's own operator delete returns it to its pool.
    delete tile;
}

void MicroTile::CopyIn(const uint32_t*, int, const TileMask&) {}

void MicroTile::CopyOut(uint32_t*, int, const TileMask&, const hx::ColorFilter&) const {}

} // namespace service::bmp_processing
