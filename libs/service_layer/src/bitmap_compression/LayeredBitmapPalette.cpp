// The layered bitmap's global palette and the updates an encoder sends for it. Palette tiles
// keep the global indices of their colours and a copy of the colours, so an update that moves
// entries or recolours what tiles show is handed on to every palette tile.
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/PaletteUpdate.h"

#include <algorithm>

namespace service::bmp_processing {

namespace {

// The update comes from a peer: every index it names must address the 255-entry table.
bool paletteUpdateFits(const PaletteUpdate& update)
{
    const auto inside = [](uint32_t index) { return index < kPaletteSize; };
    const auto mapInside = [&](const PaletteUpdate::ColorMap& map) {
        return std::all_of(map.begin(), map.end(), [&](const auto& entry) { return inside(entry.first); });
    };
    return mapInside(update.mTableColors) && mapInside(update.mTileColors)
           && std::all_of(update.mMoves.begin(), update.mMoves.end(),
                          [&](const PaletteUpdate::Move& move) { return inside(move.first) && inside(move.second); });
}

} // namespace

void LayeredBitmapEx::GetCurrentPalette(PaletteUpdate& update) const
{
    for (uint32_t index = 0; index < mPalette.size(); ++index) {
        if (mPalette[index] != 0)
            update.mTileColors.emplace(index, mPalette[index]);
    }
}

hx::ErrorID LayeredBitmapEx::UpdatePalette(const PaletteUpdate& update)
{
    if (!paletteUpdateFits(update))
        return hx::hx_WrongParameter;
    // one word per byte value a move can name; all ones for "not moved"
    ColorTable remap(256, ~0u);
    for (const PaletteUpdate::Move& move : update.mMoves) {
        mPalette[move.first] = mPalette[move.second];
        remap[move.first] = move.second;
    }
    for (const auto& [index, color] : update.mTableColors)
        mPalette[index] = color;
    for (const auto& [index, color] : update.mTileColors)
        mPalette[index] = color;

    // table colours change the table only: tiles keep showing their colours until a move or a
    // tile colour comes
    const TileGrid& tiles = mLayers[LAYER_PALETTE];
    if (!tiles.present() || (update.mMoves.empty() && update.mTileColors.empty()))
        return hx::NoError;
    for (int32_t y = mSize.y - 1; y >= 0; --y) {
        for (int32_t x = mSize.x - 1; x >= 0; --x) {
            if (MicroTile* tile = tiles.at(x, y))
                static_cast<PaletteBasedTile*>(tile)->ExchangeColorTable(remap, mPalette);
        }
    }
    return hx::NoError;
}

} // namespace service::bmp_processing
