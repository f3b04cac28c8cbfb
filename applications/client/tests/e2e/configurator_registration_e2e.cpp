// Registration of this computer as a Rareri-Doza of a company, end to end against the test
// connection server, run as its command: a second client writes the company's records (the
// account with its Rareri-Doza defaults, its settings, its name record and its empty list of
// assigned computers) and the computer's record; the set-up mode then runs in this process
// through the client's entry with `--registerAtCompanyAccount F123456789 --setAccessPassword -`,
// and its computer object comes from a local-computer double that finds that record. The
// client program itself, run as a process of its own with no local computer handed in, gets
// its record from its own local computer, which asks the computer factory.
#include "ClientEntry.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/company/RemoteHostDefaultSettings.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"
#include "domainmodel/computer/LocalComputerSource.h"
#include "domainmodel/config/Configuration_w_Qt.h"
#include "e2e/ClientRunHome.h"
#include "e2e/ConnectionServerAccess.h"
#include "e2e/TestProgramChild.h"
#include "log/FullLog.h"
#include "rpc/KeepAliveService.h"
#include "security/SecurityService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "support/ObjectClient.h"
#include "support/QtLeakSuppressions.h"
#include "support/TempFolder.h"
#include "time/Clock.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace application::dm;
using application::controller::AsRemoteHostConfigurator;
using application::controller::OnResult;
using test_support::ObjectClient;

const std::string cComputerName = "e2e-host";
const std::string cComputer = "Computer~" + cComputerName;
const std::string cEntryKey = "AssignedComputer~Computer{TILDE}" + cComputerName;
const char* const cCompanySettingsPassword = "einstellungen";
const char* const cGivenAccessPassword = "geheim"; // given on standard input

// The company's records and the computer's record, written by a second client of the server;
// each record object is kept, so it follows what the set-up mode writes.
class CompanyRecords : public ObjectClient {
public:
    using ObjectClient::ObjectClient;

    struct Company {
        std::string name;  // the name part of the account's identity
        std::string id;    // the company ID, as its name record is named
        bool usesDefaults; // "UseRHDefaultSettings"
    };

    void start()
    {
        ObjectClient::start();
        run([&] {
            auto& creator = *repository().creator();
            creator.registerType<CompanyAccount>();
            creator.registerType<CompanyAccountSettings>();
            creator.registerType<CompanyAccountName>();
            creator.registerType<AssignedComputers>();
            creator.registerType<Computer>();
        });
    }
    ~CompanyRecords()
    {
        run([&] {
            mKept.clear();
            computers.reset();
            computer.reset();
        });
    }

    // Removes every record this client made, so that the next test of the server's run meets
    // none of them; false when the server did not answer.
    bool removeMade()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        run([&] {
            mKept.clear();
            computers.reset();
            computer.reset();
            if (objects) // not when the client never started
                repository().remove(mMade, [done] { *done = true; }, [](hx::ErrorID) {});
            else
                *done = true;
        });
        return eventually([done] { return done->load(); });
    }

    // The account turns local input and the wallpaper off, is reached by password and locks
    // the user at session end; its Rareri-Doza defaults switch everything on but the
    // automatic update, ask for the settings password and keep a stored access pair of the
    // empty password.
    bool prepare(const Company& company)
    {
        const bool account = make<CompanyAccount>(company.name, [company](CompanyAccount& record) {
            record.set(CompanyAccountNameIdentity(company.id));
            record.turnOffLocalInputAtDefault();
            record.turnOffWallpaperAtDefault();
            record.accessRHByPasswordDefault();
            record.lockRemoteHostUserAtSessionEnd();
        });
        const bool settings = make<CompanyAccountSettings>(company.name, [company](CompanyAccountSettings& record) {
            SmartPtr<RemoteHostDefaultSettings> defaults = RemoteHostDefaultSettings::createDefault();
            defaults->hotKeyDeactivated = true;
            defaults->adHocSessionForbidden = true;
            defaults->useSettingsPassword = true;
            defaults->fileTransferDeactivated = true;
            defaults->automaticRemoteHostUpdate = false;
            defaults->settingsPassword = ::service::SecurityService::encryptPswd(cCompanySettingsPassword);
            defaults->accessPassword = ::service::SecurityService::encryptPswd("");
            record.defaultRH_Settings(defaults);
            record.useRHDefaultSettings(company.usesDefaults);
        });
        const bool name = make<CompanyAccountName>(company.id, [company](CompanyAccountName& record) {
            record.set(CompanyAccountIdentity(company.name));
        });
        SmartPtr<AssignedComputers> list;
        const bool listMade = make<AssignedComputers>(company.name, [](AssignedComputers&) {}, &list);
        run([&] { computers = list; });
        return account && settings && name && listMade &&
               recordEventually("CompanyAccountSettings~" + company.name, [](const Fields& record) {
                   return record.count("DefaultRH_Settings") && record.count("UseRHDefaultSettings");
               });
    }
    bool prepareComputer()
    {
        SmartPtr<Computer> made;
        const bool done = make<Computer>(cComputerName, [](Computer&) {}, &made);
        run([&] { computer = made; });
        return done;
    }

    // On the worker: the entry of the computer in the prepared list, null while it has none.
    SmartPtr<AssignedComputer> entry() const { return computers->findByComputerIdentity(ComputerIdentity(cComputer)); }

    SmartPtr<AssignedComputers> computers;
    SmartPtr<Computer> computer;

