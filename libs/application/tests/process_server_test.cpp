// The process server: the agent's argument vector piece by piece, the refusals that start
// nothing, fresh uids of the version-4 pattern, the table following the live records of this
// program with one forwarding request per entry and announcement, and the ending of agents
// that checks each record's process first.
#include "doubles/RecordingExecuteService.h"
#include "io/SettingsPersister.h"
#include "network/PortRedirectionService.h"
#include "remote_process/PsExecArguments.h"
#include "service/ServiceRepository.h"
#include "service/private/PsServerServiceImpl.h"
#include "support/Eventually.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

using service::PsExecArguments::Pairs;

namespace {

const std::string cServerUid = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::vector<std::string> serverArgsOf(service::PsFinishMode finish, const std::string& w, const std::string& company,
                                const Pairs& custom, const std::string& command, const std::string& arguments)
{
    std::vector<std::string> out{"untouched"};
    if (service::PsServerServiceImpl::buildArgs(finish, w, cServerUid, company, custom, command, arguments, out) !=
        hx::NoError)
        return out;
    return out;
}

} // namespace

TEST(ProcessServerArguments, EveryPieceIsItsOwnArgumentAndOnlyTheGivenOptionalPartsAppear)
{
    const std::vector<std::string> head{"--StartMode", "AsPsExec", "--finish"};
    struct Case {
        service::PsFinishMode finish;
        std::string w, company;
        Pairs custom;
        std::string command, arguments;
        std::vector<std::string> tail;
    };
    const std::string escaped = service::PsExecArguments::customText({{"a\"b", "x&y 'z'"}});
    for (const Case& c : std::vector<Case>{
             {service::ByRequest, "", "", {}, "/bin/cat", "", {"ByRequest", "--uid", cServerUid, "--", "/bin/cat"}},
             {service::IfCmdFinishes, "/tmp/a b", "", {}, "'/bin/my tool'", "-x \"one two\" --StartMode",
              {"IfCmdFinishes", "-w", "/tmp/a b", "--uid", cServerUid, "--", "/bin/my tool", "-x", "one two",
               "--StartMode"}},
             {service::IfParentFinishes, "", "Company_1-x", {{"a\"b", "x&y 'z'"}}, "/bin/sleep", "30",
              {"IfParentFinishes", "--uid", cServerUid, "--companyId", "Company_1-x", "--custom", escaped, "--",
               "/bin/sleep", "30"}},
         }) {
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(serverArgsOf(c.finish, c.w, c.company, c.custom, c.command, c.arguments), expected) << c.command;
    }
    // The custom text has no quote or angle bracket left bare, and reads back exactly.
    EXPECT_EQ(escaped.find_first_of("\"'<>"), std::string::npos) << escaped;
    Pairs back;
    ASSERT_TRUE(service::PsExecArguments::customFromText(escaped, back));
    EXPECT_EQ(back, (Pairs{{"a\"b", "x&y 'z'"}}));
}

TEST(ProcessServerArguments, ABadUidCompanyFolderOrCommandBuildsNothing)
{
    struct Case {
        std::string uid, company, w, command;
    };
    for (const Case& c : std::vector<Case>{{"0f8fad5b-d9cb-369f-a165-70867728950e", "", "", "/bin/cat"},
                                           {"0f8fad5b-d9cb-469f-a165-70867728950", "", "", "/bin/cat"},
                                           {"--StartMode-AsClient-xxxxxxxxxxxxxxxxx", "", "", "/bin/cat"},
                                           {cServerUid, "a b", "", "/bin/cat"},
                                           {cServerUid, "-I", "", "/bin/cat"},
                                           {cServerUid, "x;y", "", "/bin/cat"},
                                           {cServerUid, "", "-I/etc", "/bin/cat"},
                                           {cServerUid, "", "", ""}}) {
        std::vector<std::string> out{"untouched"};
        EXPECT_EQ(service::PsServerServiceImpl::buildArgs(service::ByRequest, c.w, c.uid, c.company, {}, c.command,
                                                          "", out),
                  hx::hx_WrongParameter)
            << c.uid << " " << c.company << " " << c.w;
        EXPECT_EQ(out, std::vector<std::string>{"untouched"});
    }
}

namespace {

class ServerTerminatingExecute : public test_support::RecordingExecuteService {
public:
    void terminateProcess(long processId, const Done& success, const Failed&) override
    {
        terminated.push_back(processId);
        success();
    }
    std::vector<long> terminated;
};

class ServerForwardingDouble : public service::PortRedirectionService {
public:
    void addLocalPortForwarding(const sl::Url&, const UrlCallback&, const FailureCallback&) override {}
    void addRemotePortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                 const FailureCallback& onFailure) override
    {
        requests.push_back({url, onSuccess, onFailure});
    }
    bool isWorking() const override { return working; }

    struct Request {
        sl::Url url;
        UrlCallback answer;
        FailureCallback failure;
    };
    std::vector<Request> requests;
    bool working = false;
};

struct ProcessServerChanges : hx::delegate::CallBack {
    void onChange() { ++changes; }
    std::atomic<int> changes{0};
};

