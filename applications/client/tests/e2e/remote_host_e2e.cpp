// The client executable as an unattended remote host (started by the service, without a
// window), run as the command of the test connection server with an X display of its own:
// once online it makes its local computer, which finds or creates this computer's record under
// the host name, keeps name and secret in the settings, stamps the record with the running
// version and signs the logged-on and console users on. A second client sees the record and
// the two users come with the host's connection and go with it; a restart of the same
// installation finds the same record. A host started while the store times out its writes, or
// sends records it cannot read, gets its record once the store takes them again or sends
// readable ones, over the same connection. A host whose connection is cut again and again comes
// back each time and holds no more descriptors, threads or programs than before.
#include "ClientProcess.h"
#include "e2e/ClientRunHome.h"
#include "HostDisplayTest.h"
#include "PartyProcess.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/user/TemporaryUserDescription.h"
#include "e2e/ConnectionServerAccess.h"
#include "support/ObjectClient.h"
#include "support/ServerProgramTools.h"
#include "support/Settled.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using application::dm::Computer;
using test_support::ClientHome;
using test_support::ClientProcess;
using test_support::thisHostName;

// The host runs long enough for its user update (every 1000 ms) and its connection to settle.
constexpr std::chrono::seconds cUsersWait(60);

// One user entry of the record as the second client reads it.
struct SignedOn {
    std::string userType;
    uint64_t process = 0;
    melko::COMPONENT_ROLE role = melko::roleUndefined;
    bool operator==(const SignedOn& other) const
    {
        return userType == other.userType && process == other.process && role == other.role;
    }
};

// The second client: follows the host's computer record and reads its user entries.
class ComputerWatcher : public test_support::ObjectClient {
public:
    using ObjectClient::ObjectClient;

    void start()
    {
        ObjectClient::start();
        run([&] { repository().creator()->registerType<Computer>(); });
    }
    ~ComputerWatcher()
    {
        run([&] { mComputer.reset(); });
    }

    // Finds the record and keeps it, so that it follows every change; false when it is not
    // there.
    bool follow(const std::string& identity)
    {
        auto answer = this->answer();
        run([&] { repository().find(application::dm::Identity(identity), onSuccess(answer), onFailure(answer)); });
        if (!answered(answer))
            return false;
        run([&] { mComputer = ::dynamic_pointer_cast<Computer>(answer->object); });
        return bool(mComputer);
    }
    // The user entries, in key order.
    std::vector<SignedOn> users()
    {
        std::vector<SignedOn> entries;
        run([&] {
            for (const auto& [key, description] : mComputer->allUserDescriptions())
                entries.push_back({description->userType, description->processId, description->role});
        });
        return entries;
    }
    bool usersEventually(const std::function<bool(const std::vector<SignedOn>&)>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + cUsersWait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition(users()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    SmartPtr<Computer> mComputer;
};

// What the host keeps in its settings stores (INI files below the shared root) about its record.
struct StoredComputer {
    std::string name;          // "computer" of the all-users settings
    std::string secret;        // "computer-secret" of the secrets companion
    bool secretOwnerOnly = false;
    bool operator==(const StoredComputer& other) const { return name == other.name && secret == other.secret; }
};

// The value of the key in the INI file ("" when absent).
std::string iniValue(const std::filesystem::path& file, const std::string& key)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return std::string();
}

std::vector<std::filesystem::path> filesBelow(const std::string& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->is_regular_file())
            files.push_back(entry->path());
    return files;
}

StoredComputer storedComputer(const ClientHome& home)
{
    StoredComputer stored;
    for (const std::filesystem::path& file : filesBelow(home.shared.path())) {
        if (file.filename() == "melko.ini")
            stored.name = iniValue(file, "computer");
        if (file.filename() == "melko-secrets.ini") {
            stored.secret = iniValue(file, "computer-secret");
            struct stat status {};
            stored.secretOwnerOnly = ::stat(file.c_str(), &status) == 0 && (status.st_mode & 0077) == 0;
        }
    }
    return stored;
}

// Every log file the host wrote below its shared root.
std::string hostLog(const ClientHome& home)
{
    std::string text;
    for (const std::filesystem::path& file : filesBelow(home.shared.path()))
        if (file.parent_path().filename() == "Logging")
            text += test_support::readFile(file.string());
    return text;
}

