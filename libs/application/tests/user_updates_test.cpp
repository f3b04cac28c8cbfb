// Updates, tools and the root-rights question: the product's update is installed only when
// newer, with "/S" as its own argument; empty searches end; tools go to the expanded tool
// folder with progress and cancel; the root-rights question always answers.
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "startup/ProductInfo.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

using namespace application::dm;
using test_support::Answers;
using test_support::TestLoggedOnUser;
using test_support::UserFixture;

namespace {

class UserUpdates : public ::testing::Test {
protected:
    UserUpdates() { user = fixture.create<TestLoggedOnUser>(); }
    ~UserUpdates() override
    {
        fixture.run([this] { user.reset(); });
    }
    static ProductUpdates::Entry entry(const std::string& path, int major)
    {
        return {melko::VersionInfo(major, 0, 0, 0), path, {"-quiet"}};
    }

    UserFixture fixture;
    SmartPtr<TestLoggedOnUser> user;
    Answers answers;
};

TEST_F(UserUpdates, AKnownNewerUpdateIsInstalledSilently)
{
    fixture.run([&] {
        fixture.updates->updates = {entry("/old", 1), entry("/same", 2), entry("/new", 3), entry("/newer", 4)};
        user->startUpdate(answers.success(), answers.failure());
        EXPECT_EQ(fixture.updates->installed, std::vector<std::string>{"/new"});
        EXPECT_EQ(fixture.updates->installedArguments, (std::vector<std::string>{"-quiet", "/S"}));
        EXPECT_EQ(fixture.updates->searches, 0);
    });
    EXPECT_EQ(answers.texts, std::vector<std::string>{"[]"});
    EXPECT_TRUE(answers.errors.empty());
}

TEST_F(UserUpdates, ASearchFindsTheUpdateOrTheRequestFails)
{
    const ProductUpdates::Entry found = entry("/found", 3);
    const ProductUpdates::Entry older = entry("/older", 1);
    struct Case {
        const ProductUpdates::Entry* finds;
        hx::ErrorID result;
        int searches;
        std::vector<hx::ErrorID> errors;
    };
    const Case cases[] = {
        {&found, hx::melko_Success, 1, {}},
        {nullptr, hx::sl_NotConnectedToServer, 1, {hx::sl_WrongState}},
        // Searches that succeed but find nothing newer end after three rounds.
        {&older, hx::melko_Success, UserImpl::cMaxEmptyUpdateSearches, {hx::sl_WrongState}},
    };
    for (const Case& c : cases) {
        Answers each;
        fixture.run([&] {
            fixture.updates->updates.clear();
            fixture.updates->searches = 0;
            fixture.updates->searchFinds = c.finds;
            fixture.updates->searchResult = c.result;
            user->startUpdate(each.success(), each.failure());
        });
        fixture.settle();
        fixture.run([&] { EXPECT_EQ(fixture.updates->searches, c.searches); });
        EXPECT_EQ(each.errors, c.errors);
        EXPECT_EQ(each.texts.size(), c.errors.empty() ? 1u : 0u);
    }
}

TEST_F(UserUpdates, ToolsGoToTheToolFolderWithProgressAndCancel)
{
    std::vector<std::string> progressOf;
    UserImpl::Cancel cancel;
    fixture.run([&] {
        user->hookToolDeployProgress([&](const std::string& tool, const UserImpl::Cancel& cancelIt) {
            progressOf.push_back(tool);
            cancel = cancelIt;
            return UserImpl::ToolProgress([](int64_t, int64_t) {});
        });
        user->installTool("Viewer", "%tool_directory%/viewer", "https://tools.test/viewer.zip", answers.success(),
                          answers.failure());
        user->installTool("Other", "$HOME/x", "https://tools.test/other.zip", answers.success(), answers.failure());
        ASSERT_EQ(fixture.tools->deployments.size(), 2u);
        EXPECT_EQ(fixture.tools->deployments[0].target, melko::ProductInfo::expandMelkoPath("%tool_directory%") + "/viewer");
        EXPECT_NE(fixture.tools->deployments[0].target.find("/viewer"), std::string::npos);
        EXPECT_EQ(fixture.tools->deployments[1].target, "$HOME/x") << "the environment is never expanded";
        EXPECT_TRUE(fixture.tools->deployments[0].progress);
        cancel();
        EXPECT_EQ(fixture.tools->cancelled, std::vector<std::string>{"https://tools.test/other.zip"});
        fixture.tools->deployments[0].done(hx::melko_Success);
        fixture.tools->deployments[1].done(hx::hx_UserCanceldAction);
    });
    EXPECT_EQ(progressOf, (std::vector<std::string>{"Viewer", "Other"}));
    EXPECT_EQ(answers.texts, std::vector<std::string>{"[]"});
    EXPECT_EQ(answers.errors, (std::vector<hx::ErrorID>{hx::hx_CanceldSubscription, hx::hx_UserCanceldAction}));
}

TEST(UserRootRights, TheQuestionIsAnsweredFromTheUserDatabase)
{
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
                plain->doYouKnowThisUserWithRootRights(
                    account, [&](const std::string& text) { texts.push_back(text); }, {});
            }
        });
    }
    EXPECT_EQ(texts, (std::vector<std::string>{R"(["root",true,true])", R"(["no-such-account-here",false,false])",
                                               R"(["",false,false])"}));
}

} // namespace
