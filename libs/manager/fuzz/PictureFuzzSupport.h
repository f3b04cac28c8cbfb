#pragma once
// Shared by the picture-decoder fuzz targets: a pixel target that checks what the decoder
// asks for, and a private file that the file-reading decoders read the input from.
#include "FuzzFolder.h"
#include "graphic/PictureRows.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct FuzzTarget : hx::PictureTarget {
    uint32_t* resize(uint32_t width, uint32_t height) override
    {
        if (!hx::isAcceptablePictureSize(width, height))
            std::abort();
        pixels.assign(size_t(width) * height, 0);
        return pixels.data();
    }
    std::vector<uint32_t> pixels;
};

// The input as the content of a file in the process's own folder.
inline const std::string& fuzzInputFile(const uint8_t* data, size_t size)
{
    static const FuzzFolder folder("melko-fuzz-picture");
    static const std::string path = [] {
        if (folder.path().empty())
            std::abort();
        return folder.path() + "/input";
    }();
    FILE* out = std::fopen(path.c_str(), "wb");
    // An empty input may come without a buffer, which fwrite must not be handed.
    if (!out || (size > 0 && std::fwrite(data, 1, size, out) != size) || std::fclose(out) != 0)
        std::abort();
    return path;
}
