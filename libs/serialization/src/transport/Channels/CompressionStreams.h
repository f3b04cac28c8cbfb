#pragma once
// The zlib streams of one framed channel: a deflate stream (sending) and an inflate stream
// (receiving) per priority, nine pairs. A pair is set up on the first use of its priority and
// never finished: each text is compressed against the history of the earlier texts of its
// priority, so both ends must meet every text in the same order. reset() forgets every
// stream; the next use of a priority starts afresh (the first text again carries the zlib
// header).
//
// Belongs to the channel's worker thread; takes no lock.

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "presentation/TransportProperties.h"
#include "transport/Channels/FramedProtocol.h"

#include <array>
#include <memory>

struct z_stream_s;

namespace sl {

class CompressionStreams {
public:
    // Per priority: no stream, set-up begun (stays when it failed), both streams set up.
    enum State : int { NotSetUp = 0, SettingUp = 1, SetUp = 2 };

    // level: the zlib compression level of the deflate streams.
    explicit CompressionStreams(int level);
    ~CompressionStreams();
    CompressionStreams(const CompressionStreams&) = delete;
    CompressionStreams& operator=(const CompressionStreams&) = delete;

    // Replaces the text by its deflate output, ended by a sync flush. dl_CompressionError
    // when the priority's streams could not be set up or zlib fails.
    hx::ErrorID deflate(PriorityLevel priority, hx::mem::MemoryAtomList& text);
    // Replaces the text by its inflate output, which must be exactly `length` bytes:
    // dl_CompressionError when the streams could not be set up; sl_DataContentError for
    // input zlib refuses, input left over, or output of another length. After a failure the
    // priority's inflate stream is out of step: the channel must end.
    hx::ErrorID inflate(PriorityLevel priority, hx::mem::MemoryAtomList& text, uint32_t length);

    void reset();
    State state(PriorityLevel priority) const;
    int level() const { return mLevel; }

private:
    struct Pair;
    // The priority's pair, set up when needed; null when that failed now or before.
    Pair* ready(PriorityLevel priority);
    void release(Pair& pair);

    const int mLevel;
    std::array<std::unique_ptr<Pair>, FramedProtocol::kPriorities> mPairs;
};

} // namespace sl
