#pragma once
// The deflate streams of one bitmap window content: a compressor for each stream the content
// sends and a decompressor for each stream it receives, both addressed by the compressor id
// that travels with a tile update. A stream is shared by every client that has followed it
// from its start, so a block is compressed once for all of them; a client that missed a
// block makes the next send start a new stream.
//
// The content decides when to send and receive; the cache keeps the streams' rules in one
// place. Ids come from peers, so every operation that takes one refuses ids outside 0-7
// without touching any stream. The cache belongs to its content and is used under the
// content's lock; it has no lock of its own.

#include "ErrorID.h"
#include "deflate/CompressState.h"

#include <cstdint>
#include <iosfwd>

namespace service {

class CompressorCache {
public:
    // Compressor ids a tile update may name.
    static constexpr int kCompressorIds = 8;
    // Every stream the content sends is deflated at this level.
    static constexpr unsigned kSendLevel = 1;

    // Ends every stream, each counting a reset of its direction.
    void releaseCompressionStates();
    // The clients no longer count as followers of any stream, so that a later client under
    // the same index makes the next send on each stream start a new one.
    void removeClients(const hx::BitArray& clients);

    // Deflates `block` in place, ending at a sync-flush point, for `clients` on the stream of
    // `compressorId`; a new stream starts first when one of them has not followed the running
    // one. `compressorState` gets the stream's position before the block: 0 for a new stream.
    // hx_WrongParameter for an id outside 0-7; the deflate's own error otherwise.
    hx::ErrorID deflateBlock(int compressorId, const hx::BitArray& clients, hx::mem::MemoryAtomList& block,
                             uint32_t& compressorState);

    // Whether a block the sender wrote at `compressorState` on its stream `compressorId` can
    // be decoded here; state 0 starts a new receiving stream. `localState` gets the receiving
    // stream's position (-1 without a stream) for the caller's report. hx_DoesNotMatch when
    // the positions differ: the block must be dropped, and so must every later one until the
    // sender starts anew. hx_WrongParameter for an id outside 0-7.
    hx::ErrorID acceptBlock(int compressorId, uint32_t compressorState, int64_t& localState);
    // Inflates an accepted block in place, producing at most `limit` bytes (see
    // hx::CompressState::inflate). hx_WrongParameter for an id outside 0-7.
    hx::ErrorID inflateBlock(int compressorId, hx::mem::MemoryAtomList& block, uint32_t limit);

    // The slots of an id, null for an id outside 0-7: a relay that passes a received block on
    // unchanged keeps the block's followers in the compressor of the block's id.
    hx::CompressState* compressor(int compressorId);
    hx::CompressState* decompressor(int compressorId);

    // Resets of the slots that are in their direction's mode now.
    uint32_t GetNumberCompressorReset() const;
    uint32_t GetNumberDecompressorReset() const;
    // Time spent deflating and inflating, in µs.
    uint64_t GetTimeCompressingQs() const;
    uint64_t GetTimeDecompressingQs() const;

    friend std::ostream& operator<<(std::ostream& out, const CompressorCache& cache);

private:
    static bool isCompressorId(int compressorId) { return compressorId >= 0 && compressorId < kCompressorIds; }
    static bool needsNewStream(hx::CompressState& slot, const hx::BitArray& clients);

    // Compressors at 0-7, the decompressor of id k at k + 8.
    hx::CompressState mStates[2 * kCompressorIds];
};

// " reset compressor: <n>, reset decompressor: <m>", then one indented line per compressor.
std::ostream& operator<<(std::ostream& out, const CompressorCache& cache);

} // namespace service
