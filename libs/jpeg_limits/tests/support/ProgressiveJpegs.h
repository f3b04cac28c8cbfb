#pragma once
// Progressive JPEG files for the tests of the decoders' limits, written with the JPEG library:
// a colour picture of a given size coded in a given number of scans, and a file whose frame
// header claims another size than its data hold.

#include <cstdint>
#include <vector>

namespace jpeg_limits::test_support {

// The most scans a file of three components can have: per component, each of the 64
// coefficients in its first scan and in one refinement scan for every bit below that.
constexpr int kMostScans = 2090;

// A smooth colour picture of width x height (4:2:0) in the library's own progression.
std::vector<uint8_t> progressiveJpeg(int width, int height);
// The same picture in `scans` scans of the deepest successive approximation the library allows
// (at most kMostScans; at least 1, the first DC scan, which is all that a file must hold).
std::vector<uint8_t> progressiveJpegOfScans(int width, int height, int scans);
// The file with the size its frame header claims set to width x height; the data stay.
std::vector<uint8_t> claimingSize(std::vector<uint8_t> jpeg, int width, int height);

} // namespace jpeg_limits::test_support
