#include "tools/ByteRuns.h"

#include <cstdint>
#include <cstring>

namespace hx::tools {

namespace {

using Lanes = unsigned char __attribute__((vector_size(16)));

Lanes everyLane(unsigned char byte)
{
    Lanes lanes;
    std::memset(&lanes, byte, sizeof lanes);
    return lanes;
}

// The first lane of a mask that is not zero, in memory order; 16 for none.
template <class Mask> std::size_t firstSetLane(Mask mask)
{
    static_assert(sizeof mask == 16);
    uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    for (std::size_t half = 0; half < 2; ++half) {
        if (halves[half] == 0)
            continue;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        return half * 8 + static_cast<std::size_t>(__builtin_ctzll(halves[half])) / 8;
#else
        return half * 8 + static_cast<std::size_t>(__builtin_clzll(halves[half])) / 8;
#endif
    }
    return 16;
}

// Blocks of sixteen bytes go through `stops`, which marks the lanes that end the run; the
// tail shorter than a block goes byte by byte through `stopsAt`.
template <class BlockStops, class ByteStops>
std::size_t runLength(std::string_view text, BlockStops stops, ByteStops stopsAt)
{
    std::size_t i = 0;
    for (; i + sizeof(Lanes) <= text.size(); i += sizeof(Lanes)) {
        Lanes block;
        std::memcpy(&block, text.data() + i, sizeof block);
        const std::size_t lane = firstSetLane(stops(block));
        if (lane < sizeof(Lanes))
            return i + lane;
    }
    while (i < text.size() && !stopsAt(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

} // namespace

std::size_t asciiRunLength(std::string_view text)
{
    const Lanes high = everyLane(0x80);
    return runLength(
        text, [high](Lanes block) { return block & high; }, [](unsigned char byte) { return byte >= 0x80; });
}

std::size_t jsonPlainRunLength(std::string_view text)
{
    const Lanes space = everyLane(0x20);
    const Lanes quote = everyLane('"');
    const Lanes backslash = everyLane('\\');
    return runLength(
        text, [&](Lanes block) { return (block < space) | (block == quote) | (block == backslash); },
        [](unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; });
}

} // namespace hx::tools
