// A managed process's output and state as they travel: the numbered log, its trimming and
// ranges, the JSON layout of the log and the snapshot and how they read back, the names and
// error translation; the subscriber registry; and the wrapper serving a real child process
// through the methods of its IPC server.
#include "io/unix/OwnEnvironment.h"
#include "presentation/JsonMessage.h"
#include "process/IPC_Addresses.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServerService.h"
#include "process/IPC_Subscribers.h"
#include "remote_process/ManagedProcess.h"
#include "remote_process/ProcessOutput.h"
#include "remote_process/PsInfo.h"
#include "remote_process/QProcessRMI.h"
#include "remote_process/RpcPsEndpoint.h"
#include "service/NetworkConnectionService.h"
#include "support/BlockedSignals.h"
#include "support/CallRecorder.h"
#include "support/ChildDescriptors.h"
#include "support/Eventually.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "support/Worker.h"
#include "tools/TextConversion.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTextCodec>

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

using service::Output;
using service::PsState;
using service::SingleOutput;

namespace {

template <class T> T wrapperRead(const std::string& json)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    message->reset(json);
    T value;
    value.deserialize(*message);
    return value;
}

// Outcomes of the calls, in the order they arrived: "ok <answer>" or "fail <code>".
struct WrapperReplies {
    std::vector<std::string> seen;
    boost::function<void(const std::string&)> ok(const std::string& who = "")
    {
        return [this, who](const std::string& answer) { seen.push_back(who + "ok " + answer); };
    }
    boost::function<void(hx::ErrorID)> fail(const std::string& who = "")
    {
        return [this, who](hx::ErrorID code) { seen.push_back(who + "fail " + std::to_string(code)); };
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(seen);
        return taken;
    }
};

} // namespace

TEST(ProcessOutputLog, NumbersRunOnAfterTrimmingAndRestartWhenEmptied)
{
    Output log;
    EXPECT_EQ(log.first(), Output::cNone);
    EXPECT_EQ(log.current(), Output::cNone);
    for (uint32_t i = 0; i < 5001; ++i) {
        EXPECT_EQ(log.add(i % 2 ? ErrOut : StdOut, std::to_string(i)), i);
        log.trim(5000);
    }
    EXPECT_EQ(log.first(), 1u);
    EXPECT_EQ(log.current(), 5000u);
    EXPECT_EQ(log.number_lines(), 5000u);
    EXPECT_EQ(log.at(5000).text, "5000");
    EXPECT_EQ(log.add(StdOut, "next"), 5001u);

    struct Range {
        uint32_t from, to;
        uint32_t first, count;
    };
    for (const Range& r : std::vector<Range>{{0, Output::cNone, 1, 5001},
                                             {4999, Output::cNone, 4999, 3},
                                             {5002, Output::cNone, Output::cNone, 0},
                                             {10, 12, 10, 3},
                                             {12, 10, Output::cNone, 0}}) {
        const Output part = log.subout(r.from, r.to);
        EXPECT_EQ(part.first(), r.first) << r.from << ".." << r.to;
        EXPECT_EQ(part.number_lines(), r.count) << r.from << ".." << r.to;
    }
    EXPECT_TRUE(log.subout(0, Output::cNone).equals(log));
    EXPECT_FALSE(log.subout(3, Output::cNone).equals(log));

    log.trim(0);
    EXPECT_EQ(log.first(), Output::cNone);
    EXPECT_EQ(log.add(StdOut, "again"), 0u);
}

