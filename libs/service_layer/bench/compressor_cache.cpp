// The compressor cache's deflate beside plain zlib with the same settings (level 1, 14 window
// bits, memory level 7, a sync flush per block) on the same bytes: the tile updates of one
// synthetic desktop, one block per strip of 48 rows, as the tile codec writes them (adaptive
// palette changes, positions, QUV8 palette and true-colour layers). Each round sends the
// frame's blocks on one running stream to the same two clients, so the cache never resets.
// The cache reads the blocks from byte lists, as a content writes them (shared copies of lists
// made once), zlib from flat buffers and writes into one. Items are uncompressed bytes, so the
// rates compare directly; the "ratio" counter is the compressed share of the input. On a busy
// machine run with --benchmark_enable_random_interleaving and repetitions, and compare medians.
#include "applicationsharing/CompressorCache.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"
#include "support/TileStripPipeline.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using test_support::SyntheticFrame;

// The frames measured, argument n naming frame n.
const SyntheticFrame& cacheBenchFrame(int64_t n)
{
    return n == 0 ? test_support::textFrame() : test_support::mixedFrame();
}

// The frame's updates as the sender writes them before deflating.
const std::vector<std::string>& cacheBenchBlocks(int64_t n)
{
    static std::vector<std::string> made[2];
    std::vector<std::string>& blocks = made[n];
    if (blocks.empty()) {
        const SyntheticFrame& frame = cacheBenchFrame(n);
        test_support::TileStripSender sender(test_support::TrueColorRoute::Tiles, false);
        std::vector<hx::mem::MemoryAtomList> updates;
        sender.sendFrame(test_support::FrameStrips(frame), frame.changed, updates);
        for (const hx::mem::MemoryAtomList& update : updates) {
            blocks.emplace_back();
            update.peek(blocks.back());
        }
    }
    return blocks;
}

int64_t cacheBenchBytes(const std::vector<std::string>& blocks)
{
    int64_t total = 0;
    for (const std::string& block : blocks)
        total += int64_t(block.size());
    return total;
}

void cacheBenchCounters(benchmark::State& state, const std::vector<std::string>& blocks, int64_t packed)
{
    const int64_t bytes = cacheBenchBytes(blocks);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["ratio"] = double(packed) / double(bytes);
    state.SetLabel(cacheBenchFrame(state.range(0)).name);
}

void BM_CompressorCacheDeflate(benchmark::State& state)
{
    const std::vector<std::string>& blocks = cacheBenchBlocks(state.range(0));
    std::vector<hx::mem::MemoryAtomList> lists;
    for (const std::string& bytes : blocks)
        lists.emplace_back(bytes.data(), uint32_t(bytes.size()));
    service::CompressorCache cache;
    hx::BitArray clients(hx::Point(32, 1));
    clients.Set(1, 0);
    clients.Set(2, 0);
    int64_t packed = 0;
    for (auto _ : state) {
        packed = 0;
        for (const hx::mem::MemoryAtomList& list : lists) {
            hx::mem::MemoryAtomList block(list);
            uint32_t compressorState = 0;
            if (cache.deflateBlock(1, clients, block, compressorState) != hx::NoError)
                std::abort();
            packed += block.length();
        }
    }
    if (cache.GetNumberCompressorReset() != 0)
        state.SkipWithError("the stream was reset");
    cacheBenchCounters(state, blocks, packed);
}

void BM_ZlibDeflateSameSettings(benchmark::State& state)
{
    const std::vector<std::string>& blocks = cacheBenchBlocks(state.range(0));
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> out;
    int64_t packed = 0;
    for (auto _ : state) {
        packed = 0;
        for (const std::string& bytes : blocks) {
            out.resize(deflateBound(&z, uLong(bytes.size())) + 64);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
            z.avail_in = uInt(bytes.size());
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            if (deflate(&z, Z_SYNC_FLUSH) != Z_OK || z.avail_in != 0)
                std::abort();
            packed += int64_t(out.size() - z.avail_out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    deflateEnd(&z);
    cacheBenchCounters(state, blocks, packed);
}

} // namespace

BENCHMARK(BM_CompressorCacheDeflate)->ArgName("frame")->Arg(0)->Arg(1);
BENCHMARK(BM_ZlibDeflateSameSettings)->ArgName("frame")->Arg(0)->Arg(1);
