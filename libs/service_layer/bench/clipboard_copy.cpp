// The clipboard copy job fetching a 50 MiB format from a clipboard server of another RPC
// server joined by a framed loopback channel (two reads of 131072 bytes in flight), beside a
// FileStream client of the same peer reading the same bytes in 1 MiB ranges in the same run.
// Reported: MB/s of both and their ratio (copy job / FileStream client, goal at least 0.8).
#include "block_device/BlockDeviceStreamClient.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "clipboard/CopyClipboard.h"
#include "support/FramedNodes.h"
#include "support/RemotableTestClasses.h"
#include "support/TransportTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using service::ClipboardClient;
using service::ClipboardRMI;
using service::ClipboardServer;
using service::CopyClipboard;

constexpr uint32_t cFormatBytes = 50u << 20;
constexpr uint32_t cRange = 1u << 20;

SmartPtr<sl::TypeRepository> copyBenchTypes()
{
    SmartPtr<sl::TypeRepository> types = demo::testTypes();
    ClipboardServer::configureTypeRepository(*types);
    ClipboardClient::configureTypeRepository(*types);
    return types;
}

hx::mem::MemoryAtomList formatBytes()
{
    std::string s(cFormatBytes, '\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>((i * 131 + (i >> 12) * 7) % 251);
    return hx::mem::MemoryAtomList(s.data(), cFormatBytes);
}

double megabytesPerSecond(uint64_t bytes, std::chrono::steady_clock::duration spent)
{
    const double seconds = std::chrono::duration<double>(spent).count();
    return seconds > 0 ? static_cast<double>(bytes) / (1 << 20) / seconds : 0;
}

struct CopyBenchRig {
    test_support::FramedNode home{"H", copyBenchTypes()};
    test_support::FramedNode peer{"C", copyBenchTypes()};
    test_support::FramedLink link{home, peer};
    SmartPtr<ClipboardServer> board = home.place<ClipboardServer>("Board");
    SmartPtr<ClipboardClient> client = peer.place<ClipboardClient>("H/Board");
    const hx::mem::MemoryAtomList bytes = formatBytes();

    CopyBenchRig()
    {
        peer.run([&] {
            client->setWorkBehaviour(sl::IS_CLIENT);
            return client->subscribe(sl::LifeCycleCfg());
        });
        test_support::waitUntil([&] {
            return peer.run([&] { return (client->getSubscribtionState() & sl::IExternizable::Subscribed) != 0; });
        });
    }
    ~CopyBenchRig()
    {
        peer.run([&] { client = {}; });
        home.run([&] { board = {}; });
    }
    // A new content of the same bytes, so that each reader meets streams of its own.
    uint32_t give()
    {
        home.run([&] { board->setClipboardData({{"air:text", bytes}}); });
        const uint32_t content = home.run([&] { return board->contentId(); });
        test_support::waitUntil([&] { return peer.run([&] { return client->contentId() == content; }); });
        return content;
    }
    uint64_t copyJob(uint32_t content)
    {
        SmartPtr<CopyClipboard> job(new CopyClipboard());
        ClipboardRMI::Formats formats;
        ClipboardRMI::OwnerRef source;
        peer.run([&] {
            client->getClipboardFormats(formats, source);
            job->start(&*peer, source, "air:text", content);
        });
        // A slow build may take longer than one bounded wait.
        while (!test_support::waitUntil([&] { return job->isDone(); })) {
        }
        const uint64_t received = job->getLastError() == hx::NoError ? job->data().length() : 0;
        peer.run([&] { job = {}; });
        return received;
    }
    uint64_t fileStream(uint32_t content)
    {
        ClipboardClient::Stream stream = peer.run([&] { return client->createStream("air:text", content).first; });
        peer.run([&] { return stream->open("read"); });
        uint64_t received = 0;
        for (uint32_t offset = 0; offset < cFormatBytes; offset += cRange) {
            const int id = peer.run([&] { return stream->read(offset, cRange); });
            test_support::waitUntil(
                [&] { return peer.run([&] { return stream->getFinishedReadRequest(id).first != nullptr; }); });
            peer.run([&] {
                received += stream->getFinishedReadRequest(id).first->length();
                stream->removeFinishedReadRequest(id);
            });
        }
        peer.run([&] { stream = {}; });
        return received;
    }
};

void BM_ClipboardCopyJobBesideFileStream(benchmark::State& state)
{
    CopyBenchRig rig;
    uint64_t jobBytes = 0, streamBytes = 0;
    std::chrono::steady_clock::duration jobTime{}, streamTime{};
    for (auto _ : state) {
        const uint32_t forStream = rig.give();
        auto start = std::chrono::steady_clock::now();
        streamBytes += rig.fileStream(forStream);
        streamTime += std::chrono::steady_clock::now() - start;

        const uint32_t forJob = rig.give();
        start = std::chrono::steady_clock::now();
        jobBytes += rig.copyJob(forJob);
        jobTime += std::chrono::steady_clock::now() - start;
    }
    state.SetBytesProcessed(static_cast<int64_t>(jobBytes));
    const double job = megabytesPerSecond(jobBytes, jobTime);
    const double stream = megabytesPerSecond(streamBytes, streamTime);
    state.counters["copy_job_MBps"] = job;
    state.counters["filestream_MBps"] = stream;
    state.counters["ratio"] = stream > 0 ? job / stream : 0;
}
BENCHMARK(BM_ClipboardCopyJobBesideFileStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
