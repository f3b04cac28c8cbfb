// The automatic update of a Rareri-Doza over the periodic updater of a scripted update service
// and a computer record: the available version is noted on every change, one silent
// installation runs at a time and only when the record's update behaviour allows it, a result
// frees the next one, a setup below the running module is never started, and a record that
// arrives late is served at once.
#include "doubles/UpdateFixture.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"
#include "service/private/ExecuteServiceImpl.h"
#include "service/private/PeriodicUpdaterFactory.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <thread>

using application::dm::Computer;
using application::dm::LocalComputerSource;
using application::dm::PeriodicUpdater;
using application::dm::PeriodicUpdaterForRemoteHost;
using test_support::entryPoint;
using Entries = std::vector<service::IUpdateComponent::EntryPoint>;

namespace {

// This computer, whose record the test hands over when it likes.
class LocalComputerDouble : public LocalComputerSource {
public:
    SmartPtr<Computer> computer() const override { return record; }
    void arrive(const SmartPtr<Computer>& computer)
    {
        // The record is stored before the notification, so a listener that calls computer() from
        // it already gets the new one.
        record = computer;
        notifyChange();
    }
    SmartPtr<Computer> record;
};

// Holds the updater, the computer record and the object under test over the scripted services.
// They are created, changed and released inside fixture.run or fixture.settle. A test calls
// start() once, then drives the object with offer(), report() and announceComputerChange().
class AutomaticUpdateTest : public testing::Test {
public:
    // With a real execute service given, setups really start.
    explicit AutomaticUpdateTest(service::ExecuteService* realExecute = nullptr) : fixture(true, realExecute)
    {
        fixture.runningVersion("15.0.3.7", melko::remoteHost);
        fixture.settle([&] {
            fixture.objects->localRepository().creator().registerType<PeriodicUpdater>();
            factory = SmartPtr<application::service::PeriodicUpdaterFactory>(
                new application::service::PeriodicUpdaterFactory(fixture.objects));
            // The upper bound of the range comes first, then the running version as the lower one.
            updater = factory->instance({melko::VersionInfo(15, 100000, 100000, 100000), melko::VersionInfo(15, 0, 3, 7)},
                                        melko::remoteHost);
            local = SmartPtr<LocalComputerDouble>(new LocalComputerDouble);
            record = SmartPtr<Computer>(new Computer);
            record->bind(nullptr, nullptr, "Computer~pc1");
            record->onCreationDone();
        });
    }
    ~AutomaticUpdateTest() override
    {
        // Left to the members' own destructors, these references would be dropped after this body,
        // outside fixture.run. The object under test goes first because it was given the source
        // and the updater.
        fixture.run([&] {
            automatic.reset();
            record.reset();
            local.reset();
            updater.reset();
            factory.reset();
        });
    }
    // Without a behaviour the record keeps no setting at all, which differs from a setting that
    // forbids updates. With computerKnown false the source stays empty until the test calls
    // arrive().
    void start(std::optional<Computer::ActionOnVersionIsAvailable> behaviour, bool computerKnown = true)
    {
        fixture.settle([&] {
            if (behaviour)
                record->updateBehaviour(*behaviour);
            // Set directly, without arrive(): the object under test does not exist yet, so there
            // is nobody to notify.
            if (computerKnown)
                local->record = record;
            fixture.objects->localRepository().creator().registerType<PeriodicUpdaterForRemoteHost>();
            automatic = fixture.objects->createLocalSingleton<PeriodicUpdaterForRemoteHost>(
                SmartPtr<LocalComputerSource>(local), updater);
        });
    }
    // A search of the updater that the update service answers with these setups.
    void offer(const Entries& found)
    {
        // The search has to settle first, because the answer goes to the newest request and back()
        // needs one to be there.
        fixture.settle([&] { updater->searchForUpdates({}); });
        fixture.settle([&] { fixture.updates->requests.back().answer(hx::NoError, found); });
    }
    std::string noted()
    {
        std::string version;
        fixture.run([&] { version = record->currentAvailableVersion(); });
        return version;
    }
    size_t starts() const { return fixture.execute->starts.size(); }
    void report(size_t start, hx::ErrorID result)
    {
        // at() throws when that start never happened, so a wrong index fails the test instead of
        // reading past the end.
        fixture.settle([&] { fixture.execute->starts.at(start).started(result, 42); });
    }
    void announceComputerChange()
    {
        // No value of the record changes; the bare notification makes the object look again at the
        // version it already knows.
        fixture.settle([&] { record->notifyChange(); });
    }
    // Waits, bounded, for the running installation's result.
    bool installationEnds()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Starts as true so that the object is asked at least once; on a timeout it stays true and
        // the method returns false.
        bool installing = true;
        while (installing && std::chrono::steady_clock::now() < deadline) {
            fixture.settle([&] { installing = automatic->isInstalling(); });
            if (installing)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !installing;
    }

    // Declared first and so destroyed last, after the pointers to objects built on it.
    test_support::UpdateFixture fixture;
    SmartPtr<application::service::PeriodicUpdaterFactory> factory;
    SmartPtr<PeriodicUpdater> updater;
    SmartPtr<LocalComputerDouble> local;
    SmartPtr<Computer> record;
    SmartPtr<PeriodicUpdaterForRemoteHost> automatic;
};

} // namespace

TEST(AutomaticUpdatePrivilege, OnlyAProcessStartedByTheServiceIntoTheSessionInstalls)
{
    for (int privilege = 0; privilege <= 6; ++privilege)
        EXPECT_EQ(PeriodicUpdaterForRemoteHost::isPrivilegeSufficient(quvenal::PrivilegeOfProcess(privilege)),
                  privilege == quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE)
            << privilege;
}

