// The periodic update search on the stepped timer over a scripted update service: the shared
// schedule (due at once without a stored time, forced searches at the next check, offline
// searches at every check without moving the schedule, never a second one while a search is
// outstanding), which answers announce a changed list, the argument vectors of the install
// operations, and the periodic-updater factory.
#include "doubles/UpdateFixture.h"
#include "support/DistributedFixture.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "service/private/PeriodicUpdaterFactory.h"
#include "service/TypeWordTable.h"

#include <gtest/gtest.h>

using application::dm::PeriodicUpdater;
using application::service::PeriodicUpdaterFactory;
using service::IUpdateComponent;
using test_support::entryPoint;
using Entries = std::vector<IUpdateComponent::EntryPoint>;
using Words = std::vector<std::string>;

namespace {

constexpr int kTicksPerCheck = 313; // 5000 ms in 16 ms ticks

// Counts the announcements of an updater on its thread.
class UpdaterChangeCounter : public hx::delegate::CallBack {
public:
    explicit UpdaterChangeCounter(PeriodicUpdater* updater)
    {
        updater->getChangeEvent().connect(this, &UpdaterChangeCounter::onChange, hx::threading::currentThreadInfo());
    }
    ~UpdaterChangeCounter() override { disconnect_all(); }
    void onChange() { ++changes; }
    int changes = 0;
};

class PeriodicUpdaterTest : public testing::Test {
protected:
    void create(melko::COMPONENT_ROLE role = melko::guestSetup)
    {
        fixture.settle([&] {
            fixture.objects->localRepository().creator().registerType<PeriodicUpdater>();
            factory = SmartPtr<PeriodicUpdaterFactory>(new PeriodicUpdaterFactory(fixture.objects));
            updater = factory->instance({melko::VersionInfo(15, 100000, 100000, 100000), melko::VersionInfo(15, 0, 3, 8)},
                                        role);
            counter = std::make_unique<UpdaterChangeCounter>(updater.get());
        });
    }
    ~PeriodicUpdaterTest() override
    {
        fixture.run([&] {
            counter.reset();
            updater.reset();
            factory.reset();
        });
    }
    void checks(int n)
    {
        fixture.stepped.ticks(kTicksPerCheck * n);
        fixture.settle();
    }
    size_t searches() const { return fixture.updates ? fixture.updates->requests.size() : 0; }
    // The last search answers.
    void answer(hx::ErrorID error, const Entries& found)
    {
        fixture.settle([&] { fixture.updates->requests.back().answer(error, found); });
    }

    test_support::UpdateFixture fixture;
    SmartPtr<PeriodicUpdaterFactory> factory;
    SmartPtr<PeriodicUpdater> updater;
    std::unique_ptr<UpdaterChangeCounter> counter;
};

} // namespace

TEST_F(PeriodicUpdaterTest, WithoutAStoredTimeTheFirstCheckSearchesForItsRoleRangeAndAddress)
{
    create();
    ASSERT_EQ(searches(), 1u);
    const auto& request = fixture.updates->requests[0];
    EXPECT_TRUE(request.download);
    EXPECT_EQ(request.role, melko::guestSetup);
    EXPECT_EQ(request.range.first, melko::VersionInfo(15, 100000, 100000, 100000));
    EXPECT_EQ(request.range.second, melko::VersionInfo(15, 0, 3, 8));
    EXPECT_EQ(request.description.getServer(), "updates.melko.test");
    EXPECT_TRUE(fixture.config->delays.empty()) << "offline, the schedule does not move";
}

TEST_F(PeriodicUpdaterTest, OfflineEveryDueCheckSearchesAndOnlineTheScheduleMovesOn)
{
    create();
    // No check starts a search while one is outstanding: behind a stalled fetch they would pile up.
    checks(2);
    EXPECT_EQ(searches(), 1u);
    answer(hx::sl_TimeOut, {});
    checks(1);
    EXPECT_EQ(searches(), 2u) << "still due, the first check after the answer searches";
    answer(hx::NoError, {});
    checks(1);
    EXPECT_EQ(searches(), 3u);
    EXPECT_TRUE(fixture.config->delays.empty());
    answer(hx::NoError, {});
    fixture.settle([&] { fixture.net->succeed(); });
    checks(1);
    EXPECT_EQ(searches(), 4u);
    ASSERT_EQ(fixture.config->delays.size(), 1u);
    EXPECT_LT(fixture.config->delays[0], 28800u);
    answer(hx::NoError, {});
    checks(2);
    EXPECT_EQ(searches(), fixture.config->delays[0] == 0 ? 5u : 4u) << "not due any more";
}

