// Updates and the root-rights question: the product's update comes from the periodic updater of
// the running version and is installed only when newer and precise, with "/S" as its own
// argument; empty searches end; the root-rights question always answers. The tool installation
// runs against the real tool deployment and the test server's update component elsewhere.
#include "doubles/ConfigurationDouble.h"
#include "doubles/RecordingExecuteService.h"
#include "doubles/ScriptedConnection.h"
#include "doubles/ScriptedUpdateService.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "startup/ProductInfo.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

using namespace application::dm;
using test_support::Answers;
using test_support::entryPoint;
using test_support::TestLoggedOnUser;
using test_support::UserFixture;
using Entries = std::vector<PeriodicUpdater::EntryPoint>;

namespace {

// The user's repository with the periodic updater of the running version 2.0.0.0 over a
// scripted update service and a recording execute service.
class UserUpdates : public ::testing::Test {
protected:
    // Order matters here: the service doubles are registered first, then the domain types, then
    // the version and address are set, and only then is the user created, so it finds all of them
    // in place.
    UserUpdates()
    {
        fixture.run([this] {
            execute = SmartPtr<test_support::RecordingExecuteService>(new test_support::RecordingExecuteService);
            updates = SmartPtr<test_support::ScriptedUpdateService>(new test_support::ScriptedUpdateService);
            // The fixture keeps its own typed pointers to both doubles, because the tests later
            // read the recorded starts and answer the recorded requests on the very objects the
            // user works with.
            fixture.services->registerType(service::ExecuteService::cTypeName, SmartPtr<service::Service>(execute.get()));
            fixture.services->registerType(service::UpdateService::cTypeName, SmartPtr<service::Service>(updates.get()));
            fixture.services->registerType(service::NetworkConnectionService::cTypeName,
                                           SmartPtr<service::Service>(new test_support::ScriptedConnection));
            auto& local = fixture.objects->localRepository().creator();
            local.registerType<test_support::ConfigurationDouble>();
            local.registerType<ProductVersion>();
            local.registerType<ProductRole>();
            local.registerType<PeriodicUpdater>();
            fixture.objects->instanceOfProductVersion()->set(melko::VersionInfo(2, 0, 0, 0));
            fixture.objects->instance<ProductRole>()->set(melko::guest);
            fixture.objects->instance<test_support::ConfigurationDouble>()->updateAddress =
                sl::Url("https://updates.melko.test/update.xml");
        });
        user = fixture.create<TestLoggedOnUser>();
    }
    ~UserUpdates() override
    {
        // Released inside run, as the other work on the user is. Left to the member destructors,
        // the user would go outside of it, and after the test's handles to the doubles.
        fixture.run([this] { user.reset(); });
    }
    // Answers the update searches started so far that are still unanswered.
    void answerSearches(hx::ErrorID error, const Entries& found)
    {
        fixture.run([&] {
            // The size is read again on each pass, so a search started while another is being
            // answered is answered too. The index outlives the call, so no request gets a second
            // answer.
            for (; answered < updates->requests.size(); ++answered)
                updates->requests[answered].answer(error, found);
        });
        // A search that starts only during this settle stays unanswered until the next call, which
        // is why a test of repeated searches calls this in a loop.
        fixture.settle();
    }
    // Gives one line per recorded start: how, program and last argument only. A start without
    // arguments ends in a blank.
    std::vector<std::string> installed()
    {
        std::vector<std::string> programs;
        fixture.run([&] {
            for (const auto& start : execute->starts)
                programs.push_back(start.how + " " + start.program + " " +
                                   (start.arguments.empty() ? std::string() : start.arguments.back()));
        });
        return programs;
    }

