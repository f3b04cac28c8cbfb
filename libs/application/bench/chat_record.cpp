// getChatRecord of a chat holding 1000 and 10000 postings, its server record and its local
// cache both full as after the chat has read its history, beside RapidJSON alone parsing the
// same record text: the record's keys, each with its posting's JSON. A chat reads its record
// again and again, unchanged or with one posting more than the read before; both are measured.
// The counter "decoded" is the number of postings a call decodes, "postings" the number it
// returns. The rebuild of the server record alone shows how much of a call the chat's own merge
// of its cache takes, the first rebuild what a chat pays once when it joins.
#include "domainmodel/chat/ChatImpl.h"
#include "domainmodel/chat/ChatRecordOnServer.h"
#include "domainmodel/chat/CurrentPosting.h"

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <string>

namespace {

using namespace application::dm;

ChatRecord postings(int64_t count)
{
    ChatRecord record;
    DateTime time = DateTime::fromISO8601("2026-12-16T10:00:00.000Z");
    for (int64_t i = 0; i < count; ++i) {
        SmartPtr<Posting> posting(new Posting);
        posting->postType = CHAT;
        posting->senderName = i % 2 ? "Ann Example" : "Bob Example";
        posting->setPostingText("line " + std::to_string(i) + " of a support conversation about the printer");
        posting->time = time;
        posting->tokens = {"-1"};
        posting->senderIdentity = UserIdentity(i % 2 ? "LoggedOnUser~ann" : "Supporter~bob");
        record[{posting->time, posting->senderName}] = posting;
        time.addMs(1);
    }
    return record;
}

// A chat of the given postings, and its record on the server.
struct ChatHolding {
    explicit ChatHolding(const ChatRecord& record) : chat(new ChatImpl), server(new ChatRecordOnServer)
    {
        chat->bind(nullptr, nullptr, "Chat~bench");
        chat->set(SmartPtr<CurrentPosting>(new CurrentPosting));
        chat->set(server);
        chat->setChatRecord(record);
    }
    ~ChatHolding() { chat->onShutdownBegin(); }

    SmartPtr<ChatImpl> chat;
    SmartPtr<ChatRecordOnServer> server;
};

// The record as one JSON object: every key with its posting's JSON as the value.
std::string recordText(const ChatRecord& record)
{
    std::string text = "{";
    for (const auto& entry : record) {
        if (text.size() > 1)
            text += ",";
        text += "\"" + ChatRecordOnServer::keyOf(*entry.second) + "\":" + ServerDO::valueText(entry.second);
    }
    return text + "}";
}

void reportCounters(benchmark::State& state, const ChatRecordOnServer& server, size_t postings)
{
    state.counters["decoded"] = static_cast<double>(server.decodedByLastRebuild());
    state.counters["postings"] = static_cast<double>(postings);
}

void BM_GetChatRecordUnchanged(benchmark::State& state)
{
    const ChatHolding holding(postings(state.range(0)));
    size_t returned = holding.chat->getChatRecord().size();
    for (auto _ : state) {
        const ChatRecord record = holding.chat->getChatRecord();
        returned = record.size();
        benchmark::DoNotOptimize(returned);
    }
    reportCounters(state, *holding.server, returned);
}
BENCHMARK(BM_GetChatRecordUnchanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Each read follows one posting more, made as a chat sends one: into its cache and onto its
// server record; the posting itself is not timed. The iterations are few so that the chat
// stays near its size.
void BM_GetChatRecordAfterOneNewPosting(benchmark::State& state)
{
    const ChatRecord history = postings(state.range(0));
    const ChatHolding holding(history);
    holding.chat->getChatRecord();
    DateTime next = history.rbegin()->first.first;
    size_t returned = 0;
    for (auto _ : state) {
        state.PauseTiming();
        next.addMs(1);
        SmartPtr<Posting> posting(new Posting(*history.rbegin()->second));
        posting->time = next;
        ChatRecord one;
        one[{next, posting->senderName}] = posting;
        holding.chat->setChatRecord(one);
        state.ResumeTiming();
        const ChatRecord record = holding.chat->getChatRecord();
        returned = record.size();
        benchmark::DoNotOptimize(returned);
    }
    reportCounters(state, *holding.server, returned);
}
BENCHMARK(BM_GetChatRecordAfterOneNewPosting)->Arg(1000)->Arg(10000)->Iterations(50)->Unit(benchmark::kMillisecond);

SmartPtr<ChatRecordOnServer> serverRecordOf(const ChatRecord& record)
{
    SmartPtr<ChatRecordOnServer> server(new ChatRecordOnServer);
    for (const auto& entry : record)
        server->append(entry.second);
    return server;
}

void BM_RebuildServerRecordAlone(benchmark::State& state)
{
    const SmartPtr<ChatRecordOnServer> server = serverRecordOf(postings(state.range(0)));
    size_t returned = server->getRecord().size();
    for (auto _ : state) {
        returned = server->getRecord().size();
        benchmark::DoNotOptimize(returned);
    }
    reportCounters(state, *server, returned);
}
BENCHMARK(BM_RebuildServerRecordAlone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A server record read for the first time, as by a chat that joins: every posting is decoded.
void BM_FirstRebuildOfServerRecord(benchmark::State& state)
{
    const ServerDO::Values values = serverRecordOf(postings(state.range(0)))->values();
    SmartPtr<ChatRecordOnServer> server;
    size_t returned = 0;
    for (auto _ : state) {
        state.PauseTiming();
        server = new ChatRecordOnServer;
        server->combine(values, "1.0");
        state.ResumeTiming();
        returned = server->getRecord().size();
        benchmark::DoNotOptimize(returned);
    }
    reportCounters(state, *server, returned);
}
BENCHMARK(BM_FirstRebuildOfServerRecord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParseChatRecordRapidJsonAlone(benchmark::State& state)
{
    const std::string text = recordText(postings(state.range(0)));
    size_t parsed = 0;
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        parsed = document.MemberCount();
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["postings"] = static_cast<double>(parsed);
}
BENCHMARK(BM_ParseChatRecordRapidJsonAlone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
