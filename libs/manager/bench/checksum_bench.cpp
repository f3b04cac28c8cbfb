// Throughput of the checksums and the Base64 coder (bytes per second of input), each beside
// a reference: zlib's own crc32 and plain byte-by-byte table implementations.
#include "mem/Base64.h"
#include "mem/Crc.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The benchmarks run the library's CRC and Base64 code and the reference coders over one shared
// block of 1 MiB, made once by input(). The plain coders here work without any of the library's
// code, from a table or the alphabet string. The decoders share a second text, which
// encodedInput() makes from the same block, so both decode identical characters. setThroughput
// turns the rounds and the bytes read per round into the reported rate.
constexpr size_t kInputSize = 1 << 20;

const std::vector<unsigned char>& input()
{
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> data(kInputSize);
        uint32_t x = 12345;
        for (auto& b : data) {
            // The product wraps modulo 2^32, which unsigned arithmetic defines, so every run gets
            // the same bytes. The top byte is taken because the low bits of such a generator
            // repeat after short periods. From 12345 the first x is 87628868, whose top byte is 5.
            x = x * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(x >> 24);
        }
        return data;
    }();
    return bytes;
}

// Each entry is the effect of eight single-bit steps on one byte value, lowest bit first. Entry
// 128 shows it: seven shifts bring it to 1, and the eighth step shifts that out and leaves
// 0xEDB88320.
std::array<uint32_t, 256> crc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        table[i] = r;
    }
    return table;
}

// Starting from all ones and inverting at the end is the convention of zlib's crc32 too, so both
// give the same value for the same bytes. With n = 0 the result is 0.
uint32_t plainCrc32(const unsigned char* p, size_t n)
{
    static const std::array<uint32_t, 256> table = crc32Table();
    uint32_t r = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        r = (r >> 8) ^ table[(r ^ p[i]) & 0xFF];
    return ~r;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One character at a time, through the alphabet string, as a plain coder would.
size_t plainBase64Encode(const unsigned char* p, size_t n, char* out)
{
    char* o = out;
    size_t i = 0;
    // Only whole groups of three bytes are coded, each into four characters of 6 bits. "Man" (0x4D
    // 0x61 0x6E) gives the indexes 19, 22, 5 and 46, hence "TWFu".
    for (; i + 3 <= n; i += 3) {
        *o++ = kAlphabet[p[i] >> 2];
        *o++ = kAlphabet[((p[i] & 3) << 4) | (p[i + 1] >> 4)];
        *o++ = kAlphabet[((p[i + 1] & 15) << 2) | (p[i + 2] >> 6)];
        *o++ = kAlphabet[p[i + 2] & 63];
    }
    return static_cast<size_t>(o - out);
}

size_t plainBase64Decode(const char* text, size_t n, unsigned char* out)
{
    static const std::array<int, 256> values = [] {
        std::array<int, 256> table{};
        table.fill(-1);
        for (int i = 0; i < 64; ++i)
            table[static_cast<unsigned char>(kAlphabet[i])] = i;
        return table;
    }();
    unsigned char* o = out;
    unsigned bits = 0;
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        const int v = values[static_cast<unsigned char>(text[i])];
        // Characters outside the alphabet, such as line breaks and the padding '=', carry no bits
        // and are passed over.
        if (v < 0)
            continue;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        // At most 6 bits wait here before a character adds its 6, so one output byte per character
        // is enough. After "TW" 12 bits are held: the upper 8 give 0x4D and 4 stay. Older bits
        // shifted out of the top of `bits` were already written.
        if (count >= 8) {
            count -= 8;
            *o++ = static_cast<unsigned char>(bits >> count);
        }
    }
    return static_cast<size_t>(o - out);
}

void setThroughput(benchmark::State& state, size_t bytesPerIteration)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytesPerIteration));
}

void BM_Crc32_Accumulator(benchmark::State& state)
{
    for (auto _ : state) {
        // A new object each round, so that no round continues the checksum of the one before.
        hx::Crc32 crc;
        benchmark::DoNotOptimize(crc.crc32_update(input().data(), input().size()));
    }
    setThroughput(state, input().size());
}

void BM_Crc32_Zlib(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, input().data(), static_cast<uInt>(input().size())));
    setThroughput(state, input().size());
}

void BM_Crc32_PlainTable(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainCrc32(input().data(), input().size()));
    setThroughput(state, input().size());
}

void BM_Crc16_Accumulator(benchmark::State& state)
{
    for (auto _ : state) {
        hx::Crc16 crc;
        benchmark::DoNotOptimize(crc.crc16_update(input().data(), input().size()));
    }
    setThroughput(state, input().size());
}

void BM_Base64Encode(benchmark::State& state)
{
    const int lineLength = static_cast<int>(state.range(0));
    const int n = static_cast<int>(input().size());
    // The buffer depends on the line length and is allocated before the loop, so its allocation is
    // not timed.
    std::string out(static_cast<size_t>(hx::mem::Base64::estimate_encoded_size(n, lineLength)), '\0');
    hx::mem::Base64 coder;
    for (auto _ : state)
        benchmark::DoNotOptimize(coder.encode(reinterpret_cast<const char*>(input().data()), n, out.data(), lineLength));
    setThroughput(state, input().size());
}

void BM_Base64Encode_PlainTable(benchmark::State& state)
{
    std::string out(input().size() / 3 * 4 + 4, '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(plainBase64Encode(input().data(), input().size(), out.data()));
    setThroughput(state, input().size());
}

const std::string& encodedInput()
{
    static const std::string text = hx::mem::Base64::encodeText(
        std::string(reinterpret_cast<const char*>(input().data()), input().size()));
    return text;
}

void BM_Base64Decode(benchmark::State& state)
{
    const std::string& text = encodedInput();
    std::string out(static_cast<size_t>(hx::mem::Base64::estimate_decoded_size(static_cast<int>(text.size()))), '\0');
    hx::mem::Base64 coder;
    for (auto _ : state)
        benchmark::DoNotOptimize(coder.decode(text.data(), static_cast<int>(text.size()), out.data()));
    // Counts the characters of Base64 text read, not the bytes decoded from them, as the plain
    // decoder's benchmark does.
    setThroughput(state, text.size());
}

void BM_Base64Decode_PlainTable(benchmark::State& state)
{
    const std::string& text = encodedInput();
    // As large as the text, which is always enough: a character adds 6 bits and an output byte
    // uses up 8.
    std::vector<unsigned char> out(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(plainBase64Decode(text.data(), text.size(), out.data()));
    setThroughput(state, text.size());
}

} // namespace

BENCHMARK(BM_Crc32_Accumulator);
BENCHMARK(BM_Crc32_Zlib);
BENCHMARK(BM_Crc32_PlainTable);
BENCHMARK(BM_Crc16_Accumulator);
BENCHMARK(BM_Base64Encode)->Arg(-1)->Arg(72);
BENCHMARK(BM_Base64Encode_PlainTable);
BENCHMARK(BM_Base64Decode);
BENCHMARK(BM_Base64Decode_PlainTable);
