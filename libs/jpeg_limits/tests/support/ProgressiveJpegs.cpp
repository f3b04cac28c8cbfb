#include "support/ProgressiveJpegs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace jpeg_limits::test_support {

namespace {

// The library's deepest successive approximation of 8-bit samples: the first scan of a
// coefficient leaves out its 10 lowest bits, each refinement scan adds one.
constexpr int kLowestBitsLeftOut = 10;

// A coefficient band's first scan, then its refinements down to the last bit.
void addBand(std::vector<jpeg_scan_info>& script, jpeg_scan_info scan)
{
    scan.Ah = 0;
    scan.Al = kLowestBitsLeftOut;
    script.push_back(scan);
    for (int bit = kLowestBitsLeftOut - 1; bit >= 0; --bit) {
        scan.Ah = bit + 1;
        scan.Al = bit;
        script.push_back(scan);
    }
}

// Every scan a three-component file can have, in an order whose every beginning is a script
// of its own: the DC coefficients of all components together, then each AC coefficient of
// each component alone.
std::vector<jpeg_scan_info> deepestScript()
{
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc{};
    dc.comps_in_scan = 3;
    for (int c = 0; c < 3; ++c)
        dc.component_index[c] = c;
    addBand(script, dc);
    for (int component = 0; component < 3; ++component)
        for (int k = 1; k < DCTSIZE2; ++k) {
            jpeg_scan_info ac{};
            ac.comps_in_scan = 1;
            ac.component_index[0] = component;
            ac.Ss = ac.Se = k;
            addBand(script, ac);
        }
    return script;
}

// The picture in the given scans, or in the library's own progression without any.
std::vector<uint8_t> writeJpeg(int width, int height, const std::vector<jpeg_scan_info>& script)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors); // a fault of these files ends the test program
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &bytes, &length);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    if (script.empty()) {
        jpeg_simple_progression(&info);
    } else {
        info.scan_info = script.data();
        info.num_scans = int(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = JSAMPLE(x * 255 / width);
            row[size_t(x) * 3 + 1] = JSAMPLE(info.next_scanline * 255 / info.image_height);
            row[size_t(x) * 3 + 2] = 90;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> file(bytes, bytes + length);
    std::free(bytes);
    return file;
}

} // namespace

std::vector<uint8_t> progressiveJpeg(int width, int height)
{
    return writeJpeg(width, height, {});
}

std::vector<uint8_t> progressiveJpegOfScans(int width, int height, int scans)
{
    std::vector<jpeg_scan_info> script = deepestScript();
    script.resize(size_t(std::clamp(scans, 1, kMostScans)));
    return writeJpeg(width, height, script);
}

std::vector<uint8_t> claimingSize(std::vector<uint8_t> jpeg, int width, int height)
{
    // The progressive frame header (SOF2): marker, length and precision, then height and width.
    for (size_t i = 0; i + 9 <= jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    throw std::runtime_error("no progressive frame header");
}

} // namespace jpeg_limits::test_support
