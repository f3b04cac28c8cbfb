// getChatRecord of a chat holding 1000 and 10000 postings, its server record and its local
// cache both full as after the chat has read its history, beside RapidJSON alone parsing the
// same record text: the record's keys, each with its posting's JSON. The counter "postings"
// is the number of postings each call decodes.
#include "domainmodel/ChatImpl.h"
#include "domainmodel/ChatRecordOnServer.h"
#include "domainmodel/CurrentPosting.h"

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

SmartPtr<ChatImpl> chatHolding(const ChatRecord& record)
{
    SmartPtr<ChatImpl> chat(new ChatImpl);
    chat->bind(nullptr, nullptr, "Chat~bench");
    chat->set(SmartPtr<CurrentPosting>(new CurrentPosting));
    chat->set(SmartPtr<ChatRecordOnServer>(new ChatRecordOnServer));
    chat->setChatRecord(record);
    return chat;
}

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

void BM_GetChatRecord(benchmark::State& state)
{
    const SmartPtr<ChatImpl> chat = chatHolding(postings(state.range(0)));
    size_t decoded = 0;
    for (auto _ : state) {
        const ChatRecord record = chat->getChatRecord();
        decoded = record.size();
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["postings"] = static_cast<double>(decoded);
    chat->onShutdownBegin();
}
BENCHMARK(BM_GetChatRecord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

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
