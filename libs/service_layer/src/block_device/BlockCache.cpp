#include "block_device/BlockCache.h"

#include "deflate/CompressState.h"
#include "time/Clock.h"

#include <algorithm>
#include <vector>

namespace service::block_device {

using Guard = hx::threading::LockableGuard;

namespace {

int64_t nowMs()
{
    return static_cast<int64_t>(hx::time::time_ms());
}

// The block's bytes, inflated when compressed, into out.
hx::ErrorID inflateInto(hx::mem::MemoryAtomList& out, const DataChunk& chunk)
{
    hx::mem::MemoryAtomList bytes(chunk.mContent);
    if (chunk.mCompressed && !bytes.empty()) {
        hx::CompressState* state = hx::CompressStateSingleton::get();
        state->initializeDecompressionStates(hx::CompressState::kWindowBits);
        const hx::ErrorID error = state->inflate(bytes, BlockCache::cChunkSize, BlockCache::cChunkSize);
        if (error != hx::NoError)
            return error;
    }
    out.push_back(bytes);
    return hx::NoError;
}

} // namespace

DataChunk::DataChunk(const hx::mem::MemoryAtomList& data, bool compressed, bool complete)
    : mLastAccessMs(nowMs()), mCompressed(compressed), mComplete(complete), mContent(data)
{
}

SmartPtr<DataChunk> BlockCache::find(uint32_t block)
{
    Guard hold(this);
    const auto entry = mChunks.find(block);
    return entry == mChunks.end() ? SmartPtr<DataChunk>() : entry->second;
}

void BlockCache::append(uint32_t block, const hx::mem::MemoryAtomList& data, bool compressed, bool start,
                        bool complete)
{
    Guard hold(this);
    const auto entry = mChunks.find(block);
    if (entry == mChunks.end()) {
        mChunks.emplace(block, SmartPtr<DataChunk>(new DataChunk(data, compressed, complete)));
    } else {
        DataChunk& chunk = *entry->second;
        chunk.mLastAccessMs = nowMs();
        if (start)
            chunk.mContent.clear();
        hx::mem::MemoryAtomList shared(data);
        chunk.mContent.push_back(shared);
        chunk.mComplete = complete;
    }
    // Bytes a restart dropped stay counted until the next clear.
    mTotal += data.length();
}

void BlockCache::touch(uint32_t block)
{
    Guard hold(this);
    const auto entry = mChunks.find(block);
    if (entry != mChunks.end())
        entry->second->mLastAccessMs = nowMs();
}

uint32_t BlockCache::clear()
{
    Guard hold(this);
    const uint32_t total = mTotal;
    mChunks.clear();
    mTotal = 0;
    return total;
}

uint32_t BlockCache::freeContent(uint32_t bytes)
{
    Guard hold(this);
    std::vector<std::pair<int64_t, uint32_t>> byAge; // (last access, block): ties keep block order
    for (const auto& [block, chunk] : mChunks)
        byAge.emplace_back(chunk->mLastAccessMs, block);
    std::stable_sort(byAge.begin(), byAge.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    uint32_t freed = 0;
    for (const auto& [time, block] : byAge) {
        if (freed >= bytes)
            break;
        const auto entry = mChunks.find(block);
        if (!entry->second->mComplete)
            continue;
        freed += entry->second->mContent.length();
        mChunks.erase(entry);
    }
    mTotal -= std::min(mTotal, freed);
    return freed;
}

hx::ErrorID BlockCache::move(hx::mem::MemoryAtomList& out)
{
    Guard hold(this);
    hx::ErrorID result = hx::NoError;
    for (auto& [block, chunk] : mChunks) {
        chunk->mLastAccessMs = nowMs();
        const hx::ErrorID error = inflateInto(out, *chunk);
        if (result == hx::NoError)
            result = error;
    }
    clear();
    return result;
}

uint32_t BlockCache::total()
{
    Guard hold(this);
    return mTotal;
}

std::vector<uint32_t> BlockCache::blocks()
{
    Guard hold(this);
    std::vector<uint32_t> indexes;
    for (const auto& entry : mChunks)
        indexes.push_back(entry.first);
    return indexes;
}

size_t BlockCache::size()
{
    Guard hold(this);
    return mChunks.size();
}

} // namespace service::block_device
