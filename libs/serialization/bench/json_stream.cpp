// The JSON stream's speed: the scanner cutting 10,000 small objects that arrive in one batch
// and one 64 MiB text, each beside a memchr pass over the same bytes (the floor of any byte
// scan); and request/response round trips between two JSON stacks over loopback.
#include "transport/Channels/JSON_EndpointFactory.h"
#include "transport/Channels/JsonStreamScanner.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>

namespace {

std::string smallObjects()
{
    std::string batch;
    for (int i = 0; i < 10000; ++i)
        batch += R"({"method":"kvs::get","params":["InquiryId",{"k":[1,2]}],"id":["a/b/",)" + std::to_string(i) + "]}";
    return batch;
}

std::string largeText()
{
    std::string text = "[\"";
    while (text.size() < (64u << 20) - 2)
        text += "0123456789abcdef\\\"0123456789 {[]} ";
    text.resize((64u << 20) - 2);
    text.back() = 'x'; // no lone backslash before the closing quote
    return text + "\"]";
}

void scanAll(benchmark::State& state, const std::string& bytes, int expected)
{
    for (auto _ : state) {
        sl::JsonStreamScanner scanner;
        scanner.append(bytes.data(), bytes.size());
        int found = 0;
        while (scanner.tryFindMsg())
            ++found;
        if (found != expected)
            state.SkipWithError("wrong message count");
    }
    state.SetItemsProcessed(state.iterations() * expected);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void memchrPass(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        size_t count = 0;
        for (const char* at = bytes.data(); (at = static_cast<const char*>(
                                                 std::memchr(at, '}', bytes.data() + bytes.size() - at)));
             ++at)
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void ScanSmallObjects(benchmark::State& state)
{
    scanAll(state, smallObjects(), 10000);
}
void MemchrSmallObjects(benchmark::State& state)
{
    memchrPass(state, smallObjects());
}
void ScanLargeText(benchmark::State& state)
{
    scanAll(state, largeText(), 1);
}
void MemchrLargeText(benchmark::State& state)
{
    memchrPass(state, largeText());
}

BENCHMARK(ScanSmallObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemchrSmallObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScanLargeText)->Unit(benchmark::kMillisecond);
BENCHMARK(MemchrLargeText)->Unit(benchmark::kMillisecond);

// Answers arrive on the client's network thread; the benchmark thread waits for each one.
class Answers {
public:
    sl::JSON2TransportLayerAdapter::Receiver receiver()
    {
        return [this](hx::ErrorID, boost::shared_ptr<std::string> text) {
            if (!text)
                return;
            std::lock_guard<std::mutex> guard(mLock);
            ++mCount;
            mArrived.notify_one();
        };
    }
    void waitFor(uint64_t count)
    {
        std::unique_lock<std::mutex> guard(mLock);
        mArrived.wait(guard, [&] { return mCount >= count; });
    }

private:
    std::mutex mLock;
    std::condition_variable mArrived;
    uint64_t mCount = 0;
};

void RoundTrips(benchmark::State& state)
{
    SmartPtr<sl::JSON_EndpointFactory> server(new sl::JSON_EndpointFactory);
    SmartPtr<sl::JSON_EndpointFactory> client(new sl::JSON_EndpointFactory);
    sl::JSON_EndpointFactory::Adapter served;
    std::promise<sl::Url> bound;
    server->listen(
        sl::Url("127.0.0.1", 0), &sl::JSON_EndpointFactory::createTcpIpStack,
        [&served](const sl::JSON_EndpointFactory::Adapter& adapter) {
            served = adapter;
            sl::JSON2TransportLayerAdapter* echoing = adapter.get();
            adapter->registerReceiver([echoing](hx::ErrorID, boost::shared_ptr<std::string> text) {
                if (text)
                    echoing->writeJson(text);
            });
        },
        [&bound](const sl::Url& url) { bound.set_value(url); }, [](hx::ErrorID) {});
    const sl::Url address = bound.get_future().get();
    std::promise<sl::JSON_EndpointFactory::Adapter> made;
    client->connect(address, &sl::JSON_EndpointFactory::createTcpIpStack,
                    [&made](const sl::JSON_EndpointFactory::Adapter& adapter) { made.set_value(adapter); },
                    [&state](hx::ErrorID) { state.SkipWithError("no connection"); });
    sl::JSON_EndpointFactory::Adapter stack = made.get_future().get();
    Answers answers;
    stack->registerReceiver(answers.receiver());

    const auto request =
        boost::make_shared<std::string>(R"({"method":"loopback::echo","params":["ping"],"id":["c/",1]})");
    uint64_t sent = 0;
    for (auto _ : state) {
        stack->writeJson(request);
        answers.waitFor(++sent);
    }
    state.SetItemsProcessed(state.iterations());
    client->runOnNetworkThread([&] { stack.reset(); });
    server->runOnNetworkThread([&] { served.reset(); });
}

BENCHMARK(RoundTrips)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
