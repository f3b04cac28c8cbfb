#pragma once
// A tile held as the quantised JPEG coefficients of one minimum coded unit: four luminance
// blocks (top-left, top-right, bottom-left, bottom-right), then one block of blue and one of red
// difference, each block's 64 coefficients in the coder's natural row-by-row order. The tile
// never turns them into pixels: they move between tiles and the coefficient images of the
// shared JPEG coder, so a received tile is sent on without a new transform.

#include "bitmap_compression/MicroTile.h"
#include "mem/CachingAllocator.h"

#include <array>
#include <cstdint>

struct jvirt_barray_control;
struct jpeg_compress_struct;
struct jpeg_decompress_struct;

namespace service::bmp_processing {

class DctTile final : public MicroTile, public hx::mem::CachingAllocator<DctTile, 8, 32700> {
    using Pool = hx::mem::CachingAllocator<DctTile, 8, 32700>;

public:
    static constexpr int kBlockCoefficients = 64;
    static constexpr int kBlocks = 6;
    static constexpr int kCoefficients = kBlocks * kBlockCoefficients;
    using Coefficients = std::array<int16_t, kCoefficients>;

    using Pool::operator new;
    using Pool::operator delete;

    // Same kind and the same 384 coefficients; the mask does not matter.
    bool equals(const MicroTile& other, const TileMask& mask) const override;
    MicroTile* Clone() const override;
    COLOR_GROUP GetType() const override { return DCT; }
    void UpdateHash(hx::Crc16& crc) const override;

    // Writes the tile into MCU m of MCU row r of an image being encoded.
    void CopyOutCoeff(jvirt_barray_control* const* arrays, const jpeg_compress_struct& cinfo, int m, int r) const;
    // Replaces the coefficients by MCU m of MCU row r of a decoded image.
    void CopyInCoeff(jvirt_barray_control* const* arrays, const jpeg_decompress_struct& dinfo, int m, int r = 0);
    // Adds MCU m of MCU row r of a decoded image to the coefficients (16-bit, wrapping).
    void CopyInDeltaCoeff(jvirt_barray_control* const* arrays, const jpeg_decompress_struct& dinfo, int m,
                          int r = 0);
    // Writes MCU m of MCU row r as the tile's difference from `reference` and adds the changed
    // and unchanged coefficient positions to the two counters.
    void CopyOutDeltaCoeff(jvirt_barray_control* const* arrays, const jpeg_compress_struct& cinfo,
                           const DctTile* reference, int m, int r, int* changed, int* unchanged) const;

    const Coefficients& coefficients() const { return mCoefficients; }
    Coefficients& coefficients() { return mCoefficients; }
    // The 64 coefficients of block 0 ... 5.
    const int16_t* block(int b) const { return mCoefficients.data() + b * kBlockCoefficients; }
    int16_t* block(int b) { return mCoefficients.data() + b * kBlockCoefficients; }

private:
    Coefficients mCoefficients{};
};

} // namespace service::bmp_processing
