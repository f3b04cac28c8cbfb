// Deflate and inflate throughput (bytes per second of uncompressed data) of the stream state
// over byte buffers, beside plain zlib with the same settings (level 1, window bits 14,
// memory level 7, a sync flush per 64 KiB message) writing into a flat buffer.
#include "deflate/CompressState.h"
#include "mem/MemoryAtomList.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// The deflate benchmarks compress the same 64 KiB text again and again through one stream that
// lives for the whole loop. The inflate benchmarks first have packedMessages() compress it 16
// times in one stream, then decode that whole sequence in every round with a new inflater. Rates
// count uncompressed bytes on both sides, so compressed size does not affect them.
constexpr uint32_t kMessage = 64 << 10;

const std::string& message()
{
    static const std::string text = [] {
        static const char* const words[] = {"window ", "content ", "tile ", "0x1f3a ", "region ", "cursor "};
        std::string s;
        uint32_t x = 7;
        while (s.size() < kMessage) {
            // Picks words in a fixed pseudo-random order: from 7 the first top byte is 61, and 61
            // % 6 = 1 selects "content ". The last word may run past the size, so the text is cut
            // to it afterwards.
            x = x * 1664525u + 1013904223u;
            s += words[(x >> 24) % 6];
        }
        s.resize(kMessage);
        return s;
    }();
    return text;
}

void BM_CompressStateDeflate(benchmark::State& state)
{
    hx::CompressState deflater;
    deflater.initializeCompressionStates(1);
    for (auto _ : state) {
        // The list goes in with the plain text and comes out with the deflated bytes, so it is
        // built anew, inside the timed work, each round.
        hx::mem::MemoryAtomList list(message().data(), kMessage);
        deflater.deflate(list);
        benchmark::DoNotOptimize(list.length());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMessage);
}

void BM_ZlibDeflate(benchmark::State& state)
{
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
    // The extra bytes go beyond deflateBound, whose promise is for a single call with Z_FINISH,
    // while the rounds here end in a sync flush.
    std::vector<unsigned char> out(deflateBound(&z, kMessage) + 64);
    for (auto _ : state) {
        // deflate moves these pointers and counts on as it works, so each round sets them again;
        // the stream's history stays. The const_cast only suits the type of next_in, as zlib does
        // not write to its input.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(message().data()));
        z.avail_in = kMessage;
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_SYNC_FLUSH);
        benchmark::DoNotOptimize(out.data());
    }
    deflateEnd(&z);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMessage);
}

// The deflated messages of one stream, decoded in order by each benchmark round.
std::vector<std::string> packedMessages()
{
    hx::CompressState deflater;
    deflater.initializeCompressionStates(1);
    std::vector<std::string> packed;
    // One deflater for all 16: a later message may refer back to text of an earlier one, so none
    // can be skipped or reordered when decoding.
    for (int i = 0; i < 16; ++i) {
        hx::mem::MemoryAtomList list(message().data(), kMessage);
        deflater.deflate(list);
        std::string bytes;
        list.peek(bytes);
        packed.push_back(bytes);
    }
    return packed;
}

void BM_CompressStateInflate(benchmark::State& state)
{
    const std::vector<std::string> packed = packedMessages();
    for (auto _ : state) {
        hx::CompressState inflater;
        inflater.initializeDecompressionStates(14);
        for (const std::string& bytes : packed) {
            hx::mem::MemoryAtomList list(bytes.data(), static_cast<uint32_t>(bytes.size()));
            inflater.inflate(list, kMessage);
            benchmark::DoNotOptimize(list.length());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMessage * 16);
}

void BM_ZlibInflate(benchmark::State& state)
{
    const std::vector<std::string> packed = packedMessages();
    std::vector<unsigned char> out(kMessage);
    for (auto _ : state) {
        // The packed sequence begins with the start of a stream, so every round needs a new state.
        // The zeroed fields select zlib's default allocator.
        z_stream z{};
        inflateInit2(&z, 14);
        for (const std::string& bytes : packed) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
            z.avail_in = static_cast<uInt>(bytes.size());
            // Each message overwrites the last one's output; inflate keeps its own window for
            // references back to it.
            z.next_out = out.data();
            z.avail_out = kMessage;
            inflate(&z, Z_SYNC_FLUSH);
            benchmark::DoNotOptimize(out.data());
        }
        inflateEnd(&z);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMessage * 16);
}

} // namespace

BENCHMARK(BM_CompressStateDeflate);
BENCHMARK(BM_ZlibDeflate);
BENCHMARK(BM_CompressStateInflate);
BENCHMARK(BM_ZlibInflate);