private:
    using Fields = ::service::KeyValueService::FieldMap;

    template <class T>
    bool make(const std::string& name, std::function<void(T&)> configure, SmartPtr<T>* made = nullptr)
    {
        auto answer = this->answer();
        run([&] {
            repository().create<T>(
                name, "", boost::function<void(const SmartPtr<T>&)>([configure](const SmartPtr<T>& record) {
                    configure(*record);
                }),
                onSuccess(answer), onFailure(answer));
        });
        if (!answered(answer) || !answer->object) {
            ADD_FAILURE() << T::type() << "~" << name << " not made: " << answer->error;
            return false;
        }
        run([&] {
            mKept.push_back(answer->object);
            mMade.push_back(Identity(T::type(), name));
            if (made)
                *made = SmartPtr<T>(dynamic_cast<T*>(answer->object.get()));
        });
        return true;
    }

    std::vector<Object> mKept;
    Repository::Identities mMade;
};

// The local computer of the set-up run: asks the run's own repository for the prepared
// computer record on its first poll and answers it once it arrived. With `never` it answers
// nothing and lets half a second pass on the process clock at each poll instead.
//
// The first poll also switches the run's keep-alive off. Its echo is the same call as the
// run's closing echo and its first one comes at any moment after the network switched it on,
// so only with it off is every echo the server receives afterwards the closing one.
class FoundComputer : public LocalComputerSource {
public:
    FoundComputer(const AsRemoteHostConfigurator& configurator, bool never) : mConfigurator(configurator), mNever(never)
    {
    }

    SmartPtr<Computer> computer() const override
    {
        if (mNever) {
            ++polls;
            hx::time::test_clock::advance(500ull * 1000);
            return {};
        }
        if (!mAsked && mConfigurator.objects()) {
            mAsked = true;
            silenceKeepAlive();
            SmartPtr<FoundComputer> self(const_cast<FoundComputer*>(this));
            mConfigurator.objects()->serverObjects()->find(
                Identity(cComputer),
                [self](const SmartPtr<DomainObject>& object) {
                    self->mComputer = SmartPtr<Computer>(dynamic_cast<Computer*>(object.get()));
                },
                [](hx::ErrorID) {});
        }
        return mComputer;
    }
    void forget() { mComputer.reset(); }

    mutable int polls = 0;
    // Whether the network had switched the keep-alive on before the first poll: when it did
    // not, it may still do so and echo later.
    mutable bool keepAliveWasOn = false;

private:
    // On the run's main thread, where the keep-alive ticks: a tick already queued sends nothing.
    void silenceKeepAlive() const
    {
        const SmartPtr<::service::KeepAliveService> keepAlive =
            mConfigurator.services()->instance<::service::KeepAliveService>();
        keepAliveWasOn = keepAlive->enabled();
        keepAlive->disable();
    }

