#include "applicationsharing/CompressorCache.h"

#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"

#include <limits>
#include <ostream>

namespace service {

void CompressorCache::releaseCompressionStates()
{
    for (hx::CompressState& slot : mStates)
        slot.releaseCompressionStates();
}

void CompressorCache::removeClients(const hx::BitArray& clients)
{
    for (hx::CompressState& slot : mStates)
        slot.removeClients(clients);
}

bool CompressorCache::needsNewStream(hx::CompressState& slot, const hx::BitArray& clients)
{
    // The position travels as 32 bits and 0 means "new stream": past that range a receiver
    // could not tell where the stream stands, so the stream starts anew instead.
    return !slot.hasSufficientState(clients) || slot.position() > std::numeric_limits<uint32_t>::max();
}

hx::ErrorID CompressorCache::deflateBlock(int compressorId, const hx::BitArray& clients,
                                          hx::mem::MemoryAtomList& block, uint32_t& compressorState)
{
    if (!isCompressorId(compressorId))
        return hx::hx_WrongParameter;
    hx::CompressState& slot = mStates[compressorId];
    if (needsNewStream(slot, clients) && slot.initializeCompressionStates(kSendLevel) != 0)
        return hx::dl_CompressionError;
    compressorState = static_cast<uint32_t>(slot.position());
    slot.updateConnectedClients(clients);
    return slot.deflate(block);
}

hx::ErrorID CompressorCache::acceptBlock(int compressorId, uint32_t compressorState, int64_t& localState)
{
    if (!isCompressorId(compressorId))
        return hx::hx_WrongParameter;
    hx::CompressState& slot = mStates[kCompressorIds + compressorId];
    if (compressorState == 0)
        slot.initializeDecompressionStates(hx::CompressState::kWindowBits);
    localState = slot.position();
    return localState == static_cast<int64_t>(compressorState) ? hx::NoError : hx::hx_DoesNotMatch;
}

hx::ErrorID CompressorCache::inflateBlock(int compressorId, hx::mem::MemoryAtomList& block, uint32_t limit)
{
    if (!isCompressorId(compressorId))
        return hx::hx_WrongParameter;
    return mStates[kCompressorIds + compressorId].inflate(block, 0, limit);
}

hx::CompressState* CompressorCache::compressor(int compressorId)
{
    return isCompressorId(compressorId) ? &mStates[compressorId] : nullptr;
}

hx::CompressState* CompressorCache::decompressor(int compressorId)
{
    return isCompressorId(compressorId) ? &mStates[kCompressorIds + compressorId] : nullptr;
}

uint32_t CompressorCache::GetNumberCompressorReset() const
{
    uint32_t resets = 0;
    for (int k = 0; k < kCompressorIds; ++k)
        if (mStates[k].mode() == hx::CompressState::Deflating)
            resets += mStates[k].deflateResets();
    return resets;
}

uint32_t CompressorCache::GetNumberDecompressorReset() const
{
    uint32_t resets = 0;
    for (int k = kCompressorIds; k < 2 * kCompressorIds; ++k)
        if (mStates[k].mode() == hx::CompressState::Inflating)
            resets += mStates[k].inflateResets();
    return resets;
}

uint64_t CompressorCache::GetTimeCompressingQs() const
{
    uint64_t total = 0;
    for (int k = 0; k < kCompressorIds; ++k)
        total += mStates[k].deflateTime().total;
    return total;
}

uint64_t CompressorCache::GetTimeDecompressingQs() const
{
    uint64_t total = 0;
    for (int k = kCompressorIds; k < 2 * kCompressorIds; ++k)
        total += mStates[k].inflateTime().total;
    return total;
}

std::ostream& operator<<(std::ostream& out, const CompressorCache& cache)
{
    out << " reset compressor: " << cache.GetNumberCompressorReset()
        << ", reset decompressor: " << cache.GetNumberDecompressorReset() << "\n";
    hx::FullLog::incTab(1);
    for (int k = 0; k < CompressorCache::kCompressorIds; ++k)
        hx::tab(out) << "compressor (" << k << ") " << cache.mStates[k] << "\n";
    hx::FullLog::incTab(-1);
    return out;
}

} // namespace service
