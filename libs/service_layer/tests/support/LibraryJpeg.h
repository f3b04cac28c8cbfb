#pragma once
// Complete JPEG files made by the JPEG library called directly, as another program would make
// them: to compare the tile codec's coder with, and as foreign input for its readers.

#include <string>

namespace test_support {

struct LibraryJpegForm {
    int width = 32;
    int height = 16;
    int components = 3; // 3: RGB input, 1: grey
    int quality = 40;
    int lumaSampling = 2; // both directions; the colour differences stay at 1
    bool progressive = false;
};

// Encodes width × height pixels of `components` bytes each, row by row.
std::string libraryJpeg(const LibraryJpegForm& form, const unsigned char* pixels);
// Decodes a complete JPEG file into RGB rows of width × 3 bytes.
void libraryPixels(const std::string& jpeg, unsigned char* rgb);

} // namespace test_support