// Beside the chunk bound, the oldest chunks go while the log holds more bytes than allowed;
// the numbers run on, and every way of filling or emptying a log keeps its byte count.
TEST(ProcessOutputLog, TheByteBoundDropsTheOldestChunksAndKeepsTheNewest)
{
    Output log;
    for (uint32_t i = 0; i < 10; ++i)
        log.add(StdOut, std::string(10, 'a'));
    EXPECT_EQ(log.bytes(), 100u);
    log.trim(5000, 35);
    EXPECT_EQ(log.first(), 7u);
    EXPECT_EQ(log.bytes(), 30u);
    EXPECT_EQ(log.add(ErrOut, std::string(50, 'b')), 10u);
    log.trim(5000, 35);
    EXPECT_EQ(log.first(), 10u) << "the newest chunk stays, however large";
    EXPECT_EQ(log.bytes(), 50u);

    Output received;
    received.insert(SingleOutput{9, StdOut, "nine"});
    received.insert(SingleOutput{9, StdOut, "again"});
    Output newest = log.subout(10, Output::cNone);
    EXPECT_EQ(newest.bytes(), 50u);
    newest.insert(SingleOutput{9, StdOut, "held"});
    received.merge(newest);
    EXPECT_EQ(received.bytes(), 54u);
    EXPECT_EQ(newest.bytes(), 4u) << "the chunk under a number held already stays behind";
    Output read;
    ASSERT_TRUE(service::readMessageHolding(service::messageHolding(received), read));
    EXPECT_EQ(read.bytes(), 54u);
    read.trim(0);
    EXPECT_EQ(read.bytes(), 0u);
}

TEST(ProcessOutputLog, PrintsTheTextsGluedInNumberOrder)
{
    Output log;
    log.add(StdOut, "a");
    log.add(ErrOut, "b");
    log.add(StdOut, std::string("c\0d", 3));
    std::ostringstream printed;
    printed << log;
    EXPECT_EQ(printed.str(), std::string("abc\0d", 5));
}

TEST(ProcessOutputRecords, WriteTheirJsonLayoutAndReadItBack)
{
    Output two;
    two.insert({7, StdOut, "a"});
    two.insert({8, ErrOut, "b"});
    PsState running;
    running.error = hx::hx_UnknownOsError;
    running.state = QProcess::Running;
    PsState ended;
    ended.error = hx::hx_CouldNotExecuteProcess;
    ended.exitStatus = QProcess::CrashExit;
    ended.exitCode = -3;

    EXPECT_EQ(service::messageHolding(two),
              R"([["1.0",[[7,["1.0",7,"StdOut","a"]],[8,["1.0",8,"ErrOut","b"]]]]])");
    EXPECT_EQ(service::messageHolding(Output()), R"([["1.0",[]]])");
    EXPECT_EQ(service::messageHolding(running), R"([["1.0","hx_UnknownOsError","Running","NormalExit",0]])");

    EXPECT_TRUE(wrapperRead<Output>(service::messageHolding(two)).equals(two));
    EXPECT_EQ(wrapperRead<PsState>(service::messageHolding(ended)), ended);
    // Another version reads all the same; a NUL inside a chunk survives.
    EXPECT_TRUE(wrapperRead<Output>(R"([["7.1",[[0,["0.9",0,"DbgOut","x\u0000y"]]]]])")
                    .equals(wrapperRead<Output>(R"([["1.0",[[0,["1.0",0,"DbgOut","x\u0000y"]]]]])")));
    EXPECT_EQ(wrapperRead<Output>(R"([["1.0",[[0,["1.0",0,"DbgOut","x\u0000y"]]]]])").at(0).text,
              std::string("x\0y", 3));
}

TEST(ProcessOutputRecords, AReadOfAnUnknownNameOrAMisfiledChunkIsRefusedWhole)
{
    const std::vector<std::string> outputs{
        R"([["1.0",[[0,["1.0",0,"stdout","x"]]]]])",  // names are case-sensitive
        R"([["1.0",[[0,["1.0",0,"StdOut x","x"]]]]])", // one word only
        R"([["1.0",[[5,["1.0",4,"StdOut","x"]]]]])",   // filed under another number
        R"([["1.0",[[0,["1.0",0,"StdOut"]]]]])",       // too few items
        R"([["1.0",[[0,["1.0","0","StdOut","x"]]]]])", // a number as text
    };
    for (const std::string& text : outputs) {
        Output log;
        log.add(StdOut, "kept");
        SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
        message->reset(text);
        EXPECT_ANY_THROW(log.deserialize(*message)) << text;
        EXPECT_EQ(log.at(0).text, "kept") << text;
    }
    for (const char* text : {R"([["1.0","hx_NoSuchError","Running","NormalExit",0]])",
                                    R"([["1.0","hx_UnknownOsError","Sleeping","NormalExit",0]])",
                                    R"([["1.0","hx_UnknownOsError","Running","normalexit",0]])"}) {
        PsState state;
        state.exitCode = 9;
        SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
        message->reset(text);
        EXPECT_ANY_THROW(state.deserialize(*message)) << text;
        EXPECT_EQ(state.exitCode, 9) << text;
    }
}