    const AsRemoteHostConfigurator& mConfigurator;
    const bool mNever;
    mutable bool mAsked = false;
    mutable SmartPtr<Computer> mComputer;
};

// What the run left: its registration outcome and the local configuration's view of it.
struct Seen {
    hx::ErrorID registration = hx::NoError;
    std::vector<hx::ErrorID> reports;
    std::string preferredCompany;
    bool settingsPasswordRequested = false;
    bool accessPasswordEmpty = false;
    bool accessPasswordFromInput = false; // the one read from standard input
    bool settingsPasswordVerifies = false;
    uint64_t registrationMs = 0; // on the process clock
    bool keepAliveWasOn = false;  // when the local computer's first poll switched it off
};

class ObservedConfigurator : public AsRemoteHostConfigurator {
public:
    ObservedConfigurator(Seen& seen, std::istream& secrets, bool neverAComputer)
        : AsRemoteHostConfigurator(secrets, std::cerr), mSeen(seen), mLocal(new FoundComputer(*this, neverAComputer))
    {
        setLocalComputer(mLocal);
    }

    void onAppRun(hx::ErrorID code, const OnResult& onResult) override
    {
        const uint64_t start = hx::time::time_ms();
        AsRemoteHostConfigurator::onAppRun(code, [this, start, onResult](hx::ErrorID result) {
            mSeen.registrationMs = hx::time::time_ms() - start;
            mSeen.reports.push_back(result);
            record();
            onResult(result);
        });
    }
    void onAppExit(hx::ErrorID code, const OnResult& onResult) override
    {
        mLocal->forget(); // the record goes with the repository the builder demolishes
        AsRemoteHostConfigurator::onAppExit(code, onResult);
    }

    const SmartPtr<FoundComputer>& local() const { return mLocal; }

private:
    void record()
    {
        mSeen.registration = registrationResult();
        mSeen.keepAliveWasOn = mLocal->keepAliveWasOn;
        SmartPtr<Configuration> config = configuration();
        if (!config)
            return;
        mSeen.preferredCompany = config->getPreferedCompanyAccount();
        mSeen.settingsPasswordRequested = config->passwordForSettingsDialogRequested();
        mSeen.accessPasswordEmpty = config->getComputerAccessPassword() == Configuration::PasswordPair();
        mSeen.accessPasswordFromInput = config->isComputerAccessPassword(cGivenAccessPassword);
        mSeen.settingsPasswordVerifies = config->isSettingsAccessPassword(cCompanySettingsPassword);
    }

    Seen& mSeen;
    SmartPtr<FoundComputer> mLocal;
};

// The lines the log hands to its hooks, from whichever thread writes them.
class LogLines {
public:
    LogLines() { hx::FullLog::GetLogEvent().connect(&LogLines::onLine); }
    ~LogLines() { hx::FullLog::GetLogEvent().disconnect(&LogLines::onLine); }

    static std::string all()
    {
        std::lock_guard<std::mutex> guard(mutex());
        return text();
    }

private:
    static void onLine(int, const std::string& line)
    {
        std::lock_guard<std::mutex> guard(mutex());
        text() += line;
    }
    static std::mutex& mutex()
    {
        static std::mutex lock;
        return lock;
    }
    static std::string& text()
    {
        static std::string lines;
        return lines;
    }
};

bool holdsAll(const std::string& message, const std::vector<std::string>& texts)
{
    for (const std::string& text : texts)
        if (message.find(text) == std::string::npos)
            return false;
    return true;
}

// The position of the first message the server received that holds every one of the texts,
// -1 when none does.
int receivedAt(const std::vector<std::string>& texts)
{
    const std::vector<std::string> received = test_support::logged("received");
    for (size_t at = 0; at < received.size(); ++at)
        if (holdsAll(received[at], texts))
            return static_cast<int>(at);
    return -1;
}

const std::string cEcho = "loopback::echo\"";

// The positions of the echoes the server received after the one at position `after`.
std::vector<int> echoesAfter(int after)
{
    const std::vector<std::string> received = test_support::logged("received");
    std::vector<int> echoes;
    for (size_t at = static_cast<size_t>(after + 1); at < received.size(); ++at)
        if (holdsAll(received[at], {cEcho}))
            echoes.push_back(static_cast<int>(at));
    return echoes;
}

