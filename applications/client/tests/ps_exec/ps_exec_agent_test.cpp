// The process-execution agent as the real client program: it runs /bin/cat, /bin/sleep or a
// stub command below a stub parent, serves the command over its token-guarded loopback
// listener to this test process, publishes and withdraws its record in the per-user store and
// ends by its finish policy.
#include "io/SettingsPersister.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "remote_process/PsExecArguments.h"
#include "remote_process/PsInfo.h"
#include "remote_process/ProcessOutput.h"
#include "remote_process/PsClientService.h"
#include "remote_process/RpcPsEndpoint.h"
#include "service/ServiceRepository.h"
#include "service/LocalConnectionService.h"
#include "startup/ProductInfo.h"
#include "support/CallRecorder.h"
#include "support/Eventually.h"
#include "support/QtLeakSuppressions.h"
#include "support/TempFolder.h"
#include "support/ThreadStacks.h"
#include "support/Worker.h"
#include "transport/Channels/SessionTokenLines.h"

#include <QFile>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <thread>
#include <utility>

namespace {

const std::string cUid = "a1b2c3d4-e5f6-4a7b-y8c9-0d1e2f3a4b5c";

std::string canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? resolved : "";
}

// Whether the process ends (or has ended) within the time, watched through its pidfd.
bool endsWithin(pid_t pid, int ms)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return true;
    pollfd watched{fd, POLLIN, 0};
    const bool ended = ::poll(&watched, 1, ms) == 1;
    ::close(fd);
    return ended;
}

std::vector<std::string> linesOf(const std::string& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A JSON-RPC client of the agent's listener on a worker thread of this process.
class AgentClient {
public:
    explicit AgentClient(const sl::Url& url)
    {
        worker.run([&] {
            network = new service::LocalConnectionService;
            boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
                new service::middleware::LocalConnectionFactory(url, network));
            endpoint = new service::middleware::RpcEndpointOverTransportLayer(network, factory, 15000);
            endpoint->onCreationDone();
            endpoint->home("agent_test");
        });
    }
    ~AgentClient()
    {
        worker.run([&] {
            endpoint->onShutdownBegin();
            endpoint.reset();
            network.reset();
        });
    }
    bool connects() { return test_support::eventually(worker, [&] { return endpoint->isConnected(); }); }
    void rpc(const std::string& method, const std::string& params, test_support::CallRecorder& calls)
    {
        worker.run([&] {
            endpoint->rpc(service::middleware::Addr("", method), params, calls.onResult(), calls.onFailure());
        });
    }
    void res(const std::string& method, const std::string& params, test_support::CallRecorder& calls)
    {
        worker.run([&] {
            endpoint->res(service::middleware::Addr("", method), params, calls.onResult(), calls.onFailure());
        });
    }

    test_support::Worker worker{"agent client"};
    SmartPtr<service::LocalConnectionService> network;
    SmartPtr<service::middleware::RpcEndpointOverTransportLayer> endpoint;
};

// The agent started by a stub parent, in folders of its own.
class PsExecAgentTest : public ::testing::Test {
protected:
    PsExecAgentTest()
    {
        ::setenv("MELKO_SHARED_ROOT", shared.path().c_str(), 1);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(config.path()));
    }
    ~PsExecAgentTest() override
    {
        if (agent > 0 && !endsWithin(agent, 0))
            ::kill(agent, SIGKILL);
        parent.kill();
        parent.waitForFinished(5000);
    }

    // Starts the agent with the options, "--" and the command, and the Qt platform (none when
    // null); false when the parent did not report the agent's id.
    bool startAgent(const std::vector<std::string>& options, const std::vector<std::string>& command,
                    const char* platform = "offscreen")
    {
        QStringList arguments{"parent", MELKO_CLIENT_PATH, "--StartMode", "AsPsExec"};
        for (const std::string& option : options)
            arguments << QString::fromStdString(option);
        arguments << "--";
        for (const std::string& word : command)
            arguments << QString::fromStdString(word);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
        environment.insert("MELKO_SHARED_ROOT", QString::fromStdString(shared.path()));
        environment.remove("QT_QPA_PLATFORM");
        if (platform)
            environment.insert("QT_QPA_PLATFORM", platform);
        environment.insert("LSAN_OPTIONS", QString::fromStdString(test_support::childLeakOptions(work.path())));
        parent.setProcessEnvironment(environment);
        parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        parent.start(MELKO_PS_EXEC_STUB, arguments);
        if (!parent.waitForReadyRead(10000))
            return false;
        agent = static_cast<pid_t>(parent.readLine().trimmed().toLong());
        return agent > 0;
    }
    // Collects the agent through its parent: its exit code, or -1.
    int agentExitCode()
    {
        // The agent shares the parent's output: its own lines come first.
        parent.write("wait\n");
        while (parent.canReadLine() || parent.waitForReadyRead(30000)) {
            const QByteArray line = parent.readLine().trimmed();
            if (line.startsWith("exit "))
                return line.mid(5).toInt();
        }
        return -1;
    }
    void endParent()
    {
        parent.write("end\n");
        parent.waitForFinished(10000);
    }
    std::set<service::PsInfo> records()
    {
        SettingsPersister store(QSettings::IniFormat, QSettings::UserScope, SettingsPersister::cCompanyName, "melko");
        return service::PsInfo::findPsInfos(store);
    }
    // The agent's record once it is there (uid empty when it did not come within 40 s).
    service::PsInfo awaitRecord()
    {
        for (int i = 0; i < 4000; ++i) {
            for (const service::PsInfo& record : records())
                if (record.pid == agent)
                    return record;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        test_support::printThreadStacks(agent, "the agent wrote no record within 40 s");
        return service::PsInfo();
    }
    sl::Url withToken(const service::PsInfo& record, const std::string& token)
    {
        sl::Url url = record.local_url;
        url.setPassphrase(token);
        return url;
    }

    test_support::EnvGuard sharedRoot{"MELKO_SHARED_ROOT"};
    test_support::TempFolder config, runtime, shared, work;
    QProcess parent;
    pid_t agent = -1;
};

} // namespace