TEST(ProcessOutputRecords, NamesAndTheTranslationOfProcessErrors)
{
    EXPECT_EQ(hx::toString(static_cast<ChannelType>(7)), "unknown ChannelType id (7)");
    EXPECT_EQ(hx::toString(static_cast<QProcess::ProcessState>(3)), "unknown ProcessState id (3)");
    EXPECT_EQ(hx::toString(QProcess::CrashExit), "CrashExit");
    EXPECT_FALSE(hx::readValue<ChannelType>("stdout"));
    EXPECT_EQ(hx::readValue<ChannelType>("ErrOut"), ErrOut);

    const std::vector<std::pair<QProcess::ProcessError, hx::ErrorID>> table{
        {QProcess::FailedToStart, hx::hx_CouldNotExecuteProcess}, {QProcess::Crashed, hx::hx_CouldNotExecuteProcess},
        {QProcess::Timedout, hx::sl_TimeOut},                     {QProcess::ReadError, hx::hx_CouldNotReadFile},
        {QProcess::WriteError, hx::hx_CouldNotWriteFile},         {QProcess::UnknownError, hx::hx_UnknownOsError},
    };
    for (const auto& [error, code] : table)
        EXPECT_EQ(service::translate(error), code) << error;
}

TEST(ProcessOutputRecords, TheSnapshotOfAFailedStartAndOfACrashCarryTheExecutionError)
{
    auto failed = boost::make_shared<QProcess>();
    failed->start("/nonexistent/tool", QStringList());
    EXPECT_FALSE(failed->waitForStarted(5000));
    EXPECT_EQ(PsState(failed).error, hx::hx_CouldNotExecuteProcess);

    auto crashing = boost::make_shared<QProcess>();
    crashing->start("/bin/sh", {"-c", "kill -SEGV $$"});
    ASSERT_TRUE(crashing->waitForFinished(10000));
    const PsState crashed(crashing);
    EXPECT_EQ(crashed.error, hx::hx_CouldNotExecuteProcess);
    EXPECT_EQ(crashed.exitStatus, QProcess::CrashExit);
    EXPECT_EQ(crashed.state, QProcess::NotRunning);
}

TEST(ProcessSubscribers, AnswerAtOnceBroadcastAndEveryEndAnswersThePendingCall)
{
    WrapperReplies replies;
    service::IPC_Subscribers subscribers{SmartPtr<service::IPC_ServerService>()};
    subscribers.broadcastSuccess("[1]");
    EXPECT_TRUE(replies.take().empty());

    subscribers.subscribe({"b", replies.ok("b1 "), replies.fail("b1 ")}, "[0]");
    subscribers.subscribe({"a", replies.ok("a "), replies.fail("a ")}, "[0]");
    // The same name again: the earlier call is ended, not left waiting for ever.
    subscribers.subscribe({"b", replies.ok("b2 "), replies.fail("b2 ")}, "[00]");
    EXPECT_EQ(replies.take(), (std::vector<std::string>{"b1 ok [0]", "a ok [0]", "b1 fail 100586", "b2 ok [00]"}));

    subscribers.broadcastSuccess("[2]");
    EXPECT_EQ(replies.take(), (std::vector<std::string>{"a ok [2]", "b2 ok [2]"}));

    subscribers.unsubscribe("a", replies.ok("caller "), replies.fail("caller "));
    subscribers.unsubscribe("a", replies.ok("caller "), replies.fail("caller "));
    EXPECT_EQ(replies.take(), (std::vector<std::string>{"a fail 100586", "caller ok []", "caller fail 100522"}));

    subscribers.broadcastFailure(hx::sl_ConnectionClosed);
    subscribers.broadcastSuccess("[3]");
    EXPECT_EQ(replies.take(), (std::vector<std::string>{"b2 fail " + std::to_string(hx::sl_ConnectionClosed)}));
    EXPECT_EQ(subscribers.size(), 0u);
}