// The received messages, one line each, for a failure message.
std::string receivedMethods()
{
    std::string lines;
    int at = 0;
    for (const std::string& text : test_support::logged("received"))
        lines += std::to_string(at++) + ": " + text.substr(0, 160) + "\n";
    return lines;
}

// The client program run once with the arguments, the text on its standard input; its output
// and errors go to one file. It is killed when it outlives the wait or the test.
class ClientProgramRun {
public:
    ClientProgramRun(const std::vector<std::string>& arguments, const std::string& input)
    {
        // The client program is built beside this test program.
        std::vector<std::string> argv{(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "client").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment =
            test_support::environmentWith({{"LSAN_OPTIONS", test_support::childLeakOptions(mFolder.path())}});
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, mOutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> args = test_support::pointers(argv), env = test_support::pointers(environment);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data()) == 0)
            mPid = pid;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        if (::write(in[1], input.data(), input.size()) < 0)
            ADD_FAILURE() << "no input for the client";
        ::close(in[1]);
    }
    ~ClientProgramRun()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }

    // The exit code, -1 when a signal ended it or it outlived the wait.
    int exitCode(std::chrono::seconds within)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        int status = 0;
        while (mPid > 0 && std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(mPid, &status, WNOHANG) == mPid) {
                mPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(50 * 1000);
        }
        return -1;
    }
    std::string output() const { return test_support::readFile(mOutputPath); }
    void interrupt() const { ::kill(mPid, SIGINT); }

private:
    test_support::TempFolder mFolder;
    const std::string mOutputPath = mFolder / "output";
    pid_t mPid = -1;
};

// A set-up that registers at the company "F123456789" and sets the given access password.
class RegistrationRun : public ClientProgramRun {
public:
    RegistrationRun()
        : ClientProgramRun({"--StartMode", "AsRemoteHostConfigurator", "--enableLog", "4", "63",
                            "--registerAtCompanyAccount", "F123456789", "--setAccessPassword", "-"},
                           std::string(cGivenAccessPassword) + "\n")
    {
    }
};

// A fault of the test connection server, on while the guard lives, so that the cases after it
// in a run of the same server find it off.
class ServerFault {
public:
    explicit ServerFault(std::string name) : mName(std::move(name)) { test_support::fault(mName, true); }
    ~ServerFault() { test_support::fault(mName, false); }
    ServerFault(const ServerFault&) = delete;
    ServerFault& operator=(const ServerFault&) = delete;

private:
    const std::string mName;
};

class ConfiguratorRegistrationE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!home.underServer())
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_TRUE(home.ready());
        records.start();
        ASSERT_TRUE(records.working());
    }
    void TearDown() override
    {
        if (home.underServer()) {
            EXPECT_TRUE(records.removeMade());
        }
    }

    // One set-up process life with these registration options; the access password comes
    // from standard input.
    int runWith(std::vector<std::string> options, bool neverAComputer = false)
    {
        std::istringstream secrets(std::string(cGivenAccessPassword) + "\n");
        options.insert(options.begin(), {"--StartMode", "AsRemoteHostConfigurator", "--enableLog", "16", "63",
                                         "--setAccessPassword", "-"});
        std::ostringstream out;
        const LogLines lines;
        const int status = client::runClient(
            options,
            [&](quvenal::MelkoStartMode) {
                SmartPtr<ObservedConfigurator> configurator(new ObservedConfigurator(seen, secrets, neverAComputer));
                polls = [local = configurator->local()] { return local->polls; };
                return SmartPtr<application::controller::IStartupTemplate>(configurator);
            },
            out);
        log = LogLines::all();
        return status;
    }

    // The client program's run with no record prepared for its computer: its computer factory
    // creates the record under the host name, and the computer joins the company with it.
    void expectTheFactorysRecordRegistered();

    test_support::ClientRunHome home;
    CompanyRecords records{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", home.forward.port)};
    Seen seen;
    std::string log;
    std::function<int()> polls;
};

