// A meta area as a recording file holds it, decoded the way the debug output reads it back:
// the input becomes an area of a file (with or without the end marker behind it) and is
// decoded into an XML file from its offset and size. Whatever the bytes, the decoder reads
// nothing beyond the area and the output is written.
#include "FuzzFolder.h"
#include "recording/flash/SWF_Movie.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The temporary files of this process, in a folder made once.
struct MetaAreaFiles {
    MetaAreaFiles() : folder("melko-fuzz-meta"), movie(folder.path() + "/movie.swf"), output(folder.path() + "/meta.xml")
    {
        if (folder.path().empty())
            std::abort();
    }
    FuzzFolder folder;
    std::string movie;
    std::string output;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const MetaAreaFiles files;
    if (size == 0)
        return 0;
    // First byte: bit 0 appends the end marker, the rest how many bytes of filler lie around the
    // area in the file (the decoder must not see them).
    const bool endMarker = data[0] & 1;
    const std::string filler(data[0] >> 1, '\x0C');
    FILE* movie = std::fopen(files.movie.c_str(), "wb");
    if (!movie)
        return 0;
    std::fwrite(filler.data(), 1, filler.size(), movie);
    std::fwrite(data + 1, 1, size - 1, movie);
    if (endMarker)
        std::fputc(0x01, movie);
    std::fwrite(filler.data(), 1, filler.size(), movie);
    std::fclose(movie);
    const auto offset = static_cast<uint32_t>(filler.size());
    const auto length = static_cast<uint32_t>(size - 1 + (endMarker ? 1 : 0));
    if (!service::SWF_Movie::decodeSerializedByteArray(files.output, files.movie, {offset, length}))
        std::abort();
    return 0;
}