namespace {

const std::string cWrapperUid = "9f1c2b3a-4d5e-4f60-8a7b-1c2d3e4f5a6b";
const char* const cWrapperRole = "MELKO_WRAPPER_TEST_ROLE";
const char* const cWrapperConfig = "MELKO_WRAPPER_TEST_CONFIG";

void wrapperUseConfigFolder(const std::string& folder)
{
    QCoreApplication::setApplicationName("quvenal client");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder));
}

// A wrapper over a real child on a worker, its methods called as the IPC server dispatches
// them. The worker has no Qt event loop: the process's signals come from its waits.
class ProcessWrapperTest : public ::testing::Test {
protected:
    ProcessWrapperTest()
    {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        wrapperUseConfigFolder(config.path());
    }
    ~ProcessWrapperTest() override
    {
        worker.run([&] {
            rmi.reset();
            process.reset();
            if (server && !server->shutdownBegun())
                server->onShutdownBegin();
            server.reset();
        });
    }
    // With a token the server listens on loopback TCP for holders of the token.
    void start(const QString& program, const QStringList& arguments, const std::string& token = "")
    {
        worker.run([&] {
            server = token.empty() ? new service::IPC_ServerService : new service::IPC_ServerService(token);
            server->onCreationDone();
            process = boost::make_shared<QProcess>();
            rmi = boost::make_shared<service::QProcessRMI>(server, process, service::PsInfo::create(cWrapperUid), 5000);
            rmi->setFinishRequest([this] { ++finishRequests; });
            process->start(program, arguments);
            process->waitForStarted(10000);
        });
    }
    void call(const std::string& method, const std::string& params, const std::string& who = "")
    {
        worker.run([&] { server->rcv().invoke(method, params, replies.ok(who), replies.fail(who)); });
    }
    // The replies after the worker has served what was posted meanwhile.
    std::vector<std::string> take()
    {
        worker.run([] {});
        std::vector<std::string> taken;
        worker.run([&] { taken = replies.take(); });
        return taken;
    }
    void awaitOutput()
    {
        worker.run([&] { process->waitForReadyRead(10000); });
    }

    // The worker has no Qt event loop: while it lives, the process's signals come from the
    // waits of a thread of its own.
    class OutputPump {
    public:
        explicit OutputPump(ProcessWrapperTest& test)
            : mThread([this, &test] {
                  while (!mEnded) {
                      bool waited = false;
                      test.worker.run([&] { waited = test.process->waitForReadyRead(20); });
                      if (!waited)
                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  }
              })
        {
        }
        ~OutputPump() { stop(); }
        void stop()
        {
            mEnded = true;
            if (mThread.joinable())
                mThread.join();
        }

    private:
        std::atomic<bool> mEnded{false};
        std::thread mThread;
    };

    test_support::EnvGuard runtimeVariable{"XDG_RUNTIME_DIR"};
    test_support::TempFolder runtime;
    test_support::TempFolder config;
    test_support::Worker worker{"wrapper"};
    SmartPtr<service::IPC_ServerService> server;
    boost::shared_ptr<QProcess> process;
    boost::shared_ptr<service::QProcessRMI> rmi;
    WrapperReplies replies;
    int finishRequests = 0;
};

std::string wrapperChunk(uint32_t number, const std::string& text)
{
    Output log;
    log.insert({number, StdOut, text});
    return "ok " + service::messageHolding(log);
}

} // namespace

