// The participant cache of a support case rebuilt as on every change of the case, with 10, 100
// and 1000 participant keys (every second participant present), beside RapidJSON alone parsing
// the same entry texts. A change of the case mostly leaves the entries' texts as they were, and
// the rebuild then copies the entries it read before; the first rebuild of a case reads every
// text. The counter "participants" is the number of entries the rebuild cached
// (it must equal the number of keys: every text reads), "entries" the number RapidJSON parsed.
#include "domainmodel/inquiry/Inquiry.h"

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace application::dm;

// A 15-character uuid of its own for each participant.
std::string uuidOf(int64_t number)
{
    char uuid[16];
    std::snprintf(uuid, sizeof uuid, "u%014lld", static_cast<long long>(number));
    return uuid;
}

// A participant entry as a customer module writes it.
std::string entryText(int64_t number)
{
    const std::string n = std::to_string(number);
    return R"([["1.0",["1.2","H/LoggedOnUser~)" + n + R"(","Computer~pc)" + n +
           R"(","","LoggedOnUser","pc\\user)" + n + R"(","User )" + n +
           R"(","Levelable_by_Myself",5,"Follow_User",")" + uuidOf(number) +
           R"(","",0],"2026-12-16T11:05:06:250Z","JoinByClientVeryFirstTime","UnknownLeaveReason"]])";
}

ServerDO::Values participants(int64_t count)
{
    ServerDO::Values values;
    for (int64_t number = 0; number < count; ++number) {
        values[ServerDO::createKey("ClientInInquiryDescription", uuidOf(number))] = entryText(number);
        if (number % 2 == 0)
            values[ServerDO::createKey("UserIdentity", uuidOf(number))] = "H/LoggedOnUser~" + std::to_string(number);
    }
    values["InquiryId"] = "[7]";
    values["lastmodified"] = R"(["2026-12-16T12:05:06+01:00"])";
    return values;
}

void BM_RebuildParticipantCache(benchmark::State& state)
{
    SmartPtr<Inquiry> inquiry(new Inquiry);
    inquiry->bind(nullptr, nullptr, "Inquiry~bench");
    inquiry->combine(participants(state.range(0)), "1.0");
    for (auto _ : state) {
        inquiry->updateClientCache();
        benchmark::ClobberMemory();
    }
    state.counters["participants"] = static_cast<double>(inquiry->getClients().size());
}
BENCHMARK(BM_RebuildParticipantCache)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The record's values reach a new case, whose change rebuilds the cache: the merge of the
// values is timed too.
void BM_FirstRebuildParticipantCache(benchmark::State& state)
{
    const ServerDO::Values values = participants(state.range(0));
    SmartPtr<Inquiry> inquiry;
    for (auto _ : state) {
        inquiry = new Inquiry;
        inquiry->combine(values, "1.0");
        benchmark::ClobberMemory();
    }
    state.counters["participants"] = static_cast<double>(inquiry->getClients().size());
}
BENCHMARK(BM_FirstRebuildParticipantCache)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ParseParticipantEntriesRapidJsonAlone(benchmark::State& state)
{
    std::vector<std::string> texts;
    for (int64_t number = 0; number < state.range(0); ++number)
        texts.push_back(entryText(number));
    size_t parsed = 0;
    for (auto _ : state) {
        parsed = 0;
        for (const std::string& text : texts) {
            rapidjson::Document document;
            document.Parse(text.c_str(), text.size());
            parsed += document.IsArray() ? 1 : 0;
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["entries"] = static_cast<double>(parsed);
}
BENCHMARK(BM_ParseParticipantEntriesRapidJsonAlone)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