TEST_F(PsExecAgentTest, ServesTheCommandOnlyToTokenHoldersAndEndsAfterAFinishRequest)
{
    const service::PsInfo::Pairs custom{{"a\"b", "x&y"}, {"state", "<1>"}};
    ASSERT_TRUE(startAgent({"--uid", cUid, "--companyId", "Company_7-x", "--custom",
                            service::PsExecArguments::customText(custom)},
                           {"/bin/cat"}));
    const service::PsInfo record = awaitRecord();
    ASSERT_EQ(record.uid, cUid);
    EXPECT_EQ(record.path, "/bin/cat");
    EXPECT_EQ(canonical(record.host), canonical(MELKO_CLIENT_PATH));
    EXPECT_EQ(record.finish, service::ByRequest);
    EXPECT_EQ(record.creator, "Company_7-x");
    EXPECT_EQ(record.custom, custom);
    EXPECT_EQ(record.local_url.getServer(), "127.0.0.1");
    EXPECT_GT(record.local_url.getPortAsInt(), 0);
    EXPECT_EQ(record.token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(record.token.size(), 32u);
    EXPECT_TRUE(record.isRunning());

    // Without the token the connection is closed before a call is read; a wrong one never opens.
    test_support::CallRecorder tokenless, wrongOutput;
    AgentClient withoutToken(record.local_url);
    withoutToken.rpc("QProcess::writeChannel", R"(["sneaked in\n"])", tokenless);
    AgentClient wrongToken(withToken(record, std::string(32, '0')));
    ASSERT_TRUE(tokenless.waitForOutcomes(1, 20));
    EXPECT_TRUE(tokenless.results().empty());

    // The recorders outlive the client, whose ending may still answer their calls.
    test_support::CallRecorder output, state, calls;
    AgentClient client(withToken(record, record.token));
    ASSERT_TRUE(client.connects());
    EXPECT_FALSE(wrongToken.endpoint->isConnected());
    client.res("QProcess::subscribeOutputChannels", R"([0,"test"])", output);
    ASSERT_TRUE(output.waitForOutcomes(1));
    client.rpc("QProcess::writeChannel", R"(["hello\n"])", calls);
    ASSERT_TRUE(output.waitForOutcomes(2));
    service::Output hello;
    hello.insert({0, StdOut, "hello\n"});
    EXPECT_EQ(output.results().at(1), service::messageHolding(hello));

    client.res("QProcess::subscribeProcessState", R"(["test"])", state);
    client.rpc("QProcess::terminate", "[]", calls);
    ASSERT_TRUE(state.waitForOutcomes(2, 20));
    EXPECT_EQ(agentExitCode(), 0);
    EXPECT_TRUE(records().empty());
}

namespace {

// A bare connection to the agent's listener that has presented the token and had it accepted
// (-1 when not); every read waits at most 20 s.
int connectWithToken(const service::PsInfo& record)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const timeval patience{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(record.local_url.getPortAsInt()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string token = sl::SessionTokenLines::tokenLine(record.token);
    const std::string accepted = sl::SessionTokenLines::answerLine(true);
    std::string answer(accepted.size(), '\0');
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, token.data(), token.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(token.size()) ||
        ::recv(fd, answer.data(), answer.size(), MSG_WAITALL) != static_cast<ssize_t>(answer.size()) ||
        answer != accepted) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What has arrived on the connection, and whether its end has arrived too.
std::pair<std::string, bool> receivedSoFar(int fd)
{
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return {received, n == 0};
        received.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

// The agent withdraws its record only after it has ended its connections, each once its last
// bytes have left: a requester drops its connection when the record goes, and the command's
// last state must have reached it by then. This peer keeps its side open, so the agent
// lingers on the connection before it withdraws the record.
TEST_F(PsExecAgentTest, TheRecordGoesOnlyAfterTheLastStateAndTheConnectionsEndHaveLeft)
{
    ASSERT_TRUE(startAgent({"--uid", cUid}, {"/bin/cat"}));
    ASSERT_EQ(awaitRecord().uid, cUid);
    const int fd = connectWithToken(awaitRecord());
    ASSERT_GE(fd, 0);
    const std::string calls = R"({"method":"/QProcess::subscribeProcessState","params":["raw"],"id":["raw",1]})"
                              "\n"
                              R"({"method":"/QProcess::terminate","params":[],"id":["raw",2]})"
                              "\n";
    ASSERT_EQ(::send(fd, calls.data(), calls.size(), MSG_NOSIGNAL), static_cast<ssize_t>(calls.size()));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!records().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(records().empty());
    const auto [received, ended] = receivedSoFar(fd);
    EXPECT_TRUE(ended);
    EXPECT_NE(received.find(R"("NotRunning")"), std::string::npos) << received;
    ::close(fd);
    EXPECT_EQ(agentExitCode(), 0);
}

namespace {

// The children of a process, read from /proc.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> found;
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    for (pid_t child; in >> child;)
        found.push_back(child);
    return found;
}

enum class Step { EndParent, StillRuns, Ends, Kill };

struct FinishCase {
    const char* finish;
    std::vector<std::string> command;
    std::vector<Step> steps;
};

} // namespace

TEST_F(PsExecAgentTest, EachFinishPolicyEndsTheAgentOnlyOnceItsConditionsHaveOccurred)
{
    using S = Step;
    const std::vector<FinishCase> cases{
        {"ByRequest", {"/bin/true"}, {S::StillRuns, S::EndParent, S::StillRuns, S::Kill, S::Ends}},
        {"IfCmdFinishes", {"/bin/sleep", "0.3"}, {S::Ends}},
        {"IfCmdFinishes", {"/bin/true"}, {S::Ends}},
        {"IfParentFinishes", {"/bin/sleep", "30"}, {S::StillRuns, S::EndParent, S::Ends}},
        {"IfParentAndCmdFinishes", {"/bin/sleep", "1"}, {S::EndParent, S::StillRuns, S::Ends}},
        {"IfParentAndCmdFinishes", {"/bin/true"}, {S::StillRuns, S::EndParent, S::Ends}},
    };
    for (const FinishCase& c : cases) {
        SCOPED_TRACE(std::string(c.finish) + " " + c.command.front());
        parent.kill();
        parent.waitForFinished(5000);
        ASSERT_TRUE(startAgent({"--finish", c.finish, "--uid", cUid}, c.command));
        // The command's end is part of several cases: the record shows the agent has got that far.
        if (c.steps.front() != S::Ends) {
            ASSERT_EQ(awaitRecord().uid, cUid);
        }
        const std::vector<pid_t> command = childrenOf(agent);
        for (Step step : c.steps) {
            switch (step) {
            case S::EndParent:
                endParent();
                break;
            case S::StillRuns:
                EXPECT_FALSE(endsWithin(agent, 400));
                break;
            case S::Ends:
                EXPECT_TRUE(endsWithin(agent, 20000));
                break;
            case S::Kill: {
                const service::PsInfo record = awaitRecord();
                test_support::CallRecorder calls;
                AgentClient client(withToken(record, record.token));
                ASSERT_TRUE(client.connects());
                client.rpc("QProcess::kill", "[]", calls);
                client.rpc("QProcess::kill", "[]", calls);
                EXPECT_TRUE(calls.waitForOutcomes(2));
                break;
            }
            }
        }
        // A command still running when the agent ends goes with it; the record goes too.
        for (pid_t child : command)
            EXPECT_TRUE(endsWithin(child, 10000)) << child;
        EXPECT_TRUE(records().empty());
    }
}

// A killed agent cannot end its command, and its record goes with the next scan: the command,
// running with the user's rights, would be out of every supporter's reach.
TEST_F(PsExecAgentTest, AKilledAgentTakesItsCommandWithIt)
{
    ASSERT_TRUE(startAgent({"--finish", "IfCmdFinishes", "--uid", cUid}, {"/bin/sleep", "30"}));
    ASSERT_EQ(awaitRecord().uid, cUid);
    const std::vector<pid_t> command = childrenOf(agent);
    ASSERT_FALSE(command.empty());
    ::kill(agent, SIGKILL);
    EXPECT_TRUE(endsWithin(agent, 10000));
    for (pid_t child : command)
        EXPECT_TRUE(endsWithin(child, 10000)) << child;
}

TEST_F(PsExecAgentTest, TheCommandGetsItsArgumentsWholeInItsFolderWithTheToolsFolderFilledIn)
{
    const std::string written = work / "arguments";
    ASSERT_TRUE(startAgent({"--finish", "IfCmdFinishes", "-w", work.path(), "--startPrivilege",
                            "STARTED_BY_USER_AS_INTERACTIVE"},
                           {MELKO_PS_EXEC_STUB, "args", written, "%tool_directory%/x", "%current_tool_directory%",
                            "$HOME", "a b", "\"quoted\"", "-la", "--uid", "&amp;"}));
    EXPECT_EQ(agentExitCode(), 0);
    EXPECT_EQ(linesOf(written),
              (std::vector<std::string>{work.path(), "args", written, melko::ProductInfo::getToolsRoot() + "/x",
                                        "%current_tool_directory%", "$HOME", "a b", "\"quoted\"", "-la", "--uid",
                                        "&amp;", "--startPrivilege", "STARTED_BY_USER_AS_INTERACTIVE"}));
}

// The agent draws off screen, having no window; the command's windows belong on the display, as
// the platform the agent was started with (or none, Qt's usual one) says.
TEST_F(PsExecAgentTest, TheCommandGetsTheQtPlatformTheAgentWasStartedWith)
{
    const std::string written = work / "platform";
    for (const char* platform : {static_cast<const char*>(nullptr), "minimal"}) {
        ASSERT_TRUE(startAgent({"--finish", "IfCmdFinishes", "--startPrivilege", "STARTED_BY_USER_AS_INTERACTIVE"},
                               {"/bin/sh", "-c", "printenv QT_QPA_PLATFORM > \"$0\"; exit 0", written}, platform));
        EXPECT_EQ(agentExitCode(), 0);
        endParent();
        EXPECT_EQ(linesOf(written), platform ? std::vector<std::string>{platform} : std::vector<std::string>{})
            << (platform ? platform : "none");
    }
}

TEST_F(PsExecAgentTest, ABadCommandLineOrACommandThatCannotStartEndsTheAgentWithAnErrorAndNoRecord)
{
    const std::string written = work / "arguments";
    const std::vector<std::string> stub{MELKO_PS_EXEC_STUB, "args", written};
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> command;
    };
    for (const Case& c : std::vector<Case>{{{"--uid", cUid}, {"/nonexistent/program"}},
                                           {{"--uid", "../../x"}, stub},
                                           {{"--uid", cUid, "--companyId", "a;b"}, stub},
                                           {{"--finish", "Sometimes"}, stub},
                                           {{"--custom", "&lt;custom"}, stub},
                                           {{"--uid", cUid, cUid}, stub},
                                           {{"--uid", cUid}, {}}}) {
        SCOPED_TRACE(c.options.back() + " " + (c.command.empty() ? "" : c.command.front()));
        parent.kill();
        parent.waitForFinished(5000);
        ASSERT_TRUE(startAgent(c.options, c.command));
        EXPECT_EQ(agentExitCode(), 1);
        EXPECT_TRUE(records().empty());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(written)));
    }
}