TEST_F(ProcessWrapperTest, OutputReachesTheSubscriberWholeAndAReplacedSubscriptionIsEnded)
{
    start("/bin/cat", {});
    call("QProcess::subscribeOutputChannels", R"([0,"first"])", "first ");
    EXPECT_EQ(take(), std::vector<std::string>{"first ok " + service::messageHolding(Output())});

    call("QProcess::writeChannel", R"(["x\u0000y\n"])");
    EXPECT_EQ(take(), std::vector<std::string>{"ok []"});
    awaitOutput();
    EXPECT_EQ(take(), std::vector<std::string>{"first " + wrapperChunk(0, std::string("x\0y\n", 4))});

    // The same name again, from chunk 0: the first call is ended, the second gets the log.
    call("QProcess::subscribeOutputChannels", R"([0,"first"])", "second ");
    call("QProcess::unsubscribeProcessState", R"(["first"])");
    EXPECT_EQ(take(), (std::vector<std::string>{"first fail 100586", "second " + wrapperChunk(0, std::string("x\0y\n", 4)),
                                                "fail 100522"}));
    call("QProcess::writeChannel", R"(["z"])");
    awaitOutput();
    EXPECT_EQ(take(), (std::vector<std::string>{"ok []", "second " + wrapperChunk(1, "z")}));
    worker.run([&] {
        EXPECT_EQ(rmi->first(), 0u);
        EXPECT_EQ(rmi->last(), 1u);
        EXPECT_EQ(rmi->psUid(), cWrapperUid);
    });

    call("QProcess::unsubscribeOutputChannels", R"(["first"])");
    EXPECT_EQ(take(), (std::vector<std::string>{"second fail 100586", "ok []"}));
}

TEST_F(ProcessWrapperTest, TheCodecTurnsTheProcessBytesIntoUtf8AndAnUnknownOneIsRefused)
{
    start("/bin/cat", {});
    call("QProcess::subscribeOutputChannels", R"([0,"s"])");
    take();
    // "Ã¤" goes out in Latin-1 as the bytes C3 A4, which come back as the same two characters.
    call("QProcess::writeChannel", "[\"\xC3\x83\xC2\xA4\"]");
    awaitOutput();
    call("QProcess::setTextCodec", R"(["UTF-8"])");
    call("QProcess::setTextCodec", R"(["no-such-codec"])");
    EXPECT_EQ(take(), (std::vector<std::string>{"ok []", wrapperChunk(0, "\xC3\x83\xC2\xA4"), "ok []", "fail 100580"}));
    call("QProcess::writeChannel", "[\"\xC3\xA4\"]");
    awaitOutput();
    EXPECT_EQ(take(), (std::vector<std::string>{"ok []", wrapperChunk(1, "\xC3\xA4")}));
}

// A child that writes a character in two pieces, on each channel: the piece a read ends with
// waits for the rest and the character arrives whole.
TEST_F(ProcessWrapperTest, ACharacterCutBetweenTwoReadsArrivesWhole)
{
    start("/bin/sh", {"-c", "read go; printf '\\303'; sleep 0.3; printf '\\244'; "
                            "printf '\\303' >&2; sleep 0.3; printf '\\244' >&2"});
    call("QProcess::setTextCodec", R"(["UTF-8"])");
    call("QProcess::writeChannel", R"(["go\n"])");
    worker.run([&] { process->waitForFinished(10000); });
    std::map<ChannelType, std::string> texts;
    worker.run([&] {
        for (const auto& chunk : rmi->get(0, Output::cNone))
            texts[chunk.second.channel] += chunk.second.text;
    });
    EXPECT_EQ(texts[StdOut], "\xC3\xA4");
    EXPECT_EQ(texts[ErrOut], "\xC3\xA4");
}