TEST_F(PeriodicUpdaterTest, AForcedSearchStartsAtTheNextCheckNotInTheCall)
{
    fixture.run([&] { fixture.config->setNextUpdateCheck(3600); });
    create();
    EXPECT_EQ(searches(), 0u);
    fixture.run([&] { updater->forceInstantUpdateSearch(); });
    EXPECT_EQ(searches(), 0u);
    checks(1);
    EXPECT_EQ(searches(), 1u);
    answer(hx::NoError, {});
    // Due now, a second force leaves the stored time as it is and the search still comes.
    const std::vector<unsigned int> delays = fixture.config->delays;
    fixture.run([&] { updater->forceInstantUpdateSearch(); });
    EXPECT_EQ(fixture.config->delays, delays);
    checks(1);
    EXPECT_EQ(searches(), 2u);
}

// A stored time up to the longest delay ahead waits; one beyond it was stored while the clock ran
// ahead and is due at once.
struct ScheduleRow {
    unsigned int storedAhead;
    size_t searches;
};

class PeriodicUpdaterSchedule : public PeriodicUpdaterTest, public testing::WithParamInterface<ScheduleRow> {};

TEST_P(PeriodicUpdaterSchedule, ATimeBeyondTheLongestDelayIsDue)
{
    fixture.run([&] { fixture.config->setNextUpdateCheck(GetParam().storedAhead); });
    create();
    EXPECT_EQ(searches(), GetParam().searches);
}

INSTANTIATE_TEST_SUITE_P(StoredTimes, PeriodicUpdaterSchedule,
                         testing::Values(ScheduleRow{3600, 0}, ScheduleRow{28800, 0}, ScheduleRow{30000, 1},
                                         ScheduleRow{365u * 24 * 3600, 1}));