class RemoteHostE2E : public test_support::HostDisplayTest {
protected:
    void SetUp() override
    {
        HostDisplayTest::SetUp();
        if (!readyForMore())
            return;
        ASSERT_TRUE(forward.ready);
        watcher.start();
        ASSERT_TRUE(watcher.working());
    }

    // The remote host as the service starts it, logging into a file below its shared root.
    std::unique_ptr<ClientProcess> startHost()
    {
        return std::make_unique<ClientProcess>(
            std::vector<std::string>{"--startPrivilege", "STARTED_BY_SERVICE_AS_NON_INTERACTIVE", "--enableLog", "2",
                                     "31"},
            home, std::map<std::string, std::string>{{"DISPLAY", display.name()}});
    }
    // The two users of the host process, signed on as a Rareri-Doza's.
    static std::vector<SignedOn> usersOf(pid_t host)
    {
        const auto process = static_cast<uint64_t>(host);
        return {{"ConsoleUser", process, melko::remoteHost}, {"LoggedOnUser", process, melko::remoteHost}};
    }
    static std::vector<SignedOn> sorted(std::vector<SignedOn> users)
    {
        std::sort(users.begin(), users.end(),
                  [](const SignedOn& a, const SignedOn& b) { return a.userType < b.userType; });
        return users;
    }
    bool signsOn(const ClientProcess& host)
    {
        return watcher.usersEventually(
            [&](const std::vector<SignedOn>& users) { return sorted(users) == usersOf(host.pid()); });
    }
    // A host started while the store's fault is on stops its first lookup of the record with
    // the error, and gets the record over the same connection once the fault is off.
    void getsItsRecordOnceTheFaultIsOff(const std::string& fault, const std::string& error)
    {
        test_support::FaultSwitch storeFault(fault);
        const auto host = startHost();
        ASSERT_TRUE(host->started());
        ASSERT_TRUE(host->showsLine("ONLINE")) << host->shown();
        ASSERT_TRUE(support_case::eventually(
            [&] { return hostLog(*home).find("stop retryAproveComputerName due to: " + error) != std::string::npos; },
            std::chrono::seconds(30)))
            << hostLog(*home);
        storeFault.off();
        // The name is kept only once the record is this computer's.
        ASSERT_TRUE(
            support_case::eventually([&] { return !storedComputer(*home).name.empty(); }, std::chrono::seconds(30)))
            << hostLog(*home);
        EXPECT_TRUE(watcher.recordEventually("Computer~" + storedComputer(*home).name,
                                             [](const auto& record) { return record.count("CurrentVersion") != 0; }))
            << hostLog(*home);
        EXPECT_EQ(host->exitStatus(SIGTERM), 0) << host->shown();
    }

