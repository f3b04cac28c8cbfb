// Appending and taking pieces off the front of a byte queue, in bytes per second: the byte
// buffer beside std::vector<char> used as a queue and beside two raw memcpy calls (copy in,
// copy out), the physical limit of any queue that copies. Every queue holds 1 MiB of
// backlog, so the front is never the piece just appended.
#include "mem/MemoryAtomList.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBacklog = 1 << 20;

void BM_ByteBufferAppendPop(benchmark::State& state)
{
    const auto piece = static_cast<uint32_t>(state.range(0));
    std::vector<char> in(piece, 'x');
    std::vector<char> out(piece);
    hx::mem::MemoryAtomList queue(kBacklog);
    for (auto _ : state) {
        queue.push_back(in.data(), piece);
        queue.pop_front(out.data(), piece);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * piece);
}

void BM_ByteBufferMovePieces(benchmark::State& state)
{
    // Appending, then handing the front piece on as a list of its own: no copy on the way out.
    const auto piece = static_cast<uint32_t>(state.range(0));
    std::vector<char> in(piece, 'x');
    hx::mem::MemoryAtomList queue(kBacklog);
    for (auto _ : state) {
        queue.push_back(in.data(), piece);
        hx::mem::MemoryAtomList front;
        queue.pop_front(front, piece);
        benchmark::DoNotOptimize(front.length());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * piece);
}

void BM_VectorAppendPop(benchmark::State& state)
{
    const auto piece = static_cast<size_t>(state.range(0));
    std::vector<char> in(piece, 'x');
    std::vector<char> out(piece);
    std::vector<char> queue(kBacklog);
    for (auto _ : state) {
        queue.insert(queue.end(), in.begin(), in.end());
        std::memcpy(out.data(), queue.data(), piece);
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(piece));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(piece));
}

// The ring is read half a ring behind the write: between a byte's write and its read the
// copies sweep the whole 1 MiB, as a queue with 1 MiB of backlog does (a ring of backlog +
// piece, read one piece ahead of the write, measures the same).
void BM_MemcpyInAndOut(benchmark::State& state)
{
    const auto piece = static_cast<size_t>(state.range(0));
    std::vector<char> in(piece, 'x');
    std::vector<char> ring(kBacklog + piece);
    std::vector<char> out(piece);
    size_t head = 0;
    for (auto _ : state) {
        std::memcpy(ring.data() + head, in.data(), piece);
        std::memcpy(out.data(), ring.data() + (head + kBacklog / 2) % kBacklog, piece);
        head = (head + piece) % kBacklog;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(piece));
}

} // namespace

BENCHMARK(BM_ByteBufferAppendPop)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_ByteBufferMovePieces)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_VectorAppendPop)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_MemcpyInAndOut)->Arg(64)->Arg(64 << 10);