namespace {

// The text of every chunk the endpoint holds, in number order.
std::vector<std::string> heldTexts(const service::PsEndpoint& endpoint)
{
    std::vector<std::string> texts;
    for (const auto& [number, chunk] : endpoint.get(0, service::Output::cNone))
        texts.push_back(chunk.text);
    return texts;
}

} // namespace

TEST_F(PsExecAgentTest, TheEndpointReachesTheAgentOverLoopbackWithTheTokenAndKeepsItsCopyAcrossReconnects)
{
    ASSERT_TRUE(startAgent({"--uid", cUid}, {"/bin/cat"}));
    const service::PsInfo record = awaitRecord();
    ASSERT_EQ(record.uid, cUid);
    test_support::Worker worker{"endpoint"};
    boost::shared_ptr<service::RpcPsEndpoint> endpoint, refused;
    worker.run([&] {
        endpoint.reset(new service::RpcPsEndpoint(cUid, SmartPtr<service::NetworkConnectionService>(), "tester"));
        refused.reset(new service::RpcPsEndpoint(cUid, SmartPtr<service::NetworkConnectionService>(), "intruder"));
        // The same address twice changes nothing; only the token holder connects.
        endpoint->tryReconnect(withToken(record, record.token));
        endpoint->tryReconnect(withToken(record, record.token));
        refused->tryReconnect(withToken(record, "0123456789abcdef0123456789abcdef"));
    });
    ASSERT_TRUE(test_support::eventually(worker, [&] { return endpoint->isConnected(); }));
    int codecAnswers = 0;
    worker.run([&] {
        EXPECT_EQ(endpoint->lastConnectionState(), service::RpcPsEndpoint::Connected);
        EXPECT_EQ(endpoint->state(), QProcess::Running);
        EXPECT_EQ(endpoint->first(), service::PsEndpoint::cNoLine);
        endpoint->writeChannel("hello\n");
        endpoint->setTextCodec("UTF-8", [&] { ++codecAnswers; }, [&](hx::ErrorID) { codecAnswers += 100; });
    });
    ASSERT_TRUE(test_support::eventually(worker, [&] { return endpoint->last() == 0 && codecAnswers == 1; }));
    worker.run([&] { endpoint->writeChannel("\xC3\xA4"); });
    ASSERT_TRUE(test_support::eventually(worker, [&] { return endpoint->last() == 1; }));
    worker.run([&] { EXPECT_EQ(heldTexts(*endpoint), (std::vector<std::string>{"hello\n", "\xC3\xA4"})); });

    // Another address of the same listener: a new connection that asks only for newer chunks.
    sl::Url byName = withToken(record, record.token);
    byName.setServer("localhost");
    worker.run([&] {
        endpoint->tryReconnect(byName);
        EXPECT_EQ(endpoint->lastConnectionState(), service::RpcPsEndpoint::NoConnection);
    });
    ASSERT_TRUE(test_support::eventually(
        worker, [&] { return endpoint->lastConnectionState() == service::RpcPsEndpoint::Connected; }));
    worker.run([&] { endpoint->writeChannel("again"); });
    ASSERT_TRUE(test_support::eventually(worker, [&] { return endpoint->last() == 2; }));
    worker.run([&] {
        EXPECT_EQ(heldTexts(*endpoint), (std::vector<std::string>{"hello\n", "\xC3\xA4", "again"}));
        EXPECT_FALSE(refused->isConnected());
        EXPECT_NE(refused->lastConnectionState(), service::RpcPsEndpoint::Connected);
        endpoint->terminate();
    });
    ASSERT_TRUE(test_support::eventually(worker, [&] { return endpoint->state() == QProcess::NotRunning; }));
    EXPECT_TRUE(endsWithin(agent, 20000));
    worker.run([&] {
        endpoint.reset();
        refused.reset();
    });
}

