// Messages through two framed channel factories on loopback, hub to hub, for 100 B, 2 KiB,
// 64 KiB and 1 MiB messages, with compression (version 1) and without (version 0). Each
// iteration moves 8 MiB of message bytes; the counter "framed_to_raw" is the framed
// throughput over that of raw asio sockets moving the same bytes (goal: at least 0.5).
// Messages go in batches of 256 KiB, each once the one before has arrived. The ceiling of the
// compressed stacks is zlib alone with the same settings: "ZlibCeiling" encodes and decodes
// the same messages in memory.
#include "transport/Channels/CompressionStreams.h"
#include "transport/Channels/MessageBody.h"
#include "transport/Channels/SourceSinkChannelFactory.h"

#include "presentation/AddressLabel.h"

#include "support/RawLoopbackPair.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <random>
#include <string>

namespace {

constexpr uint64_t kBytesPerIteration = 8u << 20;
constexpr uint64_t kBatchBytes = 256u << 10;
using Clock = std::chrono::steady_clock;
using sl::SourceSinkChannelFactory;
using AdapterHandle = SourceSinkChannelFactory::AdapterHandle;

// Text shaped like the system's messages: words of a small vocabulary in markup.
std::string messageText(size_t size)
{
    static const char* const words[] = {"Cmd", "foo=\"", "ref=\"/zoz/", "Window", "Rect", "x=\"", "y=\"",
                                        "width", "height", "Subscribe", "Response", "0", "17", "4096", "\"/>"};
    std::mt19937 random(static_cast<unsigned>(size));
    std::string text;
    while (text.size() < size)
        text += std::string(words[random() % 15]) + std::to_string(random() % 1000) + " ";
    text.resize(size);
    return text;
}

SmartPtr<sl::SerialScatterGather> messageOf(const std::string& text)
{
    SmartPtr<sl::SerialScatterGather> message(new sl::SerialScatterGather);
    message->textPart().write(text);
    return message;
}

// A hub that counts what arrives and tells when the expected number is in.
class CountingHub : public sl::SourceSinkConnector {
public:
    CountingHub() : SourceSinkConnector(sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, "counting", {}}) {}
    ~CountingHub() override { disconnect_all(); }
    unsigned getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override {}

    void expect(uint64_t messages, std::promise<void>* done)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mWanted = mReceived + messages;
        mDone = done;
    }

protected:
    void onAddedConnector(int) override {}
    void onRemovedConnector(int, const std::string&) override {}
    void onWriteEvent(SmartPtr<sl::SerialScatterGather>&) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (++mReceived == mWanted && mDone) {
            mDone->set_value();
            mDone = nullptr;
        }
    }

private:
    std::mutex mMutex;
    uint64_t mReceived = 0;
    uint64_t mWanted = 0;
    std::promise<void>* mDone = nullptr;
};

// Two factories on loopback joined by one stack of the builder, each end joined to a hub.
struct FramedPair {
    explicit FramedPair(const SourceSinkChannelFactory::StackBuilder& builder)
        : server(new SourceSinkChannelFactory), client(new SourceSinkChannelFactory)
    {
        std::promise<AdapterHandle> accepted, established;
        std::promise<int> port;
        server->listen(
            sl::Url("127.0.0.1", 0), builder, [&](const AdapterHandle& a) { accepted.set_value(a); },
            [&](const sl::Url& url) { port.set_value(url.getPortAsInt()); }, [](hx::ErrorID) {});
        client->connect(sl::Url("127.0.0.1", static_cast<unsigned>(port.get_future().get())), builder,
                        [&](const AdapterHandle& a) { established.set_value(a); }, [](hx::ErrorID) {});
        receiving = accepted.get_future().get();
        sending = established.get_future().get();
        sl::SourceSinkConnector::connect(receiverHub, *receiving);
        sl::SourceSinkConnector::connect(senderHub, *sending);
    }
    ~FramedPair()
    {
        sl::SourceSinkConnector::disconnect(receiverHub, *receiving);
        sl::SourceSinkConnector::disconnect(senderHub, *sending);
        for (AdapterHandle* adapter : {&receiving, &sending}) {
            std::promise<void> gone;
            (*adapter)->post2worker([adapter, &gone] {
                adapter->reset();
                gone.set_value();
            });
            gone.get_future().wait();
        }
    }
    // Fires the messages in batches of about 256 KiB, each once the one before has arrived,
    // as a sender that is told of its pending bytes would.
    double seconds(const SmartPtr<sl::SerialScatterGather>& message, uint64_t count)
    {
        const uint64_t batch = std::max<uint64_t>(1, kBatchBytes / message->textPart().length());
        const sl::AddressLabel label(sending->getChannelId());
        const auto start = Clock::now();
        for (uint64_t sent = 0; sent < count;) {
            const uint64_t now = std::min(batch, count - sent);
            std::promise<void> done;
            receiverHub.expect(now, &done);
            for (uint64_t i = 0; i < now; ++i)
                senderHub.getWriteEvent()(label, message, sl::SourceSinkConnector::gEmptyEvent);
            done.get_future().wait();
            sent += now;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    SmartPtr<SourceSinkChannelFactory> server, client;
    CountingHub senderHub, receiverHub;
    AdapterHandle receiving, sending;
};

void BM_FramedBesideRawTcp(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const bool compressed = state.range(1) != 0;
    const uint64_t count = kBytesPerIteration / size;
    FramedPair pair(compressed ? &SourceSinkChannelFactory::createTcpIpStack
                               : &SourceSinkChannelFactory::createTcpIpStackwoCompression);
    bench_support::RawLoopbackPair raw(count * size);
    const SmartPtr<sl::SerialScatterGather> message = messageOf(messageText(size));

    double framedTotal = 0, rawTotal = 0;
    for (auto _ : state) {
        const double framed = pair.seconds(message, count);
        rawTotal += raw.seconds();
        framedTotal += framed;
        state.SetIterationTime(framed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * size));
    state.counters["framed_to_raw"] = rawTotal / framedTotal;
}

void BM_ZlibCeiling(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const uint64_t count = std::max<uint64_t>(1, (1u << 20) / size);
    const SmartPtr<sl::SerialScatterGather> message = messageOf(messageText(size));
    sl::CompressionStreams sender(SourceSinkChannelFactory::kCompressionLevel);
    sl::CompressionStreams receiver(SourceSinkChannelFactory::kCompressionLevel);
    for (auto _ : state) {
        for (uint64_t i = 0; i < count; ++i) {
            hx::mem::MemoryAtomList body;
            sl::MessageBody::encode(*message, 0, &sender, body);
            sl::SerialScatterGather decoded;
            if (sl::MessageBody::decode(body, &receiver, decoded))
                state.SkipWithError("decoding failed");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * size));
}

} // namespace

BENCHMARK(BM_FramedBesideRawTcp)
    ->ArgsProduct({{100, 2048, 64 << 10, 1 << 20}, {1, 0}})
    ->ArgNames({"bytes", "compressed"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_ZlibCeiling)->Arg(100)->Arg(2048)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