TEST_F(ConfiguratorRegistrationE2E, TheComputerJoinsTheCompanyWithItsPresetEntryAndTakesOverItsDefaults)
{
    ASSERT_TRUE(records.prepare({"acme", "123456789", true}));
    ASSERT_TRUE(records.prepareComputer());

    EXPECT_EQ(runWith({"--preferedCompanyAccount", "ACME", "--registerAtCompanyAccount", "F123456789"}), 0);
    EXPECT_EQ(seen.reports, std::vector<hx::ErrorID>{hx::hx_Quit});
    EXPECT_EQ(seen.registration, hx::NoError);
    EXPECT_NE(log.find("added '" + cComputer + "' sucessfully to the remote hosts of 'CompanyAccountName~123456789'"),
              std::string::npos)
        << log;
    EXPECT_EQ(seen.preferredCompany, "123456789") << "the registered company wins";
    EXPECT_TRUE(seen.settingsPasswordRequested);
    EXPECT_TRUE(seen.accessPasswordEmpty) << "the company's pair of the empty password replaces the one given";
    EXPECT_FALSE(seen.accessPasswordFromInput);
    EXPECT_TRUE(seen.settingsPasswordVerifies);

    // One entry, preset by the factory from the account's defaults.
    ASSERT_TRUE(records.eventually([&] { return bool(records.entry()); }));
    records.run([&] {
        ASSERT_EQ(records.computers->assignedComputers().size(), 1u);
        const SmartPtr<AssignedComputer> entry = records.entry();
        EXPECT_EQ(entry->ioDevicesPolicy, Viewable_noInput | DisableWallpaper);
        EXPECT_EQ(entry->accessPolicy, accessByPassword);
        EXPECT_EQ(entry->sessionEndPolicy, LockUser);
    });
    EXPECT_EQ(records.record("AssignedComputers~acme").count(cEntryKey), 1u);

    const char* const keys[] = {"pswd", "settingsPswd", "ForbidAdHocSession", "DeactivateHotKey",
                                "DeactivateFileTransfer", "UpdateBehaviour"};
    ASSERT_TRUE(records.recordEventually(cComputer, [&](const ::service::KeyValueService::FieldMap& record) {
        for (const char* key : keys)
            if (!record.count(key))
                return false;
        return true;
    })) << "the computer record lacks a default";
    const auto record = records.record(cComputer);
    EXPECT_EQ(record.at("ForbidAdHocSession"), "[true]");
    EXPECT_EQ(record.at("DeactivateHotKey"), "[true]");
    EXPECT_EQ(record.at("DeactivateFileTransfer"), "[true]");
    ASSERT_TRUE(records.eventually([&] {
        return records.computer->updateBehaviour() == Computer::NoAutomaticUpdate &&
               !records.computer->settingsAccessPassword().first.empty();
    }));
    // The closing echo follows the last default written: it is the one echo once the
    // keep-alive is off, which it is before the entry is written.
    EXPECT_TRUE(seen.keepAliveWasOn);
    const int entryWritten = receivedAt({"kvs::combine", cEntryKey});
    const int lastDefault = receivedAt({"kvs::combine", cComputer, "UpdateBehaviour"});
    EXPECT_GE(entryWritten, 0);
    EXPECT_GE(lastDefault, 0);
    const std::vector<int> echoes = echoesAfter(entryWritten);
    EXPECT_EQ(echoes.size(), 1u) << receivedMethods();
    EXPECT_GT(echoes.empty() ? -1 : echoes.front(), lastDefault) << receivedMethods();
    records.run([&] {
        EXPECT_EQ(records.computer->computerAccessPassword(), Computer::PasswordPair()) << "no access password";
        EXPECT_TRUE(::service::SecurityService::verifyPswd(records.computer->settingsAccessPassword(),
                                                           cCompanySettingsPassword));
    });
}