// Each write is encoded on its own, and none brings a byte order mark into the child's input.
TEST_F(ProcessWrapperTest, InputWrittenInPiecesCarriesNoByteOrderMark)
{
    const struct {
        const char* codec;
        std::string bytes;
    } cases[] = {
        {"UTF-8", "a\nb\n"},
        {"UTF-16LE", std::string("a\0\n\0b\0\n\0", 8)},
        {"UTF-16BE", std::string("\0a\0\n\0b\0\n", 8)},
    };
    const test_support::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string received = folder.path() + "/" + c.codec;
        start("/bin/sh", {"-c", QString("head -c %1 > '%2'").arg(c.bytes.size()).arg(QString::fromStdString(received))});
        call("QProcess::setTextCodec", std::string(R"([")") + c.codec + R"("])");
        call("QProcess::writeChannel", R"(["a\n"])");
        call("QProcess::writeChannel", R"(["b\n"])");
        worker.run([&] { process->waitForFinished(10000); });
        EXPECT_EQ(test_support::readFile(received), c.bytes);
        worker.run([&] {
            rmi.reset();
            process.reset();
            server->onShutdownBegin();
            server.reset();
        });
    }
}

TEST_F(ProcessWrapperTest, TerminateFiresTheFinishRequestOnceAndTheEndReachesStateSubscribers)
{
    start("/bin/sleep", {"30"});
    call("QProcess::subscribeProcessState", R"(["watch"])", "watch ");
    EXPECT_EQ(take(), std::vector<std::string>{"watch ok " + service::messageHolding(PsState(process))});
    call("QProcess::terminate", "[]");
    call("QProcess::terminate", "[]");
    worker.run([&] { process->waitForFinished(10000); });
    const std::vector<std::string> seen = take();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "ok []");
    EXPECT_EQ(seen[1], "ok []");
    // Ended by its signal, which the process object reports as a crash with the signal's number.
    EXPECT_EQ(seen.back(), R"(watch ok [["1.0","hx_CouldNotExecuteProcess","NotRunning","CrashExit",15]])");
    EXPECT_EQ(finishRequests, 1);
}

TEST_F(ProcessWrapperTest, AFinishedProcessReportsItsCodeAndBadCallsGetAClearRefusal)
{
    start("/bin/sh", {"-c", "exit 3"});
    worker.run([&] { process->waitForFinished(10000); });
    call("QProcess::subscribeProcessState", R"(["late"])");
    call("QProcess::subscribeOutputChannels", R"(["late"])");
    call("QProcess::subscribeOutputChannels", R"([0])");
    call("QProcess::writeChannel", R"([7])");
    EXPECT_EQ(take(), (std::vector<std::string>{R"(ok [["1.0","hx_UnknownOsError","NotRunning","NormalExit",3]])",
                                                "fail 100518", "fail 100518", "fail 100518"}));

    // The methods stay with the server when the wrapper goes; a late call is still answered.
    worker.run([&] { rmi.reset(); });
    call("QProcess::terminate", "[]");
    EXPECT_EQ(take(), std::vector<std::string>{"fail 100499"});
}

