/*
 * Drives one zlib stream through its life: an initialise call starts it in one direction, the
 * deflate, inflate and flush calls pass atom lists through it, and a release ends it. The mode
 * gates the data calls, which answer dl_CompressionError when the stream runs in the other
 * direction or is absent. Beside the stream it keeps the set of clients that have received all of
 * its output, which decides whether the stream can go on or must be started anew.
 */
#include "deflate/CompressState.h"

#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <ostream>

namespace hx {
namespace {

// A failed start leaves the state without a stream; whoever uses it next resets again.
int logStreamStart(const char* call, int result, const z_stream& stream)
{
    // The message may be null even on an error, hence the test before it is streamed. The result
    // passes through unchanged, so callers can return it directly.
    if (result != Z_OK)
        FullLog(LogError) << call << " returned error: " << result << (stream.msg != nullptr ? stream.msg : "")
                          << ", close the stack!\n";
    return result;
}

} // namespace

// The zeroed structure leaves zlib's allocator hooks null, which makes zlib use its default
// allocator.
CompressState::CompressState() : mStream(new z_stream{}) {}

CompressState::~CompressState()
{
    // zlib's internal buffers hang off the structure, so the stream is ended before the structure
    // is deleted.
    releaseCompressionStates();
    delete mStream;
}

// Without a stream the answer is false, so callers test NoStream separately:
// updateConnectedClients treats it like a fresh stream, hasSufficientState does not.
bool CompressState::isFresh() const
{
    return mMode == Deflating ? mStream->total_out == 0 : mMode == Inflating ? mStream->total_in == 0 : false;
}

int64_t CompressState::position() const
{
    if (mMode == Deflating)
        return static_cast<int64_t>(mStream->total_out);
    if (mMode == Inflating)
        return static_cast<int64_t>(mStream->total_in);
    return -1;
}

void CompressState::releaseCompressionStates()
{
    // A reset is counted only when a stream was really open; releasing twice counts once.
    if (mMode == Inflating) {
        inflateEnd(mStream);
        ++mInflateResets;
    } else if (mMode == Deflating) {
        deflateEnd(mStream);
        ++mDeflateResets;
    }
    mMode = NoStream;
    mStream->total_in = 0;
    mStream->total_out = 0;
    mConnectedClients.Reset();
    mScratch.Reset();
}

int CompressState::initializeCompressionStates(unsigned level)
{
    // A fresh stream is kept as it stands, with its level and its clients, and no reset is
    // counted.
    if (mMode == Deflating && isFresh())
        return Z_OK;
    // The old stream must be ended before the structure is zeroed, or the pointer to zlib's
    // internal state would be lost and its memory leaked.
    releaseCompressionStates();
    *mStream = z_stream{};
    mLevel = level;
    const int result = deflateInit2(mStream, static_cast<int>(level), Z_DEFLATED, kWindowBits, kMemoryLevel,
                                    Z_DEFAULT_STRATEGY);
    if (result != Z_OK)
        return logStreamStart("deflateInit2", result, *mStream);
    // The mode is set only after success, so after a failed start the data calls are refused.
    mMode = Deflating;
    // A new stream codes at its own level until compression is switched off.
    mLevelInEffect = level;
    return Z_OK;
}

int CompressState::initializeDecompressionStates(unsigned windowBits)
{
    releaseCompressionStates();
    *mStream = z_stream{};
    const int result = inflateInit2(mStream, static_cast<int>(windowBits));
    if (result != Z_OK)
        return logStreamStart("inflateInit2", result, *mStream);
    mMode = Inflating;
    return Z_OK;
}

ErrorID CompressState::deflate(mem::MemoryAtomList& list)
{
    // A refused call returns before the counters, so it leaves the statistics untouched.
    if (mMode != Deflating)
        return dl_CompressionError;
    const time::StopWatch watch(mDeflateTime, true);
    ++mDeflateCalls;
    mDeflateBytesIn += list.length();
    // The list is compressed in place: its length before the call counts as input, its length
    // afterwards as output.
    const ErrorID result = list.compress(mStream, Z_SYNC_FLUSH);
    mDeflateBytesOut += list.length();
    return result;
}

ErrorID CompressState::deflate(mem::MemoryAtomList& out, const mem::MemoryAtomList& in)
{
    if (mMode != Deflating)
        return dl_CompressionError;
    const time::StopWatch watch(mDeflateTime, true);
    ++mDeflateCalls;
    mDeflateBytesIn += in.length();
    // The output list may already hold data, so only its growth is counted: from 100 to 130 bytes
    // adds 30.
    const uint32_t before = out.length();
    const ErrorID result = out.compress(mStream, in, false, Z_NO_FLUSH);
    mDeflateBytesOut += out.length() - before;
    return result;
}

ErrorID CompressState::deflate(mem::MemoryAtomList& out, const void* p, unsigned n)
{
    if (mMode != Deflating)
        return dl_CompressionError;
    const time::StopWatch watch(mDeflateTime, true);
    ++mDeflateCalls;
    mDeflateBytesIn += n;
    const uint32_t before = out.length();
    const ErrorID result = out.compress(mStream, p, n, false, Z_NO_FLUSH);
    mDeflateBytesOut += out.length() - before;
    return result;
}

ErrorID CompressState::inflate(mem::MemoryAtomList& list, unsigned length, uint32_t limit)
{
    if (mMode != Inflating)
        return dl_CompressionError;
    const time::StopWatch watch(mInflateTime, true);
    ++mInflateCalls;
    mInflateBytesIn += list.length();
    const ErrorID result = list.decompress(mStream, static_cast<int>(length), limit);
    mInflateBytesOut += list.length();
    return result;
}

ErrorID CompressState::inflate(mem::MemoryAtomList& list, unsigned length)
{
    return inflate(list, length, mem::MemoryAtomList::kDefaultInflateLimit);
}

ErrorID CompressState::flush(mem::MemoryAtomList& out, int mode)
{
    if (mMode != Deflating)
        return dl_CompressionError;
    const uint32_t before = out.length();
    const ErrorID result = out.compress(mStream, nullptr, 0, true, mode);
    // Both modes end what a receiver can continue from here, so the restart also forgets the
    // clients and counts a reset. A sync flush keeps the stream and its clients.
    if (mode == Z_FULL_FLUSH || mode == Z_FINISH)
        initializeCompressionStates(mLevel);
    mDeflateBytesOut += out.length() - before;
    return result;
}

ErrorID CompressState::changeLevel(mem::MemoryAtomList& out, unsigned level)
{
    const uint32_t before = out.length();
    // The flush brings out everything fed so far at the old level before the level changes.
    const ErrorID result = out.compress(mStream, nullptr, 0, true, Z_SYNC_FLUSH);
    // Anything zlib still emits for the change goes to out, not into unclaimed buffer space.
    unsigned char pending[64];
    mStream->next_out = pending;
    mStream->avail_out = sizeof pending;
    deflateParams(mStream, static_cast<int>(level), Z_DEFAULT_STRATEGY);
    // What zlib wrote is the buffer size less the space left: with 59 of 64 bytes free, 5 are
    // appended.
    out.push_back(pending, static_cast<uint32_t>(sizeof pending - mStream->avail_out));
    mLevelInEffect = level;
    mDeflateBytesOut += out.length() - before;
    return result;
}

ErrorID CompressState::disableCompression(mem::MemoryAtomList& out)
{
    // Repeated calls write nothing. Started at level 6, the first call switches to 0 and a second
    // returns at once; mLevel stays 6, which is what enableCompression goes back to.
    if (mMode != Deflating || mLevelInEffect == 0)
        return NoError;
    return changeLevel(out, 0);
}

ErrorID CompressState::enableCompression(mem::MemoryAtomList& out)
{
    if (mMode != Deflating || mLevelInEffect == mLevel)
        return NoError;
    return changeLevel(out, mLevel);
}

BitArray CompressState::matchClientSets(const BitArray& clients)
{
    // Each dimension takes the larger value, so 8 by 1 stored and 4 by 2 given become 8 by 2. The
    // stored sets never shrink here, and the caller's set is left alone because a copy is resized.
    const Point size(std::max(clients.width(), mConnectedClients.width()),
                     std::max(clients.height(), mConnectedClients.height()));
    if (size != mConnectedClients.grid().size()) {
        mConnectedClients.Resize(size);
        mScratch.Resize(size);
    }
    BitArray matched = clients;
    matched.Resize(size, false, nullptr);
    return matched;
}

void CompressState::updateConnectedClients(const BitArray& clients)
{
    const BitArray matched = matchClientSets(clients);
    // A stream with output behind it can only lose clients: {1, 2, 3} updated with {2, 3, 4}
    // leaves {2, 3}, since 4 missed the start and 1 misses what follows. Call this before
    // compressing the first message, while the set can still be replaced.
    if (mMode == NoStream || isFresh())
        mConnectedClients = matched;
    else
        mConnectedClients.AssignIntersect(0, matched, 0, matched.height());
}

bool CompressState::hasSufficientState(const BitArray& clients)
{
    if (mMode == NoStream)
        return false;
    if (isFresh())
        return true;
    const BitArray matched = matchClientSets(clients);
    mScratch = mConnectedClients;
    mScratch.AssignUnion(0, matched, 0, matched.height());
    // The union grows exactly when a given client is not yet connected. With {1, 2, 5} connected,
    // {2, 5} keeps the count at 3 and passes, while {2, 7} raises it to 4 and fails.
    return mScratch.count() == mConnectedClients.count();
}

void CompressState::removeClients(const BitArray& clients)
{
    const BitArray matched = matchClientSets(clients);
    // A removed client cannot rejoin a stream that has produced output; it needs a fresh one.
    mConnectedClients.AssignSubtract(0, matched, 0, matched.height());
}

std::ostream& operator<<(std::ostream& out, const CompressState& state)
{
    // The totals span all streams of this state, as releasing a stream does not clear them.
    return out << "in: " << state.mDeflateCalls << " blocks with " << state.mDeflateBytesIn
               << " bytes, out: " << state.mDeflateBytesOut << " bytes, " << state.mDeflateResets
               << " resets; decompressor: " << state.mInflateCalls << " blocks with " << state.mInflateBytesIn
               << " bytes, out: " << state.mInflateBytesOut << " bytes, " << state.mInflateResets << " resets;";
}

CompressState* CompressStateSingleton::get()
{
    thread_local std::unique_ptr<CompressState> instance;
    if (!instance)
        instance = std::make_unique<CompressState>();
    // The pointer dies with the calling thread, so it must not be handed to a thread that may
    // outlive it.
    return instance.get();
}

} // namespace hx