    test_support::ServerDynamicForward forward;
    ComputerWatcher watcher{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", forward.port)};
    std::shared_ptr<ClientHome> home = std::make_shared<ClientHome>();
};

TEST_F(RemoteHostE2E, TheHostSignsItsUsersOnToTheRecordOfItsHostNameAndARestartFindsTheSameRecord)
{
    const std::string computer = "Computer~" + thisHostName();
    StoredComputer first;
    {
        const auto host = startHost();
        ASSERT_TRUE(host->started());
        ASSERT_TRUE(host->showsLine("ONLINE")) << host->shown();
        ASSERT_TRUE(watcher.recordEventually(computer,
                                             [](const auto& record) { return record.count("CurrentVersion") != 0; }))
            << hostLog(*home);
        EXPECT_FALSE(watcher.record(computer).at("CurrentVersion").empty());
        ASSERT_TRUE(watcher.follow(computer));
        EXPECT_TRUE(signsOn(*host)) << hostLog(*home);

        first = storedComputer(*home);
        EXPECT_EQ(first.name, thisHostName());
        EXPECT_TRUE(std::regex_match(first.secret, std::regex("[0-9a-y]{5}-[0-9a-y]{5}"))) << first.secret;
        EXPECT_TRUE(first.secretOwnerOnly);
        EXPECT_EQ(host->exitStatus(SIGTERM), 0) << host->shown();
    }
    // The entries expire with the connection that wrote them.
    EXPECT_TRUE(watcher.usersEventually([](const std::vector<SignedOn>& users) { return users.empty(); }));

    const auto again = startHost();
    ASSERT_TRUE(again->started());
    ASSERT_TRUE(again->showsLine("ONLINE")) << again->shown();
    EXPECT_TRUE(signsOn(*again)) << hostLog(*home);
    EXPECT_EQ(storedComputer(*home), first) << "the same record under the same secret";
    EXPECT_EQ(again->exitStatus(SIGTERM), 0) << again->shown();

    const std::string log = hostLog(*home);
    ASSERT_FALSE(log.empty()) << "the host wrote no log";
    EXPECT_EQ(log.find("no domain class"), std::string::npos) << log;
    EXPECT_EQ(log.find("stop retryAproveComputerName"), std::string::npos) << log;
}

TEST_F(RemoteHostE2E, AHostStartedWhileTheStoreTimesOutItsWritesGetsItsRecordOnceTheStoreTakesThem)
{
    getsItsRecordOnceTheFaultIsOff("kvs-writes-fail", "sl_TimeOut");
}

// The record's first answer carries a pair that is not two texts.
TEST_F(RemoteHostE2E, AHostStartedWhileTheStoreSendsUnreadableRecordsGetsItsRecordOnceTheyAreReadable)
{
    getsItsRecordOnceTheFaultIsOff("kvs-bad-pairs", "sl_DataContentError");
}

// What a process holds of the system: its descriptors and threads, and the processes below it.
struct HostHoldings {
    size_t descriptors = 0, threads = 0, descendants = 0;
    bool operator==(const HostHoldings& other) const
    {
        return std::tie(descriptors, threads, descendants) ==
               std::tie(other.descriptors, other.threads, other.descendants);
    }
};

size_t entriesOf(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::directory_iterator entries(folder, error);
    return error ? 0 : static_cast<size_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

// A process ending while /proc is read is simply not counted.
HostHoldings holdingsOf(pid_t process)
{
    return HostHoldings{entriesOf("/proc/" + std::to_string(process) + "/fd"),
                        entriesOf("/proc/" + std::to_string(process) + "/task"),
                        test_support::server_program::descendantsOf(process).size()};
}

void pauseAMoment()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// What the process holds once it has stood still for a second: right after ONLINE the host is
// still making its RPC connection and forwardings.
HostHoldings settledHoldingsOf(pid_t process)
{
    return test_support::settled<HostHoldings>([process] { return holdingsOf(process); }, pauseAMoment);
}

// The process-wide pool adds a worker whenever work comes while all of its workers are busy
// and keeps it, so on a busy computer the host may end up with one or two more.
constexpr size_t kPoolGrowth = 2;

// What the process holds once it holds no more than before (the pool's growth aside), or after
// the longest wait for that.
HostHoldings holdingsAtMostOf(pid_t process, const HostHoldings& before)
{
    return test_support::firstFitting<HostHoldings>(
        [process] { return holdingsOf(process); },
        [&](const HostHoldings& held) {
            return held.descriptors <= before.descriptors && held.threads <= before.threads + kPoolGrowth &&
                   held.descendants <= before.descendants;
        },
        pauseAMoment);
}

// Weeks unattended: the host loses its SSH connection again and again, comes back online each
// time, and holds no more descriptors, threads or programs after the last round than after the
// third.
TEST_F(RemoteHostE2E, AHostCutOffAgainAndAgainComesBackEachTimeAndHoldsNothingMore)
{
    const auto host = startHost();
    ASSERT_TRUE(host->started());
    ASSERT_TRUE(host->showsLine("ONLINE")) << host->shown();
    HostHoldings before;
    for (int round = 0; round < 8; ++round) {
        {
            const test_support::FaultSwitch cut("ssh-drop");
            ASSERT_TRUE(host->showsLineStartingWith("OFFLINE")) << "round " << round << "\n" << host->shown();
        }
        ASSERT_TRUE(host->showsLine("ONLINE")) << "round " << round << "\n" << host->shown();
        if (round == 2)
            before = settledHoldingsOf(host->pid());
    }
    const HostHoldings after = holdingsAtMostOf(host->pid(), before);
    EXPECT_LE(after.descriptors, before.descriptors);
    EXPECT_LE(after.threads, before.threads + kPoolGrowth);
    EXPECT_LE(after.descendants, before.descendants);
    EXPECT_EQ(host->exitStatus(SIGTERM), 0) << host->shown();
}

} // namespace
