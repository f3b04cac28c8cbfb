// The product-generation switch over a scripted update service: which found program or setup
// serves a generation (with the generation-12 fallback), the lists growing with every answer,
// download progress, refusals without a choice or with a session number that is not all
// digits, and, with the interim execute service and stub setups, the exact argument vector a
// program is started with and the awaited end of a setup, also once another process holds its id.
#include "doubles/IdTakingExecuteService.h"
#include "doubles/StubSetups.h"
#include "doubles/UpdateFixture.h"
#include "domainmodel/SwitchProductGeneration.h"
#include "service/TypeWordTable.h"

#include <gtest/gtest.h>

#include <future>

using application::dm::SwitchProductGeneration;
using test_support::entryPoint;
using Entries = std::vector<::service::IUpdateComponent::EntryPoint>;
using Words = std::vector<std::string>;

namespace {

class GenerationSwitchTest : public testing::Test {
protected:
    explicit GenerationSwitchTest(::service::ExecuteService* execute = nullptr) : fixture(true, execute)
    {
        fixture.settle([&] {
            fixture.objects->localRepository().creator().registerType<SwitchProductGeneration>();
            generations = fixture.objects->instance<SwitchProductGeneration>();
        });
    }
    ~GenerationSwitchTest() override
    {
        fixture.run([&] { generations.reset(); });
    }
    // A search for the generation that the update service answers with these entries.
    void found(int32_t generation, const Entries& entries, hx::ErrorID error = hx::NoError)
    {
        fixture.run([&] { generations->searchNow(generation, {}); });
        fixture.settle([&] { fixture.updates->requests.back().answer(error, entries); });
    }
    void foundSetups(int32_t generation, const Entries& entries)
    {
        fixture.run([&] { generations->updateNow(generation, {}, {}); });
        fixture.settle([&] { fixture.updates->requests.back().answer(hx::NoError, entries); });
    }

    test_support::UpdateFixture fixture;
    SmartPtr<SwitchProductGeneration> generations;
};

} // namespace

TEST_F(GenerationSwitchTest, SearchesTheGenerationsProgramsAndDownloadsItsSetup)
{
    std::vector<hx::ErrorID> done;
    std::vector<float> progress;
    fixture.run([&] {
        generations->searchNow(15, [&](hx::ErrorID e) { done.push_back(e); });
        generations->updateNow(15, [&](float p) { progress.push_back(p); }, [&](hx::ErrorID e) { done.push_back(e); });
    });
    ASSERT_EQ(fixture.updates->requests.size(), 2u);
    const auto& search = fixture.updates->requests[0];
    const auto& download = fixture.updates->requests[1];
    EXPECT_FALSE(search.download);
    EXPECT_EQ(search.role, melko::guest);
    EXPECT_EQ(search.range.first, melko::VersionInfo(15, 10000, 0, 0));
    EXPECT_EQ(search.range.second, melko::VersionInfo(15, 0, 0, 0));
    EXPECT_EQ(search.description.getServer(), "updates.melko.test");
    EXPECT_TRUE(download.download);
    EXPECT_EQ(download.role, melko::guestSetup);
    fixture.settle([&] {
        download.progress(0, 400);
        download.progress(100, 400);
        download.progress(50, 0);   // no size yet
        download.progress(50, -1);  // no size yet
        download.progress(900, 400); // more than announced
        download.answer(hx::sl_ConnectionClosed, {entryPoint("/s/setup", "15.0.0.1")});
        search.answer(hx::sl_TimeOut, {entryPoint("/p/program", "15.0.0.1")});
    });
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 25.0f, 100.0f, 100.0f}));
    EXPECT_EQ(done, (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed, hx::sl_TimeOut}));
    // Failed answers extend the lists all the same.
    EXPECT_TRUE(generations->has(15));
    EXPECT_TRUE(generations->hasSetup(15));
}

