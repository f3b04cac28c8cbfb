#pragma once
// Tiles of known content for the tests of the layered bitmap's forms.

#include "bitmap_compression/DctTile.h"

namespace test_support {

// Coefficients small enough for any baseline image, different per seed.
inline service::bmp_processing::MicroTile* dctTile(unsigned seed)
{
    using service::bmp_processing::DctTile;
    auto* tile = static_cast<DctTile*>(service::bmp_processing::MicroTile::Create(service::bmp_processing::DCT));
    for (int n = 0; n < DctTile::kCoefficients; ++n)
        tile->coefficients()[n] = static_cast<int16_t>(int((seed * 131 + n * 17) % 301) - 150);
    return tile;
}

} // namespace test_support