TEST_F(ProcessWrapperTest, AClientInAnotherProcessWatchesAndWritesAndIsDroppedWhenGone)
{
    start("/bin/cat", {});
    worker.run([&] {
        server->listen([] { return service::endpointNameFrom(quvenal::STARTED_BY_USER_AS_INTERACTIVE); }, true);
    });
    ASSERT_TRUE(test_support::eventually(worker, [&] { return !server->listenAddr().empty(); }));
    OutputPump pump(*this);
    const int code = test_support::rerunTestProgram(
        "ProcessWrapperChild.Client",
        {{cWrapperRole, "client"}, {cWrapperConfig, config.path()}, {"XDG_RUNTIME_DIR", runtime.path()}});
    pump.stop();
    EXPECT_EQ(code, 0);

    // The client has gone with its subscription: the first answer that cannot reach it drops
    // it, once the server has seen the connection close.
    for (int push = 0; push < 5; ++push) {
        worker.run([&] {
            rmi->writeChannel("after\n");
            process->waitForReadyRead(1000);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    call("QProcess::unsubscribeOutputChannels", R"(["child"])");
    EXPECT_EQ(take(), std::vector<std::string>{"fail 100522"});

    call("QProcess::terminate", "[]");
    worker.run([&] { process->waitForFinished(10000); });
    EXPECT_EQ(finishRequests, 1);
    worker.run([&] { EXPECT_EQ(process->state(), QProcess::NotRunning); });
}

// The process endpoint reads each chunk from its RPC endpoint's parsed answer: the output
// reaches it whole, NUL bytes included, and bytes above ASCII as the codec's UTF-8.
TEST_F(ProcessWrapperTest, AnEndpointOverTheTokenListenerGetsTheOutputWhole)
{
    const std::string token = service::PsInfo::createToken();
    start("/bin/cat", {}, token);
    worker.run([&] { server->listen([] { return std::string("wrapper_test"); }, false); });
    ASSERT_TRUE(test_support::eventually(worker, [&] { return !server->listenAddr().empty(); }));
    sl::Url url;
    worker.run([&] { url = sl::Url(server->listenAddr()); });
    url.setPassphrase(token);
    OutputPump pump(*this);
    test_support::Worker client{"endpoint"};
    boost::shared_ptr<service::RpcPsEndpoint> endpoint;
    client.run([&] {
        endpoint = boost::make_shared<service::RpcPsEndpoint>(
            cWrapperUid, SmartPtr<service::NetworkConnectionService>(), "tester");
        endpoint->tryReconnect(url);
    });
    ASSERT_TRUE(test_support::eventually(client, [&] { return endpoint->isConnected(); }));
    // "\xC3\xBF\xC3\xA4" goes to the child in Latin-1 as the bytes FF E4.
    const std::string written = std::string("x\0y\n", 4) + "\xC3\xBF\xC3\xA4";
    client.run([&] { endpoint->writeChannel(written); });
    const auto held = [&] {
        std::ostringstream glued;
        glued << endpoint->get(0, Output::cNone);
        return glued.str();
    };
    EXPECT_TRUE(test_support::eventually(client, [&] { return held().size() >= written.size(); }));
    // The same listener named "localhost", which the connector, taking numbers only, reaches as
    // 127.0.0.1; the output received stays.
    sl::Url named = url;
    named.setServer("localhost");
    client.run([&] {
        EXPECT_EQ(held(), written);
        endpoint->tryReconnect(named);
    });
    EXPECT_TRUE(test_support::eventually(client, [&] { return endpoint->isConnected(); })) << "named localhost";
    client.run([&] {
        EXPECT_EQ(held(), written);
        // An address that names nothing drops the connection: the endpoint no longer says it is
        // connected, and the output received stays.
        endpoint->tryReconnect(sl::Url());
        EXPECT_FALSE(endpoint->isConnected());
        EXPECT_EQ(endpoint->lastConnectionState(), service::RpcPsEndpoint::NoConnection);
        EXPECT_EQ(held(), written);
        endpoint.reset();
    });
}

// Qt's process start hands on every descriptor opened without close-on-exec: the managed
// child gets only its standard streams.
TEST(ManagedProcessStart, TheChildHoldsOnlyItsStandardStreams)
{
    const int listener = test_support::inheritableListener();
    ASSERT_GT(listener, 2);
    service::ManagedProcess process;
    process.start("/bin/sleep", {"30"});
    ASSERT_TRUE(process.waitForStarted());
    const long child = static_cast<long>(process.processId());
    EXPECT_TRUE(test_support::becomes(child, "sleep"));
    EXPECT_TRUE(test_support::holdsOnlyStandardStreams(child));
    process.kill();
    process.waitForFinished();
    ::close(listener);

    service::ManagedProcess missing; // a failed start is still told
    missing.start("/nonexistent/program", QStringList());
    EXPECT_FALSE(missing.waitForStarted());
    EXPECT_EQ(missing.error(), QProcess::FailedToStart);
}

// The starting thread's mask reaches a forked child: a command started while SIGTERM is blocked
// there still ends on terminate().
TEST(ManagedProcessStart, TheChildStartsWithNoSignalBlockedAndEndsOnTerminate)
{
    service::ManagedProcess process;
    {
        const test_support::BlockedSignals blocked({SIGTERM, SIGUSR1});
        process.start("/bin/sleep", {"30"});
    }
    ASSERT_TRUE(process.waitForStarted());
    const long child = static_cast<long>(process.processId());
    ASSERT_TRUE(test_support::becomes(child, "sleep"));
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    std::string line;
    while (std::getline(status, line) && line.rfind("SigBlk:", 0) != 0) {
    }
    EXPECT_EQ(line, "SigBlk:\t0000000000000000");
    process.terminate();
    const bool ended = process.waitForFinished(10000);
    EXPECT_TRUE(ended) << "SIGTERM did not end the command";
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
}

// The command's environment is this process's own, byte for byte, but for what the process set
// for itself alone: a value that is no text in the locale's encoding (a home folder's Latin-1
// name under UTF-8) reaches it as it is.
TEST(ManagedProcessStart, TheChildGetsTheEnvironmentsBytesAsTheyAreButTheEntriesOfThisProcessAlone)
{
    QTextCodec* const localeCodec = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const test_support::EnvGuard home("MELKO_TEST_LATIN1_HOME");
    const test_support::EnvGuard own("MELKO_TEST_OWN_PLATFORM");
    ::setenv("MELKO_TEST_LATIN1_HOME", "/home/j\xfcrgen", 1);
    hx::io::setForThisProcessOnly("MELKO_TEST_OWN_PLATFORM", "offscreen");
    const test_support::TempFolder folder;
    const std::string written = folder / "environment";
    service::ManagedProcess process;
    process.start("/bin/sh", {"-c", "printf '%s|%s' \"$MELKO_TEST_LATIN1_HOME\" \"${MELKO_TEST_OWN_PLATFORM-none}\" > \"$0\"",
                              QString::fromStdString(written)});
    EXPECT_TRUE(process.waitForFinished(10000));
    QTextCodec::setCodecForLocale(localeCodec);
    EXPECT_EQ(test_support::readFile(written), "/home/j\xfcrgen|none");
}

TEST(ProcessWrapperChild, Client)
{
    if (!std::getenv(cWrapperRole))
        GTEST_SKIP() << "played by a second process of ProcessWrapperTest";
    wrapperUseConfigFolder(std::getenv(cWrapperConfig));
    const quvenal::PrivilegeOfProcess privilege = quvenal::STARTED_BY_USER_AS_INTERACTIVE;
    test_support::Worker worker{"wrapper client"};
    SmartPtr<service::IPC_ClientService> client;
    test_support::CallRecorder output, calls;
    worker.run([&] {
        client = new service::IPC_ClientService;
        client->onCreationDone();
        client->connect(privilege);
    });
    ASSERT_TRUE(test_support::eventually(worker, [&] { return client->isConnected(privilege); }));
    const auto rpc = [&](const std::string& method, const std::string& params) {
        worker.run([&] {
            client->rpc(privilege, service::middleware::Addr("", method), params, calls.onResult(), calls.onFailure());
        });
    };
    worker.run([&] {
        client->res(privilege, service::middleware::Addr("", "QProcess::subscribeOutputChannels"), R"([0,"child"])",
                    output.onResult(), output.onFailure());
    });
    ASSERT_TRUE(output.waitForOutcomes(1, 15));
    rpc("QProcess::writeChannel", R"(["hello\n"])");
    ASSERT_TRUE(output.waitForOutcomes(2, 15));
    rpc("QProcess::setTextCodec", R"(["UTF-8"])");
    ASSERT_TRUE(calls.waitForOutcomes(2, 15));
    rpc("QProcess::writeChannel", "[\"\xC3\xA4\"]");
    ASSERT_TRUE(output.waitForOutcomes(3, 15));
    ASSERT_TRUE(calls.waitForOutcomes(3, 15));

    const std::vector<std::string> pushed = output.results();
    ASSERT_EQ(pushed.size(), 3u);
    EXPECT_EQ(pushed[0], R"([["1.0",[]]])");
    EXPECT_EQ(pushed[1], R"([["1.0",[[0,["1.0",0,"StdOut","hello\n"]]]]])");
    EXPECT_EQ(wrapperRead<Output>(pushed[2]).at(1).text, "\xC3\xA4");
    EXPECT_EQ(calls.results(), std::vector<std::string>(3, "[]"));
    worker.run([&] {
        client->onShutdownBegin();
        client.reset();
    });
}