TEST_F(ConfiguratorRegistrationE2E, ACompanyWithoutDefaultsGetsTheComputerButNoneOfItsSettings)
{
    ASSERT_TRUE(records.prepare({"beta", "222333444", false}));
    ASSERT_TRUE(records.prepareComputer());

    EXPECT_EQ(runWith({"--registerAtCompanyAccount", "F 222 333 444"}), 0);
    EXPECT_EQ(seen.registration, hx::sl_UnknownObject);
    EXPECT_NE(log.find("failed to add this computer to the remote hosts of 'CompanyAccountName~222333444' due to: "
                       "sl_UnknownObject"),
              std::string::npos)
        << log;
    EXPECT_EQ(seen.preferredCompany, "222333444");
    EXPECT_TRUE(seen.accessPasswordFromInput) << "the password given stays";
    ASSERT_TRUE(records.eventually([&] { return bool(records.entry()); }));
    const auto record = records.record(cComputer);
    EXPECT_EQ(record.count("ForbidAdHocSession") + record.count("pswd") + record.count("UpdateBehaviour"), 0u);
    // The failure comes after the entry is written, and the keep-alive is off before that.
    EXPECT_TRUE(seen.keepAliveWasOn);
    const int entryWritten = receivedAt({"kvs::combine", cEntryKey});
    EXPECT_GE(entryWritten, 0);
    EXPECT_EQ(echoesAfter(entryWritten), std::vector<int>()) << "no closing echo after a failure\n"
                                                             << receivedMethods();
}

TEST_F(ConfiguratorRegistrationE2E, AnUnknownCompanyFailsAndIsStillStoredAsThePreferredOne)
{
    ASSERT_TRUE(records.prepare({"acme", "123456789", true}));

    EXPECT_EQ(runWith({"--preferedCompanyAccount", "ACME", "--registerAtCompanyAccount", "F999999999"}), 0);
    EXPECT_EQ(seen.reports, std::vector<hx::ErrorID>{hx::hx_Quit});
    // The repository's answer for a record the server does not have.
    EXPECT_EQ(seen.registration, hx::sl_UnknownType);
    EXPECT_NE(log.find("failed to add this computer to the remote hosts of 'CompanyAccountName~999999999' due to: "
                       "sl_UnknownType"),
              std::string::npos)
        << log;
    EXPECT_EQ(seen.preferredCompany, "999999999");
    EXPECT_TRUE(seen.accessPasswordFromInput) << "the password given stays";
    records.run([&] { EXPECT_TRUE(records.computers->assignedComputers().empty()); });
}

// No record is prepared and no local computer handed in: the local computer's factory creates
// the record under the host name, and the computer joins the company with it.
TEST_F(ConfiguratorRegistrationE2E, TheClientProgramRegistersTheRecordItsComputerFactoryBrings)
{
    ASSERT_TRUE(records.prepare({"acme", "123456789", true}));
    expectTheFactorysRecordRegistered();
}

// A store may answer the subscription of a record it does not hold with 100417 instead of an
// empty record: the factory's look-up of the computer then still reads as "no such computer".
TEST_F(ConfiguratorRegistrationE2E, AStoreThatAnswersAMissingRecordWithAnErrorStillGetsTheFactorysRecord)
{
    ASSERT_TRUE(records.prepare({"acme", "123456789", true}));
    const ServerFault missingIsError("kvs-missing-is-error");
    expectTheFactorysRecordRegistered();
}

// A first set-up that ends after its look-up of the computer claimed the host name, before the
// record was made (here: the store refuses its writes), leaves the name to the next set-up of
// the same home instead of a "#" suffix.
TEST_F(ConfiguratorRegistrationE2E, ASetUpThatEndedBeforeItsRecordWasMadeLeavesTheNextOneTheHostName)
{
    ASSERT_TRUE(records.prepare({"acme", "123456789", true}));
    {
        const ServerFault writesFail("kvs-writes-fail");
        RegistrationRun first;
        first.exitCode(std::chrono::seconds(120));
        EXPECT_NE(first.output().find("stop retryAproveComputerName due to: sl_TimeOut"), std::string::npos)
            << first.output();
    }
    expectTheFactorysRecordRegistered();
}