// A process server on a worker with doubles of the execution and the redirection service;
// the program it starts is /bin/sleep, so that real sleeping children stand for its agents.
class ProcessServerTest : public ::testing::Test {
protected:
    ProcessServerTest()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(config.path()));
        worker.run([&] {
            execute = new ServerTerminatingExecute;
            forwarding = new ServerForwardingDouble;
            repository = std::make_unique<service::ServiceRepository>();
            repository->registerType(service::ExecuteService::cTypeName, SmartPtr<service::Service>(execute));
            repository->registerType(service::PortRedirectionService::cTypeName, SmartPtr<service::Service>(forwarding));
            repository->registerType<service::PsServerServiceImpl>();
            server = repository->instance<service::PsServerServiceImpl>();
            server->setAppWrapper("/bin/sleep");
            server->getChangeEvent().connect(&counter, &ProcessServerChanges::onChange);
        });
    }
    ~ProcessServerTest() override
    {
        worker.run([&] {
            server.reset();
            execute.reset();
            forwarding.reset();
            repository.reset();
        });
        for (QProcess* child : children) {
            child->kill();
            child->waitForFinished(5000);
            delete child;
        }
    }
    // A live process of the wrapper program with its record in the store.
    service::PsInfo startRecorded(const std::string& uid, const std::string& host = "/bin/sleep")
    {
        auto* child = new QProcess;
        child->start("/bin/sleep", {"30"});
        child->waitForStarted(10000);
        children.push_back(child);
        service::PsInfo record = service::PsInfo::create(uid, child->processId(), "/bin/cat", host,
                                                         sl::Url("127.0.0.1:" + std::to_string(40000 + children.size())),
                                                         service::ByRequest, "", {});
        record.token = service::PsInfo::createToken();
        write(record);
        return record;
    }
    // Written on the server's thread, as an agent's record arrives whole: the stores of one
    // file in one process share Qt's unsaved changes, so a scan's save on the server's thread
    // could otherwise save a record written half and drop it as one of another program.
    void write(const service::PsInfo& record)
    {
        worker.run([&] {
            const service::PsInfo::Store store = service::PsInfo::openStore();
            record.write(*store);
        });
    }
    std::set<std::string> storedUids()
    {
        std::set<std::string> uids;
        const service::PsInfo::Store store = service::PsInfo::openStore();
        for (const service::PsInfo& record : service::PsInfo::findPsInfos(*store))
            uids.insert(record.uid);
        return uids;
    }
    void scan()
    {
        worker.run([&] { server->scanRunningProcesses(); });
        worker.run([] {});
    }

    test_support::TempFolder config;
    test_support::Worker worker{"process server"};
    std::unique_ptr<service::ServiceRepository> repository;
    SmartPtr<ServerTerminatingExecute> execute;
    SmartPtr<ServerForwardingDouble> forwarding;
    SmartPtr<service::PsServerServiceImpl> server;
    std::vector<QProcess*> children;
    ProcessServerChanges counter;
    std::atomic<int>& changes = counter.changes;
};

} // namespace

TEST_F(ProcessServerTest, EachStartGetsAFreshUidAndARefusedOneStartsNothingAndIsReported)
{
    std::vector<std::pair<hx::ErrorID, std::string>> answers;
    const auto record = [&](hx::ErrorID error, const std::string& uid) { answers.emplace_back(error, uid); };
    worker.run([&] {
        for (int i = 0; i < 2; ++i)
            server->runAs("/bin/cat", "", "", {}, -2, 1, 0, "IfCmdFinishes", "Company", {}, record);
        server->runAs("/bin/cat", "", "", {}, -2, 1, 0, "IfCmdFinishes", "Company & Co", {}, record);
        server->runAs("/bin/cat", "", "", {}, -2, 1, 0, "Sometimes", "", {}, record);
    });
    worker.run([] {});
    ASSERT_EQ(execute->starts.size(), 2u);
    std::set<std::string> uids;
    for (const auto& start : execute->starts) {
        EXPECT_EQ(start.program, "/bin/sleep");
        const std::string& uid = start.arguments.at(5);
        EXPECT_TRUE(service::PsExecArguments::isUid(uid)) << uid;
        EXPECT_EQ(uid[19], 'y');
        uids.insert(uid);
    }
    EXPECT_EQ(uids.size(), 2u);
    EXPECT_EQ(answers, (std::vector<std::pair<hx::ErrorID, std::string>>{{hx::hx_WrongParameter, ""},
                                                                         {hx::hx_WrongParameter, ""}}));
    // The agent's start is reported: its uid once it started, the error and no uid otherwise.
    worker.run([&] {
        execute->starts[0].started(hx::NoError, 77);
        execute->starts[1].started(hx::hx_CouldNotExecuteProcess, -1);
    });
    worker.run([] {});
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[2], std::make_pair(hx::NoError, execute->starts[0].arguments.at(5)));
    EXPECT_EQ(answers[3], std::make_pair(hx::hx_CouldNotExecuteProcess, std::string()));
}