TEST_F(GenerationSwitchTest, ChoosesTheFirstEntryOfTheGenerationWithTheGeneration12Fallback)
{
    found(12, {entryPoint("/one/program", "1.5.0.0")});
    EXPECT_TRUE(generations->has(12));
    EXPECT_EQ(generations->get(12).entry, "/one/program");
    EXPECT_TRUE(generations->has(1));
    EXPECT_FALSE(generations->has(13));
    EXPECT_TRUE(generations->get(13).entry.empty());
    EXPECT_EQ(generations->get(13).version, melko::VersionInfo());
    // No setup of 12 found: the program of generation 1 serves as its setup; not for 13.
    EXPECT_TRUE(generations->hasSetup(12));
    EXPECT_EQ(generations->getSetup(12).entry, "/one/program");
    EXPECT_FALSE(generations->hasSetup(13));

    found(12, {entryPoint("/twelve/program", "12.0.1.0")});
    EXPECT_EQ(generations->get(12).entry, "/twelve/program");
    found(15, {entryPoint("/first/15", "15.0.0.0"), entryPoint("/second/15", "15.1.0.0")});
    found(15, {entryPoint("/later/15", "15.2.0.0"), entryPoint("/first/15", "15.0.0.0")});
    EXPECT_EQ(generations->get(15).entry, "/first/15");
    EXPECT_EQ(generations->foundUpdates().size(), 6u) << "duplicates are kept";
    foundSetups(15, {entryPoint("/setup/15", "15.3.0.0")});
    EXPECT_EQ(generations->getSetup(15).entry, "/setup/15");
    const Entries given{entryPoint("/given/1", "1.0.0.0")};
    EXPECT_EQ(generations->get(given, 12).entry, "/one/program") << "the fallback scans the found programs";
}

