// Reading a 256 MiB file through a stream server and stream clients between two RPC servers
// joined by a framed loopback channel: MB/s and the time per 64 KiB block, beside the two
// references of the same run (zlib level 1 deflate plus inflate of the same bytes, and a plain
// TCP transfer over loopback); a second slave then reads the same ranges and the master's cache
// hit rate is reported.
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "deflate/CompressState.h"
#include "support/FramedNodes.h"
#include "support/LoopbackSocket.h"
#include "support/RemotableTestClasses.h"
#include "support/TestBlockDevices.h"
#include "support/TransportTestSupport.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using namespace service::block_device;
using hx::mem::MemoryAtomList;

constexpr uint64_t cFileBytes = 256ull << 20;
constexpr uint64_t cRange = 1u << 20;

std::string fileBytes()
{
    std::string s(cFileBytes, '\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>((i * 131 + (i >> 12) * 7) % 251);
    return s;
}

SmartPtr<sl::TypeRepository> benchTypes()
{
    SmartPtr<sl::TypeRepository> types = demo::testTypes();
    types->SetType(BlockDeviceStreamServer::getStaticTypeInfo());
    types->SetType(BlockDeviceStreamClient::getStaticTypeInfo());
    return types;
}

// Reads the whole file in 1 MiB ranges, one range at a time.
uint64_t readAll(test_support::FramedNode& node, BlockDeviceStreamClient& client)
{
    uint64_t bytes = 0;
    for (uint64_t offset = 0; offset < cFileBytes; offset += cRange) {
        const int id = node.run([&] { return client.read(offset, cRange); });
        test_support::waitUntil([&] { return node.run([&] { return client.getFinishedReadRequest(id).first != nullptr; }); });
        node.run([&] {
            bytes += client.getFinishedReadRequest(id).first->length();
            client.removeFinishedReadRequest(id);
        });
    }
    return bytes;
}

void BM_FileStreamRead(benchmark::State& state)
{
    test_support::FramedNode home("H", benchTypes()), reader("C", benchTypes());
    test_support::FramedLink link(home, reader);
    SmartPtr<demo::CounterServer> homeParent = home.place<demo::CounterServer>("clip");
    SmartPtr<demo::CounterServer> proxyParent = reader.place<demo::CounterServer>("H/clip");
    SmartPtr<test_support::MemoryBlockDevice> device(new test_support::MemoryBlockDevice(fileBytes()));
    auto client = [&] { return SmartPtr<BlockDeviceStreamClient>(new BlockDeviceStreamClient(*proxyParent, "big")); };
    SmartPtr<BlockDeviceStreamClient> master = reader.run(client);
    const std::string name = reader.run([&] { return master->getInstanceName(); });
    SmartPtr<BlockDeviceStreamServer> server = home.run([&] {
        return SmartPtr<BlockDeviceStreamServer>(new BlockDeviceStreamServer(
            *homeParent, "", SmartPtr<BlockDeviceLCI>(device.get()), SHARE_ALL, false, name, false));
    });
    reader.run([&] { master->subscribe(sl::LifeCycleCfg()); });
    SmartPtr<BlockDeviceStreamClient> first = reader.run(client), second = reader.run(client);
    reader.run([&] {
        first->open("read");
        second->open("read");
    });
    test_support::waitUntil([&] { return reader.run([&] { return second->isOpen() && master->openMode() != 0; }); });

    uint64_t bytes = 0;
    std::chrono::microseconds spent{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bytes += readAll(reader, *first);
        spent += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["block_us"] = static_cast<double>(spent.count()) / static_cast<double>(std::max<uint64_t>(1, bytes / 65536));
    const uint32_t hitsBefore = reader.run([&] { return master->cacheHits(); });
    const uint32_t missesBefore = reader.run([&] { return master->cacheMisses(); });
    readAll(reader, *second);
    const double hits = reader.run([&] { return master->cacheHits(); }) - hitsBefore;
    const double misses = reader.run([&] { return master->cacheMisses(); }) - missesBefore;
    state.counters["second_slave_hit_rate"] = hits + misses > 0 ? hits / (hits + misses) : 0;
    reader.run([&] {
        first = second = master = SmartPtr<BlockDeviceStreamClient>();
    });
    home.run([&] { server = SmartPtr<BlockDeviceStreamServer>(); });
}
BENCHMARK(BM_FileStreamRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ZlibLevel1DeflateInflate(benchmark::State& state)
{
    const std::string bytes = fileBytes();
    hx::CompressState deflater, inflater;
    uint64_t done = 0;
    for (auto _ : state) {
        for (uint64_t offset = 0; offset < cFileBytes; offset += 65536) {
            MemoryAtomList block(bytes.data() + offset, 65536);
            deflater.initializeCompressionStates(1);
            block.compress(deflater.stream(), Z_FINISH);
            inflater.initializeDecompressionStates(hx::CompressState::kWindowBits);
            inflater.inflate(block, 65536, 65536);
            done += block.length();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(done));
}
BENCHMARK(BM_ZlibLevel1DeflateInflate)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PlainTcpLoopback(benchmark::State& state)
{
    const std::string bytes = fileBytes();
    uint64_t done = 0;
    for (auto _ : state)
        done += test_support::transferOverLoopback(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(done));
}
BENCHMARK(BM_PlainTcpLoopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
