// Parse and print speed of a message-sized and a session-log-sized document.
#include "xml/Document.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

std::string sessionLog(int sessions)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SessionLog lang=\"de-DE\">";
    // Each session adds three elements, one with an entity to decode and one empty, so 4 sessions
    // give 13 elements with the root and 1,000 give 3,001.
    for (int i = 0; i < sessions; ++i)
        text += "<Session id=\"" + std::to_string(i) + "\" start=\"2026-12-14T13:00:00Z\">"
                "<Event kind=\"chat\" from=\"supporter\">Guten Tag &amp; willkommen</Event>"
                "<Event kind=\"access\" granted=\"true\"/></Session>";
    return text + "</SessionLog>";
}

void BM_Parse(benchmark::State& state)
{
    const std::string text = sessionLog(static_cast<int>(state.range(0)));
    // One document serves all iterations, so from the second on, parse starts with the previous
    // result still in it.
    xml::Document doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.parse(text.data(), text.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Arg(4)->Arg(1000);

void BM_Print(benchmark::State& state)
{
    const std::string text = sessionLog(static_cast<int>(state.range(0)));
    xml::Document doc;
    // Parsed once outside the loop, which leaves only printing and the stream's work in the time.
    doc.parse(text.data(), text.size());
    for (auto _ : state) {
        std::ostringstream out;
        doc.print(out, state.range(1) != 0);
        benchmark::DoNotOptimize(out.str().size());
    }
}
// The pairs are the session count and print's flag, which is tried both ways on the large document
// only.
BENCHMARK(BM_Print)->Args({4, 0})->Args({1000, 0})->Args({1000, 1});

} // namespace
