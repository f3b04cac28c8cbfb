/*
 * Hands out the bitmap's adaptive palette, which is made on the first request and then kept, and
 * gathers the colour counts of the palette layer's tiles in the caller's table.
 */
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/PixelClouds.h"

namespace service::bmp_processing {

SmartPtr<SortedPixelClouds> LayeredBitmapEx::GetAdaptivePalette()
{
    if (!mAdaptivePalette)
        mAdaptivePalette = new SortedPixelClouds(SortedPixelClouds::kPaletteClouds);
    return mAdaptivePalette;
}

unsigned LayeredBitmapEx::SummarizePixels(PixelColorCount (&table)[255])
{
    const TileGrid& grid = mLayers[LAYER_PALETTE];
    if (!grid.present())
        return 0;
    unsigned sum = 0;
    for (int32_t y = grid.size().y - 1; y >= 0; --y) {
        for (int32_t x = grid.size().x - 1; x >= 0; --x) {
            // The unchecked cast relies on SetTile, which admits only kinds that ColorGroupToLayer
            // assigns to this layer.
            if (const auto* tile = static_cast<const PaletteBasedTile*>(grid.at(x, y)))
                sum += tile->SummarizePixels(table);
        }
    }
    return sum;
}

} // namespace service::bmp_processing