TEST_F(PeriodicUpdaterTest, OnlyAChangedListIsAnnouncedAndAFailureKeepsTheList)
{
    fixture.run([&] { fixture.config->setNextUpdateCheck(3600); });
    create();
    const Entries first{entryPoint("/a/setup", "15.0.3.9", "-x"), entryPoint("/b/setup", "15.0.4.0")};
    struct Case {
        const char* what;
        Entries found;
        int changes;
    };
    const Case cases[] = {
        {"first list", first, 1},
        {"same entries in the same order", first, 0},
        {"an entry of any version equals a precise one", {entryPoint("/a/setup", "*", "-x"), first[1]}, 0},
        {"another order", {first[1], entryPoint("/a/setup", "*", "-x")}, 1},
        {"one entry less", {first[1]}, 1},
        {"one differing start parameter", {entryPoint("/b/setup", "15.0.4.0", "-y")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<hx::ErrorID> done;
        fixture.run([&] { updater->searchNow([&](hx::ErrorID e) { done.push_back(e); }); });
        const int before = counter->changes;
        answer(hx::NoError, c.found);
        EXPECT_EQ(counter->changes - before, c.changes);
        EXPECT_EQ(done, std::vector<hx::ErrorID>{hx::NoError});
        EXPECT_EQ(updater->getUpdates().size(), c.found.size());
    }
    std::vector<hx::ErrorID> done;
    fixture.run([&] { updater->searchForUpdates([&](hx::ErrorID e) { done.push_back(e); }); });
    const int before = counter->changes;
    answer(hx::sl_ConnectionClosed, {});
    EXPECT_EQ(done, std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
    EXPECT_EQ(counter->changes, before);
    ASSERT_EQ(updater->getUpdates().size(), 1u);
    EXPECT_TRUE(updater->hasUpdates());
}

TEST_F(PeriodicUpdaterTest, InstallsPassStartParametersAndExtraTextAsSeparateArguments)
{
    fixture.runningVersion("15.0.3.7");
    create();
    struct Case {
        const char* startParams;
        const char* extra;
        Words arguments;
    };
    const Case cases[] = {
        {"-a  -b", "/S", {"-a", "-b", "/S"}},
        {"P", "/S", {"P", "/S"}}, // never "P/S"
        {"P", " /S", {"P", "/S"}},
        {"", " /S", {"/S"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startParams + std::string("|") + c.extra);
        fixture.execute->starts.clear();
        const auto entry = entryPoint("/tmp/setup", "15.0.3.9", c.startParams);
        fixture.run([&] {
            updater->installUpdatesAsAdminIfPossible(entry, c.extra, {});
            updater->installUpdatesAsAdmin(entry, c.extra, {});
            updater->installUpdates(entry, {});
        });
        ASSERT_EQ(fixture.execute->starts.size(), 3u);
        const auto& possible = fixture.execute->starts[0];
        const auto& admin = fixture.execute->starts[1];
        const auto& plain = fixture.execute->starts[2];
        EXPECT_EQ(possible.how, "runAsAdminIfPossible");
        EXPECT_EQ(possible.program, "/tmp/setup");
        EXPECT_EQ(possible.arguments, c.arguments);
        EXPECT_EQ(admin.how, "runAsAdmin");
        EXPECT_EQ(admin.arguments, c.arguments);
        EXPECT_EQ(admin.session, hx::threading::CurrentSessionId);
        EXPECT_EQ(admin.flags, 1);
        EXPECT_EQ(admin.waitMs, 30000u);
        EXPECT_EQ(plain.how, "run");
        EXPECT_EQ(plain.arguments, service::ExecuteService::wordsOf(c.startParams));
    }
}

TEST_F(PeriodicUpdaterTest, ASetupOlderThanTheRunningModuleOrWithoutAPreciseVersionIsRefusedAndNotStarted)
{
    fixture.runningVersion("15.0.3.7");
    create();
    // "16.x" and "16" read as newer than the running version, but name no precise one either.
    for (const char* version : {"15.0.3.6", "*", "15.x", "", "16.x", "16"}) {
        SCOPED_TRACE(version);
        std::vector<hx::ErrorID> reported;
        fixture.settle([&] {
            updater->installUpdatesAsAdmin(entryPoint("/tmp/setup", version), " /S",
                                           [&](hx::ErrorID e, long) { reported.push_back(e); });
        });
        EXPECT_EQ(reported, std::vector<hx::ErrorID>{hx::dm_UnsupportedVersionUsed});
    }
    EXPECT_TRUE(fixture.execute->starts.empty());
}

TEST(PeriodicUpdaterWithoutUpdateService, ASearchFailsAndReportsIt)
{
    test_support::UpdateFixture fixture(false);
    SmartPtr<PeriodicUpdater> updater;
    std::vector<hx::ErrorID> done;
    fixture.settle([&] {
        fixture.objects->localRepository().creator().registerType<PeriodicUpdater>();
        updater = SmartPtr<PeriodicUpdaterFactory>(new PeriodicUpdaterFactory(fixture.objects))->instance({}, melko::guestSetup);
        updater->searchNow([&](hx::ErrorID e) { done.push_back(e); });
    });
    EXPECT_EQ(done, std::vector<hx::ErrorID>{hx::hx_NotSupportedFeature});
    fixture.run([&] { updater.reset(); });
}

TEST_F(PeriodicUpdaterTest, TheFactoryKeepsOneUpdaterPerRangeAndRoleNamedAfterThem)
{
    fixture.runningVersion("15.0.3.7", melko::guest);
    create(melko::guestSetup);
    fixture.run([&] {
        SmartPtr<PeriodicUpdater> current = factory->instanceWithCurrentProperties();
        EXPECT_EQ(current.get(), updater.get()) << "the same range and role";
        EXPECT_EQ(current->getIdentity(), "PeriodicUpdater_15.100000.100000.100000_15.0.3.8_guestSetup");
        EXPECT_EQ(current->role(), melko::guestSetup);
        const PeriodicUpdaterFactory::VersionRange any{melko::VersionInfo(0, 0, 0, 0), melko::VersionInfo(0, 0, 0, 0)};
        EXPECT_EQ(PeriodicUpdaterFactory::createObjName(any, melko::hostSetup), "PeriodicUpdater_*_*_hostSetup");
        fixture.objects->instance<application::dm::ProductRole>()->set(melko::remoteHost);
        SmartPtr<PeriodicUpdater> host = factory->instanceWithCurrentProperties();
        EXPECT_NE(host.get(), updater.get());
        EXPECT_EQ(host->getIdentity(), "PeriodicUpdater_15.100000.100000.100000_15.0.3.8_remoteHostSetup");
        EXPECT_EQ(host->role(), melko::remoteHostSetup);
        EXPECT_EQ(factory->instanceWithCurrentProperties().get(), host.get());
    });
    fixture.settle();
    // One search per updater made: each creation ran once.
    EXPECT_EQ(searches(), 2u);
    EXPECT_EQ(fixture.updates->requests[1].role, melko::remoteHostSetup);
    const auto* row = application::service::typeWordRow("PeriodicUpdater");
    ASSERT_TRUE(row);
    EXPECT_EQ(updater->getVersion(), row->version);
}

TEST(PeriodicUpdaterOfTheRepository, OnlyTheConnectedRepositoryHandsOutUpdaters)
{
    test_support::DistributedFixture connected;
    connected.run([&] {
        auto& local = connected.objects->localRepository().creator();
        local.registerType<PeriodicUpdater>();
        local.registerType<application::dm::ProductRole>();
        local.registerType<application::dm::ProductVersion>();
        connected.objects->instanceOfProductVersion()->set(melko::VersionInfo(15, 0, 3, 7));
        connected.objects->instance<application::dm::ProductRole>()->set(melko::host);
        SmartPtr<PeriodicUpdater> current = connected.objects->instanceOfPeriodicUpdaterWithCurrentProperties();
        ASSERT_TRUE(current);
        EXPECT_EQ(current->getIdentity(), "PeriodicUpdater_15.100000.100000.100000_15.0.3.8_hostSetup");
        EXPECT_EQ(connected.objects->instanceOfPeriodicUpdater(current->acceptedVersions(), melko::hostSetup).get(),
                  current.get());
        current.reset();

        std::unique_ptr<application::service::DO_Repository> isolated(
            application::service::DO_Repository::createIsolated_Repository(connected.services));
        isolated->localRepository().creator().registerType<PeriodicUpdater>();
        EXPECT_FALSE(isolated->instanceOfPeriodicUpdaterWithCurrentProperties());
    });
}
