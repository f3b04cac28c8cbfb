/*
 * Copies, adds or subtracts the coefficients of one MCU between a tile's flat array and libjpeg's
 * virtual block arrays. One template walks components and block rows, and the public functions
 * supply only the work for a single run. The encoding side asks for writable rows, the decoding
 * side for read-only ones. Sums and differences wrap through the same helper, which makes them
 * exact inverses.
 */
#include "bitmap_compression/DctMcuTransfer.h"

#include <algorithm>

namespace service::bmp_processing::dct_mcu {

namespace {

// Going through uint16_t keeps the low 16 bits: -32768 - 1 becomes 32767, and adding 1 again gives
// -32768.
int16_t wrapped(int value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// Calls run(image blocks, tile coefficients, count) for every block run of MCU (m, r), in the
// tile's block order.
template <class Info, class Run>
void forEachRun(jvirt_barray_control* const* arrays, const Info& info, int m, int r, bool writable, Run run)
{
    auto common = reinterpret_cast<j_common_ptr>(const_cast<Info*>(&info));
    int offset = 0;
    for (int ci = 0; ci < 3; ++ci) {
        const jpeg_component_info& component = info.comp_info[ci];
        const int h = component.h_samp_factor;
        const int v = component.v_samp_factor;
        for (int row = 0; row < v; ++row) {
            // One block row is requested at a time and used at once, as libjpeg may swap it out on
            // a later access.
            JBLOCKARRAY rows = (*info.mem->access_virt_barray)(common, arrays[ci], JDIMENSION(r * v + row), 1,
                                                               writable ? TRUE : FALSE);
            // With 2 x 2 luma sampling the runs start at 0 and 128 for Y, 256 for Cb and 320 for
            // Cr; MCU 3 begins at luma block 6.
            run(rows[0][m * h], offset, h * DCTSIZE2);
            offset += h * DCTSIZE2;
        }
    }
}

} // namespace

void copyOut(const int16_t* tile, jvirt_barray_control* const* arrays, const jpeg_compress_struct& info, int m, int r)
{
    forEachRun(arrays, info, m, r, true,
               [&](JCOEF* image, int offset, int count) { std::copy_n(tile + offset, count, image); });
}

void copyIn(int16_t* tile, jvirt_barray_control* const* arrays, const jpeg_decompress_struct& info, int m, int r)
{
    forEachRun(arrays, info, m, r, false,
               [&](const JCOEF* image, int offset, int count) { std::copy_n(image, count, tile + offset); });
}

void addIn(int16_t* tile, jvirt_barray_control* const* arrays, const jpeg_decompress_struct& info, int m, int r)
{
    forEachRun(arrays, info, m, r, false, [&](const JCOEF* image, int offset, int count) {
        for (int i = 0; i < count; ++i)
            tile[offset + i] = wrapped(tile[offset + i] + image[i]);
    });
}

void copyOutDifference(const int16_t* tile, const int16_t* reference, jvirt_barray_control* const* arrays,
                       const jpeg_compress_struct& info, int m, int r, int* changed, int* unchanged)
{
    int differing = 0;
    int equal = 0;
    forEachRun(arrays, info, m, r, true, [&](JCOEF* image, int offset, int count) {
        for (int i = 0; i < count; ++i) {
            const int16_t now = tile[offset + i];
            const int16_t before = reference ? reference[offset + i] : 0;
            image[i] = wrapped(now - before);
            // Positions where both values are zero enter neither counter.
            if (now != before)
                ++differing;
            else if (now != 0)
                ++equal;
        }
    });
    *changed += differing;
    *unchanged += equal;
}

} // namespace service::bmp_processing::dct_mcu
