// The heap held by 1000 remotable objects registered with an RPC server (objects, paths and
// the server's tables), in bytes in all and per object.
#include "presentation/IExternizable.h"
#include "rpc/RPC_Server.h"
#include "threading/Threads.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

namespace {

class Remotable : public sl::IExternizable {
    SL_REFLECTED_CLASS(Remotable, "bench::Remotable")
public:
    Remotable() = default;
    static void describe(sl::ClassDescription<Remotable>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_SERVER);
        c.method<&Remotable::ping>("ping", sl::AddressLabel::REQUEST);
    }
    void ping(int) {}
};

void BM_RegisteredObjectsMemory(benchmark::State& state)
{
    constexpr int kObjects = 1000;
    for (auto _ : state) {
        SmartPtr<sl::RPC_Server> server = sl::RPC_Server::Create(
            "footprint", false, false, false, {},
            sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, "RPC_Server", SmartPtr<hx::threading::ThreadInfo>()});
        std::vector<SmartPtr<Remotable>> objects;
        objects.reserve(kObjects);
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < kObjects; ++i) {
            objects.emplace_back(new Remotable);
            objects.back()->setZozPathElements("bench/objects/" + std::to_string(i));
            server->assignObject(objects.back().get());
        }
        const size_t held = mallinfo2().uordblks - before;
        state.counters["objects"] = kObjects;
        state.counters["heap_bytes"] = static_cast<double>(held);
        state.counters["bytes/object"] = static_cast<double>(held) / kObjects;
        SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(1));
        sl::RPC_Server::Destroy(server.get(), done);
        hx::threading::WaitForObjectEx(done, 10000);
    }
}
BENCHMARK(BM_RegisteredObjectsMemory)->Iterations(3);

} // namespace