TEST(PsClientServiceTest, HoldersOfOneUidShareOneEndpointUntilTheLastLetsGo)
{
    test_support::Worker worker{"clients"};
    worker.run([&] {
        service::ServiceRepository repository;
        repository.registerType<service::PsClientService>();
        const SmartPtr<service::PsClientService> clients = repository.instance<service::PsClientService>();
        const sl::Url url("127.0.0.1:1");
        boost::shared_ptr<service::PsEndpoint> first = clients->get("u", url);
        boost::shared_ptr<service::PsEndpoint> second = clients->get("u");
        EXPECT_EQ(first, second);
        EXPECT_NE(clients->get(""), first);
        // The same address keeps the endpoint as it is; another one moves it for every holder.
        EXPECT_TRUE(clients->get("u", url)->url().equals(url));
        clients->get("u", sl::Url("127.0.0.1:2"));
        EXPECT_EQ(first->url().getPortAsInt(), 2);

        const boost::weak_ptr<service::PsEndpoint> old = first;
        first.reset();
        second.reset();
        EXPECT_TRUE(old.expired());
        const boost::shared_ptr<service::PsEndpoint> fresh = clients->get("u");
        EXPECT_FALSE(fresh->url().isValidAddress());
        EXPECT_EQ(fresh->last(), service::PsEndpoint::cNoLine);
    });
}