TEST_F(ProcessServerTest, TheTableFollowsTheLiveRecordsOfThisProgramWithOneForwardingEach)
{
    const service::PsInfo first = startRecorded("a0000000-0000-4000-y000-000000000001");
    const service::PsInfo foreign = startRecorded("a0000000-0000-4000-y000-000000000002", "/bin/cat");
    service::PsInfo gone = first;
    gone.uid = "a0000000-0000-4000-y000-000000000003";
    gone.pid = 999999999;
    write(gone);
    scan();
    worker.run([&] {
        ASSERT_EQ(server->getPsConst().size(), 1u);
        EXPECT_EQ(server->getPsConst().begin()->first, first);
        ASSERT_EQ(forwarding->requests.size(), 1u);
        EXPECT_TRUE(forwarding->requests[0].url.equals(first.local_url));
    });
    EXPECT_EQ(storedUids(), std::set<std::string>{first.uid});
    const int before = changes;
    worker.run([&] {
        forwarding->requests[0].answer(sl::Url("server.example:6001"));
        forwarding->requests[0].answer(sl::Url("server.example:6001"));
    });
    worker.run([] {});
    worker.run([] {});
    EXPECT_EQ(changes, before + 1);
    worker.run([&] { EXPECT_EQ(server->getPsConst().begin()->second.getPortAsInt(), 6001); });

    // An entry without address gets one new request per announcement of a working redirection.
    const service::PsInfo second = startRecorded("a0000000-0000-4000-y000-000000000004");
    scan();
    worker.run([&] {
        forwarding->working = true;
        forwarding->notifyChange();
    });
    worker.run([] {});
    worker.run([&] {
        ASSERT_EQ(forwarding->requests.size(), 3u);
        EXPECT_TRUE(forwarding->requests[2].url.equals(second.local_url));
    });

    // The next scan after an agent ended drops its record and entry and announces it.
    const int beforeEnd = changes;
    children[0]->kill();
    children[0]->waitForFinished(5000);
    scan();
    worker.run([] {});
    EXPECT_GT(changes, beforeEnd);
    worker.run([&] {
        EXPECT_EQ(server->getPsConst().size(), 1u);
        EXPECT_FALSE(server->has(first.uid));
    });
    EXPECT_EQ(storedUids(), std::set<std::string>{second.uid});

    // An agent withdraws its record before it has ended: the entry goes with the record. The
    // store's observer may scan on its own as soon as the record is gone, so the count is taken
    // before.
    const int beforeWithdrawal = changes;
    {
        const service::PsInfo::Store store = service::PsInfo::openStore();
        second.remove(*store);
    }
    scan();
    EXPECT_GT(changes, beforeWithdrawal);
    worker.run([&] { EXPECT_TRUE(server->getPsConst().empty()); });
    (void)foreign;
}

// A change of the server's address while an entry's forwarding is asked for makes the entry ask
// again, for the new address; the tunnel answers each request on its own, in any order. Once the
// new request answered, the earlier one's late failure takes nothing and its late success, a
// forwarding to the server's former address, replaces nothing.
TEST_F(ProcessServerTest, LateAnswersOfAnEntrysEarlierRequestChangeNothingOnceItAskedAgain)
{
    worker.run([&] { forwarding->working = true; });
    const service::PsInfo record = startRecorded("a0000000-0000-4000-y000-000000000001");
    scan();
    worker.run([&] { forwarding->notifyChange(); });
    worker.run([] {});
    worker.run([&] {
        ASSERT_EQ(forwarding->requests.size(), 2u);
        forwarding->requests[1].answer(sl::Url("10.0.0.6:6002"));
    });
    worker.run([] {});
    const auto expectNewForwarding = [&](const char* late) {
        worker.run([] {});
        worker.run([&] {
            EXPECT_TRUE(server->getPsConst().at(record).equals(sl::Url("10.0.0.6:6002")))
                << late << " made it " << server->getPsConst().at(record).toString();
        });
    };
    worker.run([&] { forwarding->requests[0].failure(hx::hx_UnknownOsNetworkError); });
    expectNewForwarding("the late failure");
    worker.run([&] { forwarding->requests[0].answer(sl::Url("10.0.0.5:6001")); });
    expectNewForwarding("the late success");
    // The current request's own loss still takes the address.
    worker.run([&] { forwarding->requests[1].failure(hx::sl_ConnectionClosed); });
    worker.run([] {});
    worker.run([&] { EXPECT_FALSE(server->getPsConst().at(record).isValidAddress()); });
}

TEST_F(ProcessServerTest, EndingAllEndsOnlyLiveAgentsOfThisProgram)
{
    const service::PsInfo live = startRecorded("a0000000-0000-4000-y000-000000000001");
    startRecorded("a0000000-0000-4000-y000-000000000002", "/bin/cat");
    service::PsInfo reused = live;
    reused.uid = "a0000000-0000-4000-y000-000000000003";
    reused.pid = ::getpid(); // a live process of another program
    write(reused);
    worker.run([&] { server->terminateAllPsOf(-2); });
    worker.run([] {});
    EXPECT_EQ(execute->terminated, std::vector<long>{static_cast<long>(live.pid)});
}