    // Declared first and so destroyed last, after the pointers to the objects that were set up
    // through it.
    UserFixture fixture;
    SmartPtr<TestLoggedOnUser> user;
    SmartPtr<test_support::RecordingExecuteService> execute;
    SmartPtr<test_support::ScriptedUpdateService> updates;
    // Index of the first request not yet answered.
    size_t answered = 0;
    Answers answers;
};

TEST_F(UserUpdates, TheFirstNewerPreciseUpdateOfThePeriodicUpdaterIsInstalledSilently)
{
    fixture.run([&] { user->startUpdate(answers.success(), answers.failure()); });
    fixture.settle();
    // Position decides, not the highest version: "/new" wins over the later "/newer". "*" stands
    // ahead of both, so it would be installed if an imprecise version were accepted.
    answerSearches(hx::NoError, {entryPoint("/old", "1.0.0.0"), entryPoint("/same", "2.0.0.0"),
                                 entryPoint("/any", "*"), entryPoint("/new", "3.0.0.0", "-quiet"),
                                 entryPoint("/newer", "4.0.0.0")});
    fixture.settle();
    // The entry brings "-quiet" of its own. Were "/S" joined to it, the last argument would read
    // "-quiet /S" and the comparison would fail. Comparing the whole vector also rules out a
    // second installation.
    EXPECT_EQ(installed(), std::vector<std::string>{"runAsAdminIfPossible /new /S"});
    EXPECT_EQ(answers.texts, std::vector<std::string>{"[]"});
    EXPECT_TRUE(answers.errors.empty());
}

TEST_F(UserUpdates, AFailedSearchOrSearchesWithoutANewerUpdateAnswerWrongState)
{
    struct Case {
        const char* name;
        hx::ErrorID result;
        Entries found;
    };
    const Case cases[] = {
        {"the search fails", hx::sl_NotConnectedToServer, {}},
        // Searches that succeed but find nothing newer end after a few rounds.
        {"nothing newer", hx::NoError, {entryPoint("/older", "1.0.0.0"), entryPoint("/any", "*")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case: an error left from the first would end the second's loop before its
        // first round. The user is shared, so the second case also shows that an update can be
        // started after a failed one.
        Answers each;
        fixture.run([&] { user->startUpdate(each.success(), each.failure()); });
        fixture.settle();
        // Runs at most cMaxEmptyUpdateSearches + 1 rounds and stops at the first error. The bound
        // keeps a user that never gives up from hanging the test; the check below then fails
        // instead.
        for (int round = 0; round <= UserImpl::cMaxEmptyUpdateSearches && each.errors.empty(); ++round)
            answerSearches(c.result, c.found);
        // The caller gets the same error in both cases; the search's own sl_NotConnectedToServer
        // is not passed on.
        EXPECT_EQ(each.errors, std::vector<hx::ErrorID>{hx::sl_WrongState});
        EXPECT_TRUE(each.texts.empty());
    }
    EXPECT_TRUE(installed().empty());
}

TEST(UserRootRights, TheQuestionIsAnsweredFromTheUserDatabase)
{
    // Outlives the inner block, so the answers are compared after the worker and the services are
    // gone.
    std::vector<std::string> texts;
    {
        test_support::Worker worker;
        service::ServiceRepository services;
        services.registerType(service::OS_AbstractionService::cTypeName,
                              SmartPtr<service::Service>(new service::OS_AbstractionServiceImpl));
        worker.run([&] {
            SmartPtr<TestLoggedOnUser> plain(new TestLoggedOnUser);
            plain->bind(&services, nullptr, "LoggedOnUser~1");
            for (const char* name : {"root", "no-such-account-here", ""}) {
                service::SystemAccount account;
                account.user = name;
                // Only the text callback collects anything, so a name answered in another way
                // would be missing from the list.
                plain->doYouKnowThisUserWithRootRights(
                    account, [&](const std::string& text) { texts.push_back(text); }, {});
            }
        });
    }
    // Three entries in the order asked: each name is answered exactly once, and an unknown account
    // gets a regular answer, not an error.
    EXPECT_EQ(texts, (std::vector<std::string>{R"(["root",true,true])", R"(["no-such-account-here",false,false])",
                                               R"(["",false,false])"}));
}

} // namespace
