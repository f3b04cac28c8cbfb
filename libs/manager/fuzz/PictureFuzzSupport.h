#pragma once
// Shared by the picture-decoder fuzz targets: a pixel target that checks what the decoder
// asks for, and a private file that the file-reading decoders read the input from.
#include "graphic/PictureRows.h"

#include <unistd.h>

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

// A temporary file of this process, removed when the process ends.
class FuzzFile {
public:
    FuzzFile()
    {
        char pattern[] = "/tmp/melko-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        mPath = pattern;
    }
    ~FuzzFile() { unlink(mPath.c_str()); }
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

// The input as the content of the process's temporary file.
inline const std::string& fuzzInputFile(const uint8_t* data, size_t size)
{
    static const FuzzFile file;
    const std::string& path = file.path();
    FILE* out = std::fopen(path.c_str(), "wb");
    // An empty input may come without a buffer, which fwrite must not be handed.
    if (!out || (size > 0 && std::fwrite(data, 1, size, out) != size) || std::fclose(out) != 0)
        std::abort();
    return path;
}
