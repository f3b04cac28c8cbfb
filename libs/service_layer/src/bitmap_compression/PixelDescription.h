#pragma once
// What the tile classifier knows of one pixel of a tile: its colour, how strongly it lies on an
// edge, the pixel-set number of its cloud in the tile's own clouds, and whether it was
// counted as an edge pixel.

#include <cstdint>

namespace service::bmp_processing {

struct PixelDescription {
    uint32_t color;
    int32_t edgeSum;
    int32_t cloudNumber;
    uint8_t edgeFlag;
};

} // namespace service::bmp_processing
