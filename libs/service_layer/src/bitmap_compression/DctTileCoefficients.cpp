// The DCT tile's coefficient transfer to and from the shared coder's images.
#include "bitmap_compression/DctMcuTransfer.h"
#include "bitmap_compression/DctTile.h"

namespace service::bmp_processing {

// The dct_mcu functions receive a bare pointer without a length, so both constants must agree: 6
// blocks of 64 make 384 coefficients.
static_assert(DctTile::kCoefficients == dct_mcu::kTileCoefficients, "a tile is one MCU");

void DctTile::CopyOutCoeff(jvirt_barray_control* const* arrays, const jpeg_compress_struct& cinfo, int m, int r) const
{
    dct_mcu::copyOut(mCoefficients.data(), arrays, cinfo, m, r);
}

void DctTile::CopyInCoeff(jvirt_barray_control* const* arrays, const jpeg_decompress_struct& dinfo, int m, int r)
{
    dct_mcu::copyIn(mCoefficients.data(), arrays, dinfo, m, r);
}

void DctTile::CopyInDeltaCoeff(jvirt_barray_control* const* arrays, const jpeg_decompress_struct& dinfo, int m,
                               int r)
{
    // Unlike CopyInCoeff this builds on the present coefficients, so the tile must already hold
    // the reference values the difference was taken from.
    dct_mcu::addIn(mCoefficients.data(), arrays, dinfo, m, r);
}

void DctTile::CopyOutDeltaCoeff(jvirt_barray_control* const* arrays, const jpeg_compress_struct& cinfo,
                                const DctTile* reference, int m, int r, int* changed, int* unchanged) const
{
    // A missing reference is passed on as a null pointer instead of being dereferenced here.
    dct_mcu::copyOutDifference(mCoefficients.data(), reference ? reference->mCoefficients.data() : nullptr, arrays,
                               cinfo, m, r, changed, unchanged);
}

} // namespace service::bmp_processing
