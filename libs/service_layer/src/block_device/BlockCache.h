#pragma once
// The blocks of a file stream that a proxy holds: the read cache of a master proxy, and the
// blocks one pending read of a stream client collects. Pieces are kept as received (shared
// memory blocks, compressed ones stay compressed) and are inflated only when move() assembles
// them. Every operation holds the cache's recursive lock for its whole run.

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <cstdint>
#include <map>
#include <vector>

namespace service::block_device {

// One block's bytes. Counted, so that a chunk found by find() stays valid while its bytes are
// delivered even when another thread drops it from the cache.
class DataChunk : public hx::smart_ptr::Obj {
public:
    DataChunk(const hx::mem::MemoryAtomList& data, bool compressed, bool complete);

    int64_t mLastAccessMs;
    bool mCompressed;
    bool mComplete;
    hx::mem::MemoryAtomList mContent;
};

class BlockCache : public hx::threading::Lockable {
public:
    // The largest block: block n covers the bytes from n * 65536 up to (n + 1) * 65536.
    static constexpr uint32_t cChunkSize = 65536;

    SmartPtr<DataChunk> find(uint32_t block);
    // Adds a piece to the block; start drops what the block held, complete marks it done.
    void append(uint32_t block, const hx::mem::MemoryAtomList& data, bool compressed, bool start, bool complete);
    void touch(uint32_t block);
    // Drops every chunk; answers the total before.
    uint32_t clear();
    // Drops complete chunks, least recently used first, until at least `bytes` are freed;
    // answers the bytes freed.
    uint32_t freeContent(uint32_t bytes);
    // Appends every block's bytes in block order to out, inflating compressed ones, then
    // clears. A compressed block that does not inflate, or inflates beyond cChunkSize bytes,
    // answers sl_DataContentError or dl_CompressionError and appends nothing of it.
    hx::ErrorID move(hx::mem::MemoryAtomList& out);

    uint32_t total();
    size_t size();
    // The indexes of the blocks held, ascending.
    std::vector<uint32_t> blocks();

private:
    std::map<uint32_t, SmartPtr<DataChunk>> mChunks;
    uint32_t mTotal = 0;
};

} // namespace service::block_device
