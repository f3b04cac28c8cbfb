// A recording's data stream through to the file: addStreamContent with records of 4 KiB XML
// text and a 64 KiB binary appendix (incompressible, as the images are), from the first record
// to the file closed by stop, beside zlib deflating the same bytes at level 4 (window bits 14,
// memory level 7) and a plain write() of them, in the same run. Items are the records' bytes,
// so the rates compare directly; the goal is at least 0.7 times the slower reference. The
// "backlog" counter is the most file operations that waited for the writer thread at once;
// the full-sync benchmark times one key frame's fullSync after 16 records.
#include "recording/flash/SWF_Movie.h"

#include "SerializationLifetime.h"
#include "presentation/SerialScatterGather.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSwfBenchRecords = 64;

struct SwfBenchRecord {
    std::string xml;
    std::vector<unsigned char> appendix;
};

const std::vector<SwfBenchRecord>& swfBenchRecords()
{
    static std::vector<SwfBenchRecord> records;
    if (records.empty()) {
        std::mt19937_64 random(4);
        for (int i = 0; i < kSwfBenchRecords; ++i) {
            SwfBenchRecord record;
            record.xml = "<update n=\"" + std::to_string(i) + "\">";
            while (record.xml.size() < 4096 - 9)
                record.xml += "<rect x=\"" + std::to_string(random() % 1024) + "\" y=\"" +
                              std::to_string(random() % 768) + "\"/>";
            record.xml.resize(4096 - 9);
            record.xml += "</update>";
            record.appendix.resize(64 * 1024);
            for (size_t at = 0; at < record.appendix.size(); at += 8) {
                const uint64_t word = random();
                std::memcpy(record.appendix.data() + at, &word, 8);
            }
            records.push_back(std::move(record));
        }
    }
    return records;
}

int64_t swfBenchBytes()
{
    int64_t total = 0;
    for (const SwfBenchRecord& record : swfBenchRecords())
        total += int64_t(record.xml.size() + record.appendix.size());
    return total;
}

std::vector<SmartPtr<sl::SerialScatterGather>> swfBenchMessages()
{
    std::vector<SmartPtr<sl::SerialScatterGather>> messages;
    for (const SwfBenchRecord& record : swfBenchRecords()) {
        SmartPtr<sl::SerialScatterGather> m(new sl::SerialScatterGather);
        m->textPart().push_back(record.xml.data(), uint32_t(record.xml.size()));
        m->binaryPart().push_back(record.appendix.data(), uint32_t(record.appendix.size()));
        messages.push_back(m);
    }
    return messages;
}

// The folder of the benchmark's files, removed with them when the run ends, and the
// serialization layer the writer thread needs.
const std::string& swfBenchFolder()
{
    [[maybe_unused]] static const bool serialization = (sl::InitializeSerialization(), true);
    static const test_support::TempFolder folder;
    return folder.path();
}

void BM_SwfAddStreamContentToFile(benchmark::State& state)
{
    const auto messages = swfBenchMessages();
    const std::string path = swfBenchFolder() + "/recording.swf";
    int32_t backlog = 0;
    for (auto _ : state) {
        SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
        movie->start(path, "", "DefaultDesktop");
        int64_t time = 0;
        for (const auto& message : messages) {
            movie->addStreamContent(*message, time += 50);
            backlog = std::max(backlog, movie->fileBacklog());
        }
        if (movie->stop() != hx::NoError)
            state.SkipWithError("the recording could not be written");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * swfBenchBytes());
    state.counters["backlog"] = backlog;
}
BENCHMARK(BM_SwfAddStreamContentToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwfZlibLevel4(benchmark::State& state)
{
    std::vector<unsigned char> out(compressBound(uLong(swfBenchBytes())));
    for (auto _ : state) {
        z_stream z{};
        deflateInit2(&z, 4, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        for (const SwfBenchRecord& record : swfBenchRecords()) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(record.xml.data()));
            z.avail_in = uInt(record.xml.size());
            deflate(&z, Z_NO_FLUSH);
            z.next_in = const_cast<Bytef*>(record.appendix.data());
            z.avail_in = uInt(record.appendix.size());
            deflate(&z, Z_NO_FLUSH);
        }
        deflate(&z, Z_FINISH);
        benchmark::DoNotOptimize(z.total_out);
        deflateEnd(&z);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * swfBenchBytes());
}
BENCHMARK(BM_SwfZlibLevel4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwfPlainWrite(benchmark::State& state)
{
    const std::string path = swfBenchFolder() + "/plain.bin";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool written = fd >= 0;
        for (const SwfBenchRecord& record : swfBenchRecords()) {
            written = written && ::write(fd, record.xml.data(), record.xml.size()) == ssize_t(record.xml.size());
            written = written &&
                      ::write(fd, record.appendix.data(), record.appendix.size()) == ssize_t(record.appendix.size());
        }
        if (fd >= 0)
            ::close(fd);
        if (!written)
            state.SkipWithError("the plain file could not be written");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * swfBenchBytes());
}
BENCHMARK(BM_SwfPlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 50 MB of records in each key-frame file.
constexpr int64_t cKeyFramesPerFile = 64;

void BM_SwfKeyFrameFullSync(benchmark::State& state)
{
    const auto messages = swfBenchMessages();
    SmartPtr<service::SWF_Movie> movie;
    size_t next = 0;
    int64_t iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new file now and then: one movie through thousands of iterations grew to 4 GiB.
        if (iteration++ % cKeyFramesPerFile == 0) {
            if (movie)
                movie->stop();
            movie = new service::SWF_Movie;
            movie->start(swfBenchFolder() + "/keyframes.swf", "", "DefaultDesktop");
        }
        for (int i = 0; i < 16; ++i)
            movie->addStreamContent(*messages[next++ % messages.size()], -1);
        state.ResumeTiming();
        movie->fullSync(false);
    }
    if (movie)
        movie->stop();
}
BENCHMARK(BM_SwfKeyFrameFullSync)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
