// The XML session log of a session whose session chat receives 10,000 postings, one per turn of
// the main thread, so that the log file is brought up to date 10,000 times, beside filing the
// same postings in one batch and printing and writing the final document once, in the same
// run. The session chat is the chat of this process (without server records, whose encoding
// of each posting is the chat's cost, not the log's); the writer reads from it only what came
// since its last read. Counters: "bytes_written" the bytes the writer handed to the file system
// over all turns, "final_bytes" the size of the final file and "bytes_ratio" their quotient;
// "once_ms" the time of the single write and "time_ratio" the time of all turns over it (the
// goal for both ratios is at most 3); "whole_record_ms" what reading the chat's whole record
// on every turn would add (estimated from every hundredth turn), as a reader of getChatRecord
// would pay.
#include "support/ChatWithRecord.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include "domainmodel/chat/ChatImpl.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/Session.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace application::dm;

constexpr int cPostings = 10000;
// Every this many turns one read of the whole record is timed and counted for all of them.
constexpr int cWholeRecordSample = 100;
const DateTime cStart = DateTime::fromISO8601("2015-03-02T10:11:12.000Z");

class BenchSession : public Session {
public:
    void serialize(sl::Message&) const override {}
    SessionNameIdentity sessionNameIdentity() const override { return std::string("12345678"); }
    DateTime creationTime() const override { return cStart; }
};

// Participants joining and leaving, chat lines and presentation events, as a long session has.
SmartPtr<Posting> postingNumber(int i)
{
    SmartPtr<Posting> posting(new Posting);
    posting->time = DateTime(cStart.totalMs() / 1000 + 1 + i, 0);
    posting->senderName = "System";
    posting->postType = LOG;
    const std::string client = "Kunde " + std::to_string(i % 50);
    switch (i % 4) {
    case 0: posting->tokens = {client, "ROLE_CLIENT", "6"}; break;
    case 1: posting->tokens = {client, "18"}; break;
    case 2: posting->tokens = {client, "8"}; break;
    default:
        posting->postType = CHAT;
        posting->senderName = client;
        posting->text = "Zeile " + std::to_string(i);
        posting->tokens = {"-1"};
    }
    return posting;
}

struct Rig {
    Rig()
    {
        sessionChat->bind(nullptr, nullptr, "Chat~bench");
        paths = boost::make_shared<LogPaths>(temp.path(), SmartPtr<Session>(session.get()));
        paths->createLogDirectory();
        writer = new ChatToFileService;
        writer->set(paths);
        writer->set(ChatToFileService::Chats(inquiryChat.get(), sessionChat.get()));
        writer->set(SmartPtr<Session>(session.get()));
        writer->set(OwnerOfInquiryDescription::createByRegisteredSupporter("S", "s", {}));
        writer->onCreationDone();
    }
    ~Rig()
    {
        writer->onShutdownBegin();
        sessionChat->onShutdownBegin();
    }

    test_support::TempFolder temp;
    SmartPtr<BenchSession> session{new BenchSession};
    boost::shared_ptr<LogPaths> paths;
    SmartPtr<test_support::ChatWithRecord> inquiryChat{new test_support::ChatWithRecord};
    SmartPtr<ChatImpl> sessionChat{new ChatImpl};
    SmartPtr<ChatToFileService> writer;
};

std::string fileText(const Rig& rig)
{
    std::ifstream in(rig.paths->logFile().GetCanonicalPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The time it takes the postings to arrive and the writer to file them, all in one batch.
double fileOnceMs(Rig& rig)
{
    const auto before = std::chrono::steady_clock::now();
    for (int i = 0; i < cPostings; ++i)
        rig.sessionChat->post(postingNumber(i));
    rig.writer->onSessionChatChanged();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
}

// The same, each posting in its own turn; wholeRecordMs gets the estimate of the whole record's
// reads, which are not part of the time.
double filePerTurnMs(Rig& rig, double& wholeRecordMs)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration sampled{};
    const auto before = Clock::now();
    for (int i = 0; i < cPostings; ++i) {
        rig.sessionChat->post(postingNumber(i));
        rig.writer->onSessionChatChanged();
        if (i % cWholeRecordSample != 0)
            continue;
        const auto readFrom = Clock::now();
        benchmark::DoNotOptimize(rig.sessionChat->getChatRecord());
        sampled += Clock::now() - readFrom;
    }
    wholeRecordMs = cWholeRecordSample * std::chrono::duration<double, std::milli>(sampled).count();
    return std::chrono::duration<double, std::milli>(Clock::now() - before - sampled).count();
}

void BM_SessionLogOnePostingPerTurn(benchmark::State& state)
{
    test_support::Worker worker("main");
    for (auto _ : state) {
        worker.run([&] {
            Rig perTurn;
            double wholeRecordMs = 0;
            const double perTurnMs = filePerTurnMs(perTurn, wholeRecordMs);
            Rig once;
            const double onceMs = fileOnceMs(once);
            state.SetIterationTime(perTurnMs / 1000);
            const std::string final = fileText(perTurn);
            if (final != fileText(once))
                state.SkipWithError("the log written turn by turn differs from the one written once");
            const double finalBytes = static_cast<double>(final.size());
            state.counters["bytes_written"] = static_cast<double>(perTurn.writer->logBytesWritten());
            state.counters["final_bytes"] = finalBytes;
            state.counters["bytes_ratio"] = static_cast<double>(perTurn.writer->logBytesWritten()) / finalBytes;
            state.counters["once_ms"] = onceMs;
            state.counters["time_ratio"] = perTurnMs / onceMs;
            state.counters["whole_record_ms"] = wholeRecordMs;
        });
    }
}
BENCHMARK(BM_SessionLogOnePostingPerTurn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
