#pragma once
// Moves one tile's 384 coefficients between the tile and an MCU of a coefficient image: per
// component (Y, Cb, Cr) its v block rows of h blocks (2 × 2 for Y, 1 × 1 for Cb and Cr), in
// the tile's block order. Block rows are copied whole, never through pixels. The image and
// its MCU coordinates must fit; the coder checks images it reads before any transfer.

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace service::bmp_processing::dct_mcu {

constexpr int kTileCoefficients = 6 * DCTSIZE2;

// Writes the tile into MCU m of MCU row r of an image being encoded.
void copyOut(const int16_t* tile, jvirt_barray_control* const* arrays, const jpeg_compress_struct& info, int m, int r);
// Replaces the tile by MCU m of MCU row r of a decoded image.
void copyIn(int16_t* tile, jvirt_barray_control* const* arrays, const jpeg_decompress_struct& info, int m, int r);
// Adds MCU m of MCU row r of a decoded image to the tile, wrapping at 16 bits.
void addIn(int16_t* tile, jvirt_barray_control* const* arrays, const jpeg_decompress_struct& info, int m, int r);
// Writes tile − reference (wrapping at 16 bits; no reference counts as zeros), so that a
// receiver adding it to the reference ends with the tile. Counts the positions where either
// is non-zero into changed (the two differ) or unchanged (equal), adding to both counters.
void copyOutDifference(const int16_t* tile, const int16_t* reference, jvirt_barray_control* const* arrays,
                       const jpeg_compress_struct& info, int m, int r, int* changed, int* unchanged);

} // namespace service::bmp_processing::dct_mcu
