// Encoding and decoding of a typical call message (an array of 20 mixed values) in both
// encodings, beside the bare parse of the same text by the JSON and XML parsers underneath,
// with the heap allocations per encode and per decode.
#include "graphic/Geometry.h"
#include "presentation/AddressLabel.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include "AllocationCounting.h"

#include <benchmark/benchmark.h>
#include "presentation/RapidJson.h"
#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

using sl::Message;

namespace {

// Allocations per iteration since `before`, as the counter "allocations/call".
void reportAllocations(benchmark::State& state, uint64_t before)
{
    const double iterations = static_cast<double>(state.iterations());
    state.counters["allocations/call"] =
        iterations > 0 ? static_cast<double>(bench_support::gAllocations.load() - before) / iterations : 0;
}

const sl::AddressLabel kLabel("sessions/one/chat", "PostRequest");

void writeCall(Message& m)
{
    Message::WriteCommand command(m, kLabel);
    Message::WriteArray values(m, true, "sl:array[xs:any]");
    for (int i = 0; i < 2; ++i) {
        m.WriteSignedInt(42 + i);
        m.WriteUnsignedInt(4000000000u);
        m.WriteSignedLong(1781000000123L);
        m.WriteString("hello, world");
        m.WriteString("Grüße & <tags>");
        m.WriteDouble(3.25 * i);
        m.WriteBool(i == 0);
        m.WritePoint(hx::Point(10, 20));
        m.WriteRect(hx::Rect(1, 2, 300, 400));
        m.WriteFloat(0.5f);
    }
}

void readCall(Message& m)
{
    Message::ReadCommand command(m);
    Message::ReadArray values(m);
    for (int i = 0; i < 2; ++i) {
        int a = 0;
        unsigned int b = 0;
        long c = 0;
        std::string d, e;
        double f = 0;
        bool g = false;
        hx::Point h;
        hx::Rect r;
        float k = 0;
        m.ReadSignedInt(a);
        m.ReadUnsignedInt(b);
        m.ReadSignedLong(c);
        m.ReadString(d);
        m.ReadString(e);
        m.ReadDouble(f);
        m.ReadBool(g);
        m.ReadPoint(h);
        m.ReadRect(r);
        m.ReadFloat(k);
        benchmark::DoNotOptimize(a + b + c + f + k + h.x + r.left + d.size() + e.size() + g);
    }
}

SmartPtr<sl::SerialScatterGather> xmlPackage()
{
    sl::XmlMessage message;
    writeCall(message);
    return message.GetBinaryPackage();
}

std::string jsonText()
{
    sl::JsonMessage message;
    writeCall(message);
    return message.asCompactString();
}

void XmlEncode(benchmark::State& state)
{
    sl::XmlMessage message;
    const uint64_t allocations = bench_support::gAllocations.load();
    for (auto _ : state) {
        message.Clear();
        writeCall(message);
        benchmark::DoNotOptimize(message.GetBinaryPackage());
    }
    reportAllocations(state, allocations);
}

void XmlDecode(benchmark::State& state)
{
    const SmartPtr<sl::SerialScatterGather> package = xmlPackage();
    sl::XmlMessage message;
    const uint64_t allocations = bench_support::gAllocations.load();
    for (auto _ : state) {
        message.Initialize(*package, SmartPtr<sl::TypeRepository>());
        readCall(message);
    }
    reportAllocations(state, allocations);
}

void RapidxmlParseOnly(benchmark::State& state)
{
    std::string text;
    xmlPackage()->textPart().peek(text);
    std::vector<char> buffer;
    const uint64_t allocations = bench_support::gAllocations.load();
    for (auto _ : state) {
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        rapidxml::xml_document<> document;
        document.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
        benchmark::DoNotOptimize(document.first_node());
    }
    reportAllocations(state, allocations);
}

void JsonEncode(benchmark::State& state)
{
    sl::JsonMessage message;
    const uint64_t allocations = bench_support::gAllocations.load();
    for (auto _ : state) {
        message.Clear();
        writeCall(message);
        benchmark::DoNotOptimize(message.asCompactString());
    }
    reportAllocations(state, allocations);
}

void JsonDecode(benchmark::State& state)
{
    const std::string text = jsonText();
    sl::JsonMessage message;
    const uint64_t allocations = bench_support::gAllocations.load();
    for (auto _ : state) {
        message.reset(text);
        readCall(message);
    }
    reportAllocations(state, allocations);
}

void RapidjsonParseOnly(benchmark::State& state)
{
    const std::string text = jsonText();
    const uint64_t allocations = bench_support::gAllocations.load();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(document.IsArray());
    }
    reportAllocations(state, allocations);
}

} // namespace

BENCHMARK(XmlEncode);
BENCHMARK(XmlDecode);
BENCHMARK(RapidxmlParseOnly);
BENCHMARK(JsonEncode);
BENCHMARK(JsonDecode);
BENCHMARK(RapidjsonParseOnly);
