// Compressed data from peers: inflating any bytes answers a result code, never reads beyond
// the input, and never produces more than the cap.
#include "SplitInput.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr uint32_t kCap = 1u << 20;
    hx::mem::MemoryAtomList list = splitInput(data, size);

    z_stream z{};
    if (inflateInit2(&z, 14) != Z_OK)
        return 0;
    const hx::ErrorID result = list.decompress(&z, -1, kCap);
    inflateEnd(&z);
    if (list.length() > kCap && result == hx::NoError)
        std::abort();
    if (!list.check_integrity())
        std::abort();
    return 0;
}
