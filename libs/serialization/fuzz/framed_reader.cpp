// Frames from a peer: the input's first byte picks the adapter (compression on or off, the
// version it writes), the rest comes in segments whose lengths the input chooses, each
// followed by an onReadable. Whatever arrives, the adapter reads inside the bytes present,
// never past a body or the ninth stream pair, keeps at most one bounded message under
// assembly, and ends every refused frame with one close of sl_DataContentError after which
// no further message is delivered; an adapter that is gone leaves no timer entry behind.
#include "time/LayerTimer.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The layer below, on the calling thread: it opens at once, serves the bytes given so far
// and confirms every write at once.
class PeerBytes : public sl::TransportLayer {
public:
    void connect(const SuccessCallback& done, const FailureCallback&) override { done(); }
    hx::ErrorID read(uint64_t count, hx::mem::MemoryAtomList* to) override
    {
        return count <= buffered.length() ? buffered.pop_front(*to, static_cast<uint32_t>(count)) : hx::sl_WrongState;
    }
    void write(const hx::mem::MemoryAtomList&, const WrittenCallback& written) override
    {
        if (written)
            written(hx::NoError);
    }
    void close(hx::ErrorID reason) override
    {
        if (reason != hx::sl_DataContentError)
            std::abort();
        closed = true;
    }
    sl::State state() const override { return sl::CONNECTED; }

    hx::mem::MemoryAtomList buffered;
    bool closed = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The process timer is driven by this thread, which therefore removes the adapter's
    // time-out check without waiting for another thread.
    static hx::time::LayerTimer* timer =
        new hx::time::LayerTimer(hx::time::LayerTimer::kDefaultTickMs, hx::time::LayerTimer::TickSource::CallerTicks);
    // The timer's own entry joins at its first tick.
    static const size_t timersBetweenInputs = (timer->tick(), timer->activeTimers());
    // A removal on the ticking thread is carried out at its next tick: the tick takes the
    // time-out check of the previous input's adapter, which is gone, and no entry may remain.
    timer->tick();
    if (timer->activeTimers() != timersBetweenInputs)
        std::abort();
    const bool compressing = data[0] & 1;
    const int version = data[0] >> 1 & 1;
    SmartPtr<sl::SourceSink2TransportLayerAdapter> adapter =
        compressing ? sl::SourceSink2TransportLayerAdapter::create_wCompression(sl::NETWORK_CHANNEL_CONNECTOR, 7, version)
                    : sl::SourceSink2TransportLayerAdapter::create_woCompression(sl::NETWORK_CHANNEL_CONNECTOR, version);
    PeerBytes* peer = new PeerBytes;
    adapter->append(SmartPtr<sl::TransportLayer>(peer));
    adapter->connect({}, {});

    size_t deliveredBeforeClose = 0;
    for (size_t at = 1; at < size;) {
        const size_t segment = std::min<size_t>(1 + data[at], size - at - 1);
        peer->buffered.push_back(data + at + 1, static_cast<uint32_t>(segment));
        at += 1 + segment;
        const bool wasClosed = peer->closed;
        adapter->onReadable();
        if (!wasClosed)
            deliveredBeforeClose = adapter->queuedMessages();
        else if (adapter->queuedMessages() != deliveredBeforeClose)
            std::abort();
    }
    return 0;
}
