// The XML session log of a session whose session chat receives 10,000 postings, one per turn of
// the main thread, so that the log file is brought up to date 10,000 times, beside printing
// and writing the final document once. Counters: "bytes_written" the bytes the writer handed
// to the file system over all turns, "final_bytes" the size of the final file and
// "bytes_ratio" their quotient (the goal is at most 3). The chat double hands out a copy of
// its whole record on every turn, as a chat does; "record_copy_ms" is what those copies alone
// cost (estimated from every hundredth turn), so that the writer's own share can be read off
// the time.
#include "support/ChatWithRecord.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include "domainmodel/OwnerOfInquiryDescription.h"
#include "domainmodel/Session.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogPaths.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace application::dm;

constexpr int cPostings = 10000;
// Every this many turns one copy of the record is timed and counted for all of them.
constexpr int cCopySample = 100;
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
        paths = boost::make_shared<LogPaths>(temp.path(), SmartPtr<Session>(session.get()));
        paths->createLogDirectory();
        writer = new ChatToFileService;
        writer->set(paths);
        writer->set(ChatToFileService::Chats(inquiryChat.get(), sessionChat.get()));
        writer->set(SmartPtr<Session>(session.get()));
        writer->set(OwnerOfInquiryDescription::createByRegisteredSupporter("S", "s", {}));
        writer->onCreationDone();
    }
    ~Rig() { writer->onShutdownBegin(); }

    test_support::TempFolder temp;
    SmartPtr<BenchSession> session{new BenchSession};
    boost::shared_ptr<LogPaths> paths;
    SmartPtr<test_support::ChatWithRecord> inquiryChat{new test_support::ChatWithRecord};
    SmartPtr<test_support::ChatWithRecord> sessionChat{new test_support::ChatWithRecord};
    SmartPtr<ChatToFileService> writer;
};

void BM_SessionLogOnePostingPerTurn(benchmark::State& state)
{
    test_support::Worker worker("main");
    for (auto _ : state) {
        worker.run([&] {
            Rig rig;
            double copyMs = 0;
            for (int i = 0; i < cPostings; ++i) {
                const SmartPtr<Posting> posting = postingNumber(i);
                rig.sessionChat->add(posting);
                rig.writer->onSessionChatChanged();
                if (i % cCopySample != 0)
                    continue;
                const auto before = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(rig.sessionChat->getChatRecord());
                copyMs += cCopySample *
                          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
            }
            std::ostringstream final;
            rig.writer->logDocument().print(final, true);
            const double finalBytes = static_cast<double>(final.str().size());
            state.counters["bytes_written"] = static_cast<double>(rig.writer->logBytesWritten());
            state.counters["final_bytes"] = finalBytes;
            state.counters["bytes_ratio"] = static_cast<double>(rig.writer->logBytesWritten()) / finalBytes;
            state.counters["record_copy_ms"] = copyMs;
        });
    }
}
BENCHMARK(BM_SessionLogOnePostingPerTurn)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same final document, filed in one batch, printed and written once.
void BM_SessionLogFinalDocumentOnce(benchmark::State& state)
{
    test_support::Worker worker("main");
    for (auto _ : state) {
        worker.run([&] {
            Rig rig;
            for (int i = 0; i < cPostings; ++i) {
                const SmartPtr<Posting> posting = postingNumber(i);
                rig.sessionChat->add(posting);
            }
            rig.writer->onSessionChatChanged();
            state.counters["bytes_written"] = static_cast<double>(rig.writer->logBytesWritten());
        });
    }
}
BENCHMARK(BM_SessionLogFinalDocumentOnce)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
