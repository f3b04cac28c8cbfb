#pragma once
// One zlib stream, used either as a compressor or as a decompressor and switched between the
// two by re-initialising it, with the system's fixed parameters (zlib wrapper, 16 KiB window,
// memory level 7), statistics, and the set of receivers ("clients", by channel number) that
// have seen the stream since its start: a sender asks whether everybody it is about to
// address can decode the next message, or whether it must start a fresh stream.
//
// An instance belongs to the thread that uses it and takes no lock.

#include "ErrorID.h"
#include "mem/BitArray.h"
#include "time/Statistic.h"

#include <cstdint>
#include <iosfwd>

struct z_stream_s;

namespace hx {

namespace mem {
class MemoryAtomList;
}

class CompressState {
public:
    enum Mode : int32_t { NoStream = 0, Deflating = 1, Inflating = 2 };
    static constexpr int kWindowBits = 14;
    static constexpr int kMemoryLevel = 7;

    CompressState();
    virtual ~CompressState();
    CompressState(const CompressState&) = delete;
    CompressState& operator=(const CompressState&) = delete;

    // Ends the current stream, counting a reset of its direction, and forgets its clients.
    void releaseCompressionStates();
    // Starts a deflate stream, unless a fresh one is already there; 0 or zlib's error code,
    // which is logged, the state then being without a stream.
    int initializeCompressionStates(unsigned level);
    // Always starts a new inflate stream; 0 or zlib's error code, logged as above.
    int initializeDecompressionStates(unsigned windowBits);

    // Replaces the bytes by their compressed form ending at a sync-flush point, so that a
    // receiver can decode each message completely on its arrival.
    ErrorID deflate(mem::MemoryAtomList& list);
    // Feed input without flushing; the output may stay inside zlib until the next flush.
    ErrorID deflate(mem::MemoryAtomList& out, const mem::MemoryAtomList& in);
    ErrorID deflate(mem::MemoryAtomList& out, const void* p, unsigned n);
    // Replaces the bytes by their decompressed form, at most `limit` bytes (see
    // MemoryAtomList::decompress); `length` is informational.
    ErrorID inflate(mem::MemoryAtomList& list, unsigned length, uint32_t limit);
    ErrorID inflate(mem::MemoryAtomList& list, unsigned length);
    // Flushes into out; after Z_FULL_FLUSH or Z_FINISH a fresh stream starts at the level.
    ErrorID flush(mem::MemoryAtomList& out, int mode);
    // Store (level 0) or compress (the recorded level) what follows, behind a sync-flush
    // point; used around data that is already compressed.
    ErrorID disableCompression(mem::MemoryAtomList& out);
    ErrorID enableCompression(mem::MemoryAtomList& out);

    // Records that the given clients receive what is compressed next.
    void updateConnectedClients(const BitArray& clients);
    // True when every given client can decode the next output.
    bool hasSufficientState(const BitArray& clients);
    void removeClients(const BitArray& clients);

    Mode mode() const { return mMode; }
    z_stream_s* stream() const { return mStream; }
    // No output produced (deflate) or no input consumed (inflate) yet.
    bool isFresh() const;
    // Where the stream stands: its total of output bytes (deflate) or of input bytes
    // (inflate); -1 without a stream.
    int64_t position() const;
    uint32_t deflateResets() const { return mDeflateResets; }
    uint32_t inflateResets() const { return mInflateResets; }
    const time::StopWatchCounter& deflateTime() const { return mDeflateTime; }
    const time::StopWatchCounter& inflateTime() const { return mInflateTime; }
    unsigned level() const { return mLevel; }
    unsigned levelInEffect() const { return mLevelInEffect; }
    const StatBitArray& connectedClients() const { return mConnectedClients; }

    friend std::ostream& operator<<(std::ostream& out, const CompressState& state);

private:
    // The client set widened to the stored sets' size, the stored sets widened to it.
    BitArray matchClientSets(const BitArray& clients);
    ErrorID changeLevel(mem::MemoryAtomList& out, unsigned level);

    StatBitArray mConnectedClients;
    StatBitArray mScratch;
    uint32_t mDeflateCalls = 0;
    uint32_t mDeflateBytesIn = 0;
    uint32_t mDeflateBytesOut = 0;
    uint32_t mInflateCalls = 0;
    uint32_t mInflateBytesIn = 0;
    uint32_t mInflateBytesOut = 0;
    Mode mMode = NoStream;
    z_stream_s* mStream;
    unsigned mLevel = 0;
    unsigned mLevelInEffect = 0;
    uint32_t mDeflateResets = 0;
    uint32_t mInflateResets = 0;
    time::StopWatchCounter mDeflateTime;
    time::StopWatchCounter mInflateTime;
};

// Every thread compresses with its own stream.
class CompressStateSingleton {
public:
    // The calling thread's instance, made on its first call and deleted when the thread ends.
    static CompressState* get();
};

} // namespace hx