void ConfiguratorRegistrationE2E::expectTheFactorysRecordRegistered()
{
    const std::string host = test_support::thisHostName();
    const std::string computer = "Computer~" + host;

    RegistrationRun run;
    EXPECT_EQ(run.exitCode(std::chrono::seconds(120)), 0) << run.output();
    const std::string output = run.output();
    EXPECT_NE(output.find("added '" + computer + "' sucessfully to the remote hosts of 'CompanyAccountName~123456789'"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("hx_DoesNotExists"), std::string::npos) << output;
    EXPECT_EQ(records.record("AssignedComputers~acme").count("AssignedComputer~Computer{TILDE}" + host), 1u);
    const auto record = records.record(computer);
    EXPECT_EQ(record.count("CurrentVersion"), 1u) << "the factory stamps the running version";
    EXPECT_EQ(record.count("DeactivateHotKey"), 1u) << "the company's defaults reach the record";
}

TEST_F(ConfiguratorRegistrationE2E, AComputerRecordThatNeverAppearsEndsTheWaitAfter20000MsOnTheProcessClock)
{
    ASSERT_TRUE(records.prepare({"acme", "123456789", true}));

    EXPECT_EQ(runWith({"--registerAtCompanyAccount", "F123456789"}, true), 0);
    EXPECT_EQ(seen.registration, hx::hx_DoesNotExists);
    EXPECT_EQ(seen.preferredCompany, "123456789");
    // The clock moves half a second at each poll, and moments of real time pass: the wait
    // ended at its bound on the process clock (one more poll names the computer in the line).
    EXPECT_GE(seen.registrationMs, 20000u);
    EXPECT_LE(polls() * 500, 20000 + 500);
    records.run([&] { EXPECT_TRUE(records.computers->assignedComputers().empty()); });
}

// An installer interrupts the run while the server reads its calls and answers none: the run
// ends as a quit well before its online wait would, and registers nothing, although the
// server answers again right after the signal.
TEST_F(ConfiguratorRegistrationE2E, ASigintDuringTheOnlineWaitEndsTheRunAtOnceWithoutRegistering)
{
    ASSERT_TRUE(records.prepare({"acme", "123456789", true}));
    const std::string entryKey = "AssignedComputer~Computer{TILDE}" + test_support::thisHostName();
    test_support::fault("jsonrpc-silence", true);
    ClientProgramRun run({"--StartMode", "AsRemoteHostConfigurator", "--enableLog", "4", "63",
                          "--registerAtCompanyAccount", "F123456789"},
                         "");
    std::this_thread::sleep_for(std::chrono::seconds(5)); // inside the wait of 20 s
    run.interrupt();
    test_support::fault("jsonrpc-silence", false);

    EXPECT_EQ(run.exitCode(std::chrono::seconds(12)), 0) << "the run went on after the signal\n" << run.output();
    const std::string output = run.output();
    EXPECT_NE(output.find("failed to add this computer to the remote hosts of 'CompanyAccountName~123456789' due to: "
                          "hx_Quit"),
              std::string::npos)
        << output;
    EXPECT_EQ(records.record("AssignedComputers~acme").count(entryKey), 0u);
    records.run([&] { EXPECT_TRUE(records.computers->assignedComputers().empty()); });
}

TEST_F(ConfiguratorRegistrationE2E, ARefusedServerEndsTheOnlineWaitEarlyWithItsErrorAndStillStoresTheCompany)
{
    ASSERT_TRUE(records.prepare({"acme", "123456789", true}));
    test_support::fault("ssh-refuse", true);
    EXPECT_EQ(runWith({"--preferedCompanyAccount", "ACME", "--registerAtCompanyAccount", "F123456789"}), 0);
    test_support::fault("ssh-refuse", false);

    // The connection's own error, before the bound, instead of the general one at its end.
    EXPECT_NE(seen.registration, hx::NoError);
    EXPECT_NE(seen.registration, hx::sl_GeneralException);
    EXPECT_LT(seen.registrationMs, AsRemoteHostConfigurator::cWaitMs);
    std::ostringstream name;
    name << seen.registration;
    EXPECT_NE(log.find("failed to add this computer to the remote hosts of 'CompanyAccountName~123456789' due to: " +
                       name.str()),
              std::string::npos)
        << log;
    EXPECT_EQ(seen.preferredCompany, "123456789");
    records.run([&] { EXPECT_TRUE(records.computers->assignedComputers().empty()); });
}

} // namespace