TEST_F(GenerationSwitchTest, WithoutAChoiceOrWithABadSessionNumberNothingStarts)
{
    found(15, {entryPoint("/p/15", "15.0.0.0")});
    struct Case {
        int32_t generation;
        const char* session;
        hx::ErrorID expected;
    };
    const Case cases[] = {{16, "123456789", hx::hx_FileDoesNotExists},
                          {15, "12345 --evil", hx::hx_WrongParameter},
                          {15, "", hx::hx_WrongParameter},
                          {15, "1234a", hx::hx_WrongParameter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        std::vector<hx::ErrorID> done;
        hx::ErrorID returned = hx::NoError;
        fixture.run([&] {
            returned = generations->switchTo(c.generation, c.session, [&](hx::ErrorID e) { done.push_back(e); });
            EXPECT_TRUE(done.empty()) << "done never runs inside the call";
        });
        fixture.settle();
        EXPECT_EQ(returned, c.expected);
        EXPECT_EQ(done, std::vector<hx::ErrorID>{c.expected});
    }
    std::vector<hx::ErrorID> done;
    fixture.settle([&] { EXPECT_EQ(generations->performSetup(16, [&](hx::ErrorID e) { done.push_back(e); }), hx::hx_FileDoesNotExists); });
    EXPECT_EQ(done, std::vector<hx::ErrorID>{hx::hx_FileDoesNotExists});
    EXPECT_TRUE(fixture.execute->starts.empty());
}

TEST_F(GenerationSwitchTest, CompletedStartParametersEndWithTheSessionNumber)
{
    EXPECT_EQ(SwitchProductGeneration::completeStartParams(entryPoint("/p", "15.0.0.0", "-x"), "123456789").startParams,
              "-x --SessionId 123456789");
    EXPECT_EQ(SwitchProductGeneration::completeStartParams(entryPoint("/p", "15.0.0.0"), "1").startParams,
              " --SessionId 1");
    const auto* row = application::service::typeWordRow("SwitchProductGeneration");
    ASSERT_TRUE(row);
    EXPECT_EQ(generations->getVersion(), row->version);
}

TEST_F(GenerationSwitchTest, AnswersAfterShutdownReachNobody)
{
    std::vector<hx::ErrorID> done;
    std::vector<float> progress;
    fixture.run([&] {
        generations->updateNow(15, [&](float p) { progress.push_back(p); }, [&](hx::ErrorID e) { done.push_back(e); });
        generations->onShutdownBegin();
    });
    fixture.settle([&] {
        fixture.updates->requests[0].progress(1, 2);
        fixture.updates->requests[0].answer(hx::NoError, {entryPoint("/s", "15.0.0.0")});
    });
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(progress.empty());
}

TEST_F(GenerationSwitchTest, ACancelledDownloadIsStoppedAnsweredOnceAndItsLaterReportsDropped)
{
    std::vector<hx::ErrorID> done;
    std::vector<float> progress;
    fixture.run([&] {
        generations->updateNow(15, [&](float p) { progress.push_back(p); }, [&](hx::ErrorID e) { done.push_back(e); });
    });
    fixture.settle([&] { fixture.updates->requests[0].progress(1, 4); });
    fixture.run([&] {
        generations->cancelUpdate();
        EXPECT_TRUE(done.empty()) << "answered on a later turn";
        generations->cancelUpdate();
    });
    fixture.settle([&] {
        fixture.updates->requests[0].progress(3, 4);
        fixture.updates->requests[0].answer(hx::NoError, {entryPoint("/s", "15.0.0.0")});
    });
    EXPECT_EQ(fixture.updates->cancels, 2);
    EXPECT_EQ(done, std::vector<hx::ErrorID>{hx::hx_UserCanceldAction});
    EXPECT_EQ(progress, std::vector<float>{25.0f});
    EXPECT_FALSE(generations->hasSetup(15)) << "the late answer is not taken";

    // A download asked for afterwards is served as usual.
    fixture.run([&] { generations->updateNow(15, {}, [&](hx::ErrorID e) { done.push_back(e); }); });
    fixture.settle([&] { fixture.updates->requests[1].answer(hx::NoError, {entryPoint("/s", "15.0.0.0")}); });
    EXPECT_EQ(done.back(), hx::NoError);
    EXPECT_TRUE(generations->hasSetup(15));
}

namespace {

class GenerationSwitchStartTest : public GenerationSwitchTest {
protected:
    GenerationSwitchStartTest() : GenerationSwitchStartTest(new test_support::IdTakingExecuteService) {}
    explicit GenerationSwitchStartTest(test_support::IdTakingExecuteService* execute)
        : GenerationSwitchTest(execute), execute(execute)
    {
    }

    SmartPtr<test_support::IdTakingExecuteService> execute;
    test_support::StubSetups setups;
};

// The first code done receives, waited for (bounded).
hx::ErrorID awaitDone(std::future<hx::ErrorID>& done)
{
    return done.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? done.get() : hx::sl_TimeOut;
}

} // namespace

TEST_F(GenerationSwitchStartTest, TheProgramGetsItsParametersThenSessionIdAndTheNumberAsSeparateArguments)
{
    const std::string program = setups.script("customer15");
    found(15, {entryPoint(program, "15.0.0.0", "-x  --lang de")});
    auto promise = std::make_shared<std::promise<hx::ErrorID>>();
    std::future<hx::ErrorID> done = promise->get_future();
    fixture.run([&] {
        EXPECT_EQ(generations->switchTo(15, "123456789", [promise](hx::ErrorID e) { promise->set_value(e); }), hx::NoError);
    });
    EXPECT_EQ(awaitDone(done), hx::NoError);
    Words received;
    ASSERT_TRUE(test_support::StubSetups::argumentsOf(program, &received));
    EXPECT_EQ(received, (Words{"-x", "--lang", "de", "--SessionId", "123456789"}));
}

TEST_F(GenerationSwitchStartTest, PerformSetupRunsTheSetupWithItsOwnParametersAndAwaitsItsEnd)
{
    const std::string setup = setups.script("setup15", 1);
    foundSetups(15, {entryPoint(setup, "15.0.0.0", "/S")});
    auto promise = std::make_shared<std::promise<hx::ErrorID>>();
    std::future<hx::ErrorID> done = promise->get_future();
    fixture.run([&] {
        EXPECT_EQ(generations->performSetup(15, [promise](hx::ErrorID e) { promise->set_value(e); }), hx::NoError);
    });
    Words received;
    ASSERT_TRUE(test_support::StubSetups::argumentsOf(setup, &received));
    EXPECT_EQ(received, Words{"/S"});
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "the setup still runs";
    EXPECT_EQ(awaitDone(done), hx::NoError);
}

// Once the service has collected the ended setup, another process may hold its id: the end is
// still answered as it comes, not as a setup that runs for the whole wait.
TEST_F(GenerationSwitchStartTest, PerformSetupAnswersTheSetupsEndAlsoWhenAnotherProcessHoldsItsId)
{
    execute->idTakenAfterEnd = true;
    foundSetups(15, {entryPoint(setups.script("setup15"), "15.0.0.0")});
    auto promise = std::make_shared<std::promise<hx::ErrorID>>();
    std::future<hx::ErrorID> done = promise->get_future();
    fixture.run([&] {
        EXPECT_EQ(generations->performSetup(15, [promise](hx::ErrorID e) { promise->set_value(e); }), hx::NoError);
    });
    ASSERT_EQ(done.wait_for(std::chrono::milliseconds(SwitchProductGeneration::cSetupWaitMs / 2)),
              std::future_status::ready)
        << "no answer well within the wait";
    EXPECT_EQ(done.get(), hx::NoError);
}
