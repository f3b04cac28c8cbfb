// Tile-update blocks as a peer sends them to a bitmap window content: each record is a
// compressor id (a signed byte), a compressor state (32 bits, little-endian), a length (16
// bits) and that many compressed bytes. Whatever the records, an id outside 0-7 is refused
// without a stream starting, a block is accepted only at the receiving stream's own position,
// and an inflated block stays within the limit.
#include "applicationsharing/CompressorCache.h"
#include "mem/MemoryAtomList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t kFuzzInflateLimit = 1u << 20;

struct CacheFuzzRecord {
    int id = 0;
    uint32_t state = 0;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

bool takeCacheRecord(const uint8_t*& data, size_t& size, CacheFuzzRecord& record)
{
    if (size < 7)
        return false;
    record.id = static_cast<int8_t>(data[0]);
    record.state = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
    const size_t wanted = size_t(data[5]) | size_t(data[6]) << 8;
    record.length = static_cast<uint32_t>(wanted < size - 7 ? wanted : size - 7);
    record.bytes = data + 7;
    data += 7 + record.length;
    size -= 7 + record.length;
    return true;
}

void applyCacheRecord(service::CompressorCache& cache, const CacheFuzzRecord& record)
{
    int64_t local = -2;
    const hx::ErrorID accepted = cache.acceptBlock(record.id, record.state, local);
    if (record.id < 0 || record.id >= service::CompressorCache::kCompressorIds) {
        if (accepted != hx::hx_WrongParameter || local != -2)
            std::abort();
        return;
    }
    if ((accepted == hx::NoError) != (local == int64_t(record.state)))
        std::abort();
    if (accepted != hx::NoError)
        return;
    hx::mem::MemoryAtomList block(record.bytes, record.length);
    if (cache.inflateBlock(record.id, block, kFuzzInflateLimit) == hx::NoError && block.length() > kFuzzInflateLimit)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    service::CompressorCache cache;
    CacheFuzzRecord record;
    while (takeCacheRecord(data, size, record))
        applyCacheRecord(cache, record);
    for (int id = 0; id < service::CompressorCache::kCompressorIds; ++id)
        if (cache.compressor(id)->mode() != hx::CompressState::NoStream)
            std::abort();
    return 0;
}
