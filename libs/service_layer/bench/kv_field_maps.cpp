// Field maps of the key-value client at 10, 1000 and 10000 fields: the params text written by
// the client's JSON writer and a "result" text decoded into a map, each beside RapidJSON alone
// doing the same array of pairs.
#include "middleware/common/JsonParams.h"
#include "middleware/common/KeyValueService.h"
#include "middleware/common/ResultDecoder.h"

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

namespace {

using FieldMap = service::KeyValueService::FieldMap;

FieldMap fields(int64_t count)
{
    FieldMap values;
    for (int64_t i = 0; i < count; ++i)
        values["field" + std::to_string(i)] = "{\"value\":" + std::to_string(i) + "}";
    return values;
}

std::string rapidJsonText(const FieldMap& values)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    writer.StartArray();
    for (const auto& [name, value] : values) {
        writer.StartArray();
        writer.String(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
        writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
        writer.EndArray();
    }
    writer.EndArray();
    writer.EndArray();
    return buffer.GetString();
}

void BM_EncodeFieldMap(benchmark::State& state)
{
    const FieldMap values = fields(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(service::middleware::jsonParams(values));
}
BENCHMARK(BM_EncodeFieldMap)->Arg(10)->Arg(1000)->Arg(10000);

void BM_EncodeFieldMapRapidJsonAlone(benchmark::State& state)
{
    const FieldMap values = fields(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(rapidJsonText(values));
}
BENCHMARK(BM_EncodeFieldMapRapidJsonAlone)->Arg(10)->Arg(1000)->Arg(10000);

FieldMap gDecoded;

void keep(const FieldMap& values, const service::KeyValueService::Record&)
{
    gDecoded = values;
}

void BM_DecodeFieldMap(benchmark::State& state)
{
    const std::string result = rapidJsonText(fields(state.range(0)));
    const auto decoder = service::middleware::lastingResultDecoder(&keep, service::KeyValueService::Record());
    for (auto _ : state) {
        decoder(result);
        benchmark::DoNotOptimize(gDecoded.size());
    }
}
BENCHMARK(BM_DecodeFieldMap)->Arg(10)->Arg(1000)->Arg(10000);

void BM_DecodeFieldMapRapidJsonAlone(benchmark::State& state)
{
    const std::string result = rapidJsonText(fields(state.range(0)));
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(result.c_str(), result.size());
        FieldMap values;
        for (const auto& pair : document[0].GetArray())
            values.emplace(std::string(pair[0].GetString(), pair[0].GetStringLength()),
                           std::string(pair[1].GetString(), pair[1].GetStringLength()));
        benchmark::DoNotOptimize(values.size());
    }
}
BENCHMARK(BM_DecodeFieldMapRapidJsonAlone)->Arg(10)->Arg(1000)->Arg(10000);

} // namespace