TEST(AutomaticUpdateBehaviour, TheVersionIsAlwaysNotedAndOnlyBehaviourZeroInstalls)
{
    struct Row {
        std::optional<Computer::ActionOnVersionIsAvailable> behaviour;
        size_t installs;
    };
    // The 7 is no named behaviour: an unknown value must install nothing, just like a missing one.
    const std::vector<Row> rows = {
        {std::nullopt, 0}, // no "UpdateBehaviour" key
        {Computer::UpdateAutomatically, 1},
        {Computer::NoAutomaticUpdate, 0},
        {Computer::ActionOnVersionIsAvailable(7), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.behaviour ? int(*row.behaviour) : -1);
        // The fixture's TestBody is pure virtual, so an empty one makes it usable as a plain
        // object. Each row gets a fresh one, and no start or noted version carries over.
        struct Run : AutomaticUpdateTest {
            void TestBody() override {}
        } run;
        run.start(row.behaviour);
        run.offer({entryPoint("/tmp/setup", "15.1.2.3", "-q"), entryPoint("/tmp/other", "15.1.2.4")});
        EXPECT_EQ(run.noted(), "15.1.2.3");
        ASSERT_EQ(run.starts(), row.installs);
        if (row.installs) {
            const auto& start = run.fixture.execute->starts[0];
            EXPECT_EQ(start.how, "runAsAdminIfPossible");
            EXPECT_EQ(start.program, "/tmp/setup");
            // The silent switch is added after the entry's own arguments.
            EXPECT_EQ(start.arguments, (std::vector<std::string>{"-q", "/S"}));
        }
    }
}

TEST_F(AutomaticUpdateTest, OneInstallationRunsUntilItsResultAndAFailureAllowsTheNext)
{
    start(Computer::UpdateAutomatically);
    offer({entryPoint("/tmp/setup", "15.1.0.0")});
    ASSERT_EQ(starts(), 1u);
    // Both events that could trigger a start, a change of the record and a new search result, come
    // while the first installation is still open.
    announceComputerChange();
    offer({entryPoint("/tmp/setup", "15.2.0.0")});
    EXPECT_EQ(starts(), 1u) << "no second installation before the result";
    EXPECT_EQ(noted(), "15.2.0.0") << "the version is noted while one runs";

    report(0, hx::hx_CouldNotExecuteProcess);
    EXPECT_FALSE(automatic->isInstalling());
    EXPECT_EQ(starts(), 1u) << "a result starts nothing by itself";
    // The failure only cleared the way; this change brings the second start.
    announceComputerChange();
    ASSERT_EQ(starts(), 2u);
    EXPECT_EQ(fixture.execute->starts[1].program, "/tmp/setup");

    report(1, hx::NoError);
    EXPECT_FALSE(automatic->isInstalling());
}

TEST_F(AutomaticUpdateTest, ASetupBelowTheRunningModuleOrOfAnyVersionIsNotedButNeverStarted)
{
    start(Computer::UpdateAutomatically);
    for (const std::string version : {"15.0.3.6", "*"}) {
        offer({entryPoint("/tmp/setup-" + version, version)});
        EXPECT_EQ(starts(), 0u) << version;
        EXPECT_FALSE(automatic->isInstalling()) << "the refusal is the installation's result";
        EXPECT_EQ(noted(), version);
    }
}

TEST_F(AutomaticUpdateTest, ARecordThatArrivesLaterIsServedAtOnce)
{
    start(Computer::UpdateAutomatically, false);
    // The answer comes while there is no record to note it in or to read a behaviour from, so it
    // has to be kept for the arrival.
    offer({entryPoint("/tmp/setup", "15.1.0.0")});
    EXPECT_EQ(starts(), 0u);
    EXPECT_EQ(noted(), "");
    fixture.settle([&] { local->arrive(record); });
    EXPECT_EQ(noted(), "15.1.0.0");
    EXPECT_EQ(starts(), 1u);
}

TEST_F(AutomaticUpdateTest, AfterShutdownChangesAreNotServed)
{
    start(Computer::UpdateAutomatically);
    // The updater itself still searches and gets its answer afterwards; only the object under test
    // must stop reacting.
    fixture.settle([&] { automatic->onShutdownBegin(); });
    offer({entryPoint("/tmp/setup", "15.1.0.0")});
    announceComputerChange();
    EXPECT_EQ(starts(), 0u);
    EXPECT_EQ(noted(), "");
}

TEST(AutomaticUpdateWithTheExecuteService, ItsOneStartReportEndsTheInstallationSoTheNextChangeInstallsAgain)
{
    test_support::TempFolder temp;
    const std::string setup = temp / "setup";
    const std::string ran = temp / "ran";
    // Each run appends its arguments as one line, so the file shows both how often the setup ran
    // and with what.
    test_support::writeFile(setup, "#!/bin/sh\necho \"$@\" >> '" + ran + "'\n");
    ::chmod(setup.c_str(), 0700);
    struct Run : AutomaticUpdateTest {
        Run() : AutomaticUpdateTest(new service::ExecuteServiceImpl([] { return false; })) {}
        void TestBody() override {}
    } run;
    run.start(Computer::UpdateAutomatically);
    run.offer({entryPoint(setup, "15.1.0.0")});
    // The first installation must have ended before the change is announced, or that change would
    // start nothing.
    ASSERT_TRUE(run.installationEnds());
    run.announceComputerChange();
    ASSERT_TRUE(run.installationEnds());
    // An installation ends with the report of its start, which may come before the script has
    // written its line, so the file is polled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (test_support::readFile(ran) != "/S\n/S\n" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(test_support::readFile(ran), "/S\n/S\n") << "two silent installations, one after the other";
}
