#pragma once
// What one decompression of JPEG data from outside may take. A progressive image keeps the
// coefficients of its whole claimed size from the start of decompression on, and its scans,
// each a pass over the whole image, may repeat without end: a file of a few hundred bytes
// would otherwise take gigabytes, one of a few hundred kilobytes minutes. Both limits end the
// decompression through the error manager's error_exit, as any other failure of the library.

#include <cstdio>

#include <jpeglib.h>

namespace jpeg_limits {

// Progressive files may repeat scans without end; real ones need far fewer.
constexpr int kMaxScans = 1000;
// Working memory the library may take (the coefficients of progressive files).
constexpr long kMaxWorkingMemory = 512L << 20;

// Lives as long as the decompression it limits.
class JpegDecodeLimits {
public:
    JpegDecodeLimits() = default;
    JpegDecodeLimits(const JpegDecodeLimits&) = delete;
    JpegDecodeLimits& operator=(const JpegDecodeLimits&) = delete;

    // After jpeg_create_decompress, with the error manager in place: the error past the scan
    // limit has a message of its own in that manager.
    void attach(jpeg_decompress_struct& info);

private:
    static void stopPastTheScanLimit(j_common_ptr info);

    jpeg_progress_mgr mProgress{};
};

} // namespace jpeg_limits
