// A remote call received as an XML command and run on its object (a pooled incoming message,
// the command read, localInvoke of a one-argument method), beside the direct call of the
// same method. Each reports its heap allocations per call after warm-up: the pooled receive
// path is meant to allocate nothing.
#include "presentation/IExternizable.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"
#include "presentation/XmlMessage.h"

#include "AllocationCounting.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

using bench_support::gAllocations;

class Counter : public sl::IExternizable {
    SL_REFLECTED_CLASS(Counter, "bench::CounterServer")
public:
    Counter() = default;
    explicit Counter(const std::string& path) : IExternizable(path) {}
    static void describe(sl::ClassDescription<Counter>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_SERVER);
        c.method<&Counter::add>("add", sl::AddressLabel::BROADCAST);
    }
    void add(int n) { mCount += n; }
    int mCount = 0;
};

// Allocations per iteration, measured over the timed loop.
class AllocationCount {
public:
    explicit AllocationCount(benchmark::State& state) : mState(state), mStart(gAllocations.load()) {}
    ~AllocationCount()
    {
        const double calls = static_cast<double>(mState.iterations());
        mState.counters["allocations/call"] =
            calls > 0 ? static_cast<double>(gAllocations.load() - mStart) / calls : 0.0;
    }

private:
    benchmark::State& mState;
    uint64_t mStart;
};

void receiveAndInvoke(Counter& object, const SmartPtr<sl::SerialScatterGather>& package)
{
    sl::SerializationContext* context = sl::SerializationContext::GetSerializationContext();
    sl::XmlMessage* message = context->PushDeserializingMessage(package->textPart(), package->binaryPart(), {});
    {
        sl::Message::ReadCommand command(*message);
        benchmark::DoNotOptimize(object.localInvoke(command.methodName, *message));
    }
    context->PopDeserializingMessage();
}

void BM_LocalInvokeFromXmlCommand(benchmark::State& state)
{
    Counter object("bench/counter");
    SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather);
    package->textPart().write("<Msg><Cmd ref=\"bench/counter\" foo=\"add\"><Val val=\"5\"/></Cmd></Msg>");
    for (int i = 0; i < 16; ++i)
        receiveAndInvoke(object, package);
    AllocationCount allocations(state);
    for (auto _ : state)
        receiveAndInvoke(object, package);
    benchmark::DoNotOptimize(object.mCount);
}
BENCHMARK(BM_LocalInvokeFromXmlCommand);

void BM_DirectCall(benchmark::State& state)
{
    Counter object("bench/counter");
    AllocationCount allocations(state);
    for (auto _ : state) {
        object.add(5);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(object.mCount);
}
BENCHMARK(BM_DirectCall);

} // namespace
