// The supporter object: its record by version, the two questions (denied without a hook or
// without a known answer), joining and leaving support cases, and its login and log-off over
// the authentication with a scripted server, the supporter configuration chosen by role and
// the company account found through the repository in the scripted store; the known
// supporters of an account and the lasting descriptions of live users.
#include "domainmodel/authentication/AccountPrivileges.h"
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/user/LastingUserDescriptions.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/SupporterConfig.h"
#include "presentation/JsonMessage.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "service/ServerDO_Repository.h"
#include "service/private/ComputerFactory.h"
#include "support/SteppedTimer.h"
#include "support/TempFolder.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using application::dm::CompanyAccount;
using application::dm::Supporter;
using application::dm::User;

namespace {

using TestSupporter = test_support::Configured<Supporter>;

const std::string cRefused = "refused";

// Sets the list's transfer creators to record each task they are asked to start and to answer
// it at once.
void recordFileTasks(application::dm::TaskList& tasks, std::vector<std::string>& started)
{
    using application::dm::TaskList;
    const auto recorder = [&started](const std::string& kind) -> TaskList::FileTransferCreator {
        return [&started, kind](TaskList::Repository, const application::dm::UserIdentity& user,
                                const application::dm::SessionIdentity&, const TaskList::Paths& files,
                                const std::string& folder, bool flag, const TaskList::Success& success,
                                const TaskList::Failure&) {
            started.push_back(kind + " " + user + " " + files.at(0) + " '" + folder + "' " + (flag ? "1" : "0"));
            success("[]");
        };
    };
    tasks.setDragAndDropDownloadCreator(recorder("download"));
    tasks.setDragAndDropUploadCreator(recorder("upload"));
}

// A task list that records the file tasks it is asked to start.
class TasksDouble : public application::dm::TaskList {
public:
    TasksDouble() { recordFileTasks(*this, started); }
    std::vector<std::string> started;
};

// Answers each request for the computer's record on a later turn, with itself or a refusal.
class ComputersDouble : public application::service::ComputerFactory {
public:
    void createOrFindComputer(const Found& found, const Failure& failure) override
    {
        ++requests;
        SmartPtr<application::dm::DomainObject> record(this);
        const hx::ErrorID refusal = refuse;
        hx::threading::post2current(hx::delegate::makeFunctorBox([found, failure, record, refusal] {
            refusal ? failure(refusal) : found(record);
        }));
    }
    int requests = 0;
    hx::ErrorID refuse = hx::ErrorID(0);
};

std::string loginAnswer(const std::string& roles)
{
    return R"(["c-100","",["1.0","ann@x","Ann","+41",[)" + roles + R"(]],["1.0","desk@x","Desk",[]]])";
}

class SupporterTest : public ::testing::Test, private test_support::WithSteppedTimer, protected test_support::UserFixture {
protected:
    SupporterTest()
    {
        run([this] {
            services->registerType<service::AuthService>();
            repository().creator().registerType<TestSupporter>();
            objects->localRepository().creator().registerType<application::dm::AuthenticationImpl>();
            objects->localRepository().creator().registerType<application::dm::AccountPrivileges>();
            objects->serverObjects()->creator()->registerType<CompanyAccount>();
            objects->serverObjects()->creator()->registerType<application::dm::CompanyAccountSettings>();
        });
        supporter = create<TestSupporter>();
        settle();
    }
    ~SupporterTest() override
    {
        run([this] { supporter.reset(); });
    }
    // Logs in; the credential call is answered with the text, or refused.
    std::vector<hx::ErrorID> login(const std::string& answer)
    {
        std::vector<hx::ErrorID> results;
        run([&] {
            supporter->loginAsTeamAdmin("ann@x", "pw", [&results](hx::ErrorID code) { results.push_back(code); });
        });
        settle();
        run([&] {
            const auto call = rpc->calls.back();
            EXPECT_EQ(call.method, "auth::loginViaUserCredentials");
            answer == cRefused ? call.failure(hx::hx_AccessDenied) : call.success(answer);
        });
        settle();
        answerCompanyRecords();
        return results;
    }
    // Answers the store's look-ups of the company's records as the server would: the settings
    // and the account exist, unless the account's look-up is to fail.
    void answerCompanyRecords()
    {
        const std::map<std::string, std::string> records = {
            {"CompanyAccountSettings~c-100", R"([[["$type","CompanyAccountSettings"],["$version","1.1"]]])"},
            {"CompanyAccount~c-100", R"([[["$type","CompanyAccount"],["$version","1.0"],)"
                                     R"(["CompanyAccountNameIdentity","CompanyAccountName~c-100"]]])"}};
        for (bool more = true; more;) {
            more = false;
            run([&] {
                for (; mAnswered < rpc->calls.size(); ++mAnswered) {
                    const auto& call = rpc->calls[mAnswered];
                    for (const auto& [key, record] : records) {
                        if (call.method != "kvs::subscribe" || call.params != R"([")" + key + R"("])")
                            continue;
                        more = true;
                        if (key == "CompanyAccount~c-100" && refuseAccount)
                            call.failure(refuseAccount);
                        else
                            call.success(record);
                    }
                }
            });
            settle();
        }
    }
    SmartPtr<CompanyAccount> account()
    {
        return SmartPtr<CompanyAccount>(dynamic_cast<CompanyAccount*>(
            objects->serverObjects()->findWithinCache(application::dm::Identity("CompanyAccount~c-100")).get()));
    }
    bool askedForTheAccount()
    {
        return std::any_of(rpc->calls.begin(), rpc->calls.end(), [](const auto& call) {
            return call.params.find("CompanyAccount") != std::string::npos;
        });
    }

    // The login's privileges, the process's singleton: the account and its role set.
    void expectPrivileges(const std::string& accountName, const std::string& roles)
    {
        run([&] {
            const auto privileges = objects->findLocal<application::dm::AccountPrivileges>();
            ASSERT_TRUE(privileges);
            EXPECT_EQ(privileges->accountName(), accountName);
            EXPECT_EQ(privileges->grants(), (application::dm::AccountPrivileges::Grants{{"SupporterRole", roles}}));
        });
    }
    std::string supporterLogonPath()
    {
        std::string path;
        run([&] { path = supporter->logonPath(); });
        return path;
    }

    SmartPtr<TestSupporter> supporter;
    hx::ErrorID refuseAccount = hx::ErrorID(0);

private:
    size_t mAnswered = 0;
};

TEST_F(SupporterTest, AWrongPasswordLeavesTheSupporterLoggedOffWithoutConfiguration)
{
    EXPECT_EQ(login(cRefused), std::vector<hx::ErrorID>{hx::hx_AccessDenied});
    run([&] {
        EXPECT_FALSE(supporter->isLoggedIn());
        EXPECT_FALSE(supporter->supporterConfig());
        EXPECT_FALSE(askedForTheAccount());
    });
}

TEST_F(SupporterTest, ACloudLoginUsesTheTeamAccountAndEntersTheSupporterAsAvailable)
{
    EXPECT_EQ(login(loginAnswer(R"("supporterAdmin")")), std::vector<hx::ErrorID>{hx::NoError});
    run([&] {
        // The team's company properties of the login are handed to the account.
        ASSERT_TRUE(account());
        EXPECT_EQ(account()->name(), "Desk");
        EXPECT_EQ(account()->email(), "desk@x");
        EXPECT_TRUE(account()->companySettings());
        EXPECT_TRUE(supporter->isLoggedIn());
        EXPECT_EQ(supporter->supporterRole(), 4);
        EXPECT_EQ(supporter->accountName(), "ann@x");
        EXPECT_EQ(supporter->email(), "ann@x");
        EXPECT_EQ(supporter->phone(), "+41");
        EXPECT_EQ(supporter->alias(), "Ann");
        EXPECT_EQ(supporter->companyAccountIdentity(), "CompanyAccount~c-100");
        EXPECT_EQ(supporter->companyAccountNameIdentity(), "CompanyAccountName~c-100");
        EXPECT_EQ(account()->availableSupporterIdentities(),
                  std::deque<application::dm::Identity>{application::dm::Identity(supporter->getAddr())});
    });
    expectPrivileges("ann@x", "4");
}

TEST_F(SupporterTest, ALocalAdministratorUsesTheLocalAccountUnderItsLogonPath)
{
    EXPECT_EQ(login(loginAnswer(R"("localAdmin")")), std::vector<hx::ErrorID>{hx::NoError});
    run([&] {
        ASSERT_TRUE(account());
        EXPECT_EQ(account()->name(), "") << "a local administrator hands over no company properties";
        EXPECT_EQ(supporter->companyAccountNameIdentity(), "CompanyAccountName~c-100");
        EXPECT_EQ(supporter->supporterRole(), 1);
        EXPECT_EQ(supporter->accountName(), supporter->logonPath());
        EXPECT_EQ(supporter->logonPath(), supporter->computerUUID() + "/anna");
        ASSERT_TRUE(supporter->supporterConfig());
        EXPECT_TRUE(supporter->supporterConfig()->isLocalAdmin());
    });
    expectPrivileges(supporterLogonPath(), "1");
}

TEST_F(SupporterTest, AnAccountThatCannotBeHadLeavesTheSupporterLoggedOffWithItsConfiguration)
{
    refuseAccount = hx::sl_ConnectionClosed;
    EXPECT_EQ(login(loginAnswer(R"("supporter")")), std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
    run([&] {
        EXPECT_FALSE(supporter->isLoggedIn());
        EXPECT_TRUE(supporter->supporterConfig());
        EXPECT_EQ(supporter->accountName(), "ann@x");
        // A look-up that failed for another reason than a missing record creates nothing:
        // the account may well exist.
        EXPECT_FALSE(std::any_of(rpc->calls.begin(), rpc->calls.end(), [](const auto& call) {
            return call.method.find("combine") != std::string::npos &&
                   call.params.find("CompanyAccount") != std::string::npos;
        }));
    });
}

TEST_F(SupporterTest, LogOffWithoutAnAccountStillLogsTheAuthenticationOff)
{
    login(loginAnswer(R"("supporter")"));
    // The account's record goes away.
    run([&] {
        for (const auto& call : rpc->calls)
            if (call.method == "kvs::subscribe" && call.params == R"(["CompanyAccount~c-100"])")
                call.failure(hx::dl_KeyRemoved);
    });
    settle();
    std::vector<hx::ErrorID> results;
    const size_t before = rpc->calls.size();
    run([&] { supporter->logoff([&results](hx::ErrorID code) { results.push_back(code); }); });
    settle();
    run([&] {
        ASSERT_GT(rpc->calls.size(), before);
        const auto find = std::find_if(rpc->calls.begin() + before, rpc->calls.end(), [](const auto& call) {
            return call.method.find("kvs::subscribe") == 0;
        });
        ASSERT_NE(find, rpc->calls.end());
        find->failure(hx::ErrorID(100417)); // the record is gone
    });
    settle();
    run([&] {
        EXPECT_FALSE(supporter->isLoggedIn());
        const auto logoff = std::find_if(rpc->calls.begin() + before, rpc->calls.end(),
                                         [](const auto& call) { return call.method == "auth::logoff"; });
        ASSERT_NE(logoff, rpc->calls.end());
        logoff->success("[]");
    });
    settle();
    EXPECT_EQ(results, std::vector<hx::ErrorID>{hx::NoError});
}

TEST_F(SupporterTest, AMirrorNeitherLogsInNorOff)
{
    std::vector<hx::ErrorID> results;
    run([&] {
        SmartPtr<TestSupporter> mirror(new TestSupporter);
        mirror->setAddress(service::middleware::Addr("Other", "Supporter~m"), true);
        mirror->loginAsTeamAdmin("ann@x", "pw", [&results](hx::ErrorID code) { results.push_back(code); });
        mirror->logoff([&results](hx::ErrorID code) { results.push_back(code); });
        mirror->email("x@y");
        EXPECT_EQ(mirror->email(), "");
    });
    settle();
    EXPECT_EQ(results, (std::vector<hx::ErrorID>{hx::sl_WrongState, hx::sl_WrongState}));
}

TEST_F(SupporterTest, QuestionsWithoutAHookOrAKnownAnswerAreDenied)
{
    struct Outcome {
        std::vector<std::string> successes;
        std::vector<hx::ErrorID> failures;
    };
    const auto ask = [&](bool join, const Supporter::AnswerCallback* answerWith, User::UserAnswer answer) {
        auto outcome = std::make_shared<Outcome>();
        run([&] {
            if (answerWith)
                supporter->hookGeneralConfirmationRequest(
                    [answer](const Supporter::AnswerCallback& reply, const application::dm::UserIdentity&,
                             const std::string&, const std::string&) { reply(answer); });
            else
                supporter->unhookGeneralConfirmationRequest();
            const User::Success success = [outcome](const std::string& result) { outcome->successes.push_back(result); };
            const User::Failure failure = [outcome](hx::ErrorID error) { outcome->failures.push_back(error); };
            if (join)
                supporter->askForJoinRemoteAccess(application::dm::InquiryIdentity("Inquiry~1"),
                                                  application::dm::UserIdentity("H/Supporter~c"), success, failure);
            else
                supporter->askForAllowRemoteSupport(application::dm::UserIdentity("H/User~c"), success, failure);
        });
        settle();
        return *outcome;
    };
    const Supporter::AnswerCallback hooked;
    EXPECT_EQ(ask(true, nullptr, User::Yes).failures, std::vector<hx::ErrorID>{hx::sl_WrongState});
    EXPECT_EQ(ask(false, nullptr, User::Yes).failures, (std::vector<hx::ErrorID>{hx::sl_WrongState, hx::hx_CanceldSubscription}));
    struct Case {
        User::UserAnswer answer;
        std::vector<hx::ErrorID> join, allow;
    };
    for (const Case& c : {Case{User::No, {hx::hx_UserCanceldAction}, {hx::hx_UserCanceldAction, hx::hx_CanceldSubscription}},
                          Case{User::TimedOut, {hx::sl_TimeOut}, {hx::sl_TimeOut, hx::hx_CanceldSubscription}},
                          Case{User::NoMoreSessions, {hx::sl_NoMoreSessionsSupported},
                               {hx::hx_UserCanceldAction, hx::hx_CanceldSubscription}},
                          Case{User::NotAskable, {hx::sl_WrongState}, {hx::sl_WrongState, hx::hx_CanceldSubscription}},
                          Case{User::UserAnswer(7), {hx::sl_WrongState}, {hx::hx_UserCanceldAction, hx::hx_CanceldSubscription}}}) {
        EXPECT_EQ(ask(true, &hooked, c.answer).failures, c.join) << c.answer;
        EXPECT_EQ(ask(false, &hooked, c.answer).failures, c.allow) << c.answer;
    }
    const Outcome allowed = ask(false, &hooked, User::Yes);
    EXPECT_EQ(allowed.successes, std::vector<std::string>{"[]"});
    EXPECT_EQ(allowed.failures, std::vector<hx::ErrorID>{hx::hx_CanceldSubscription});
    EXPECT_EQ(std::count(events.ids.begin(), events.ids.end(), application::dm::LOG_SESSION_PRESENT_REQUEST), 7);
}

TEST_F(SupporterTest, ASupporterJoinsAndLeavesACaseWithoutTouchingTheLocalComputersCase)
{
    test_support::Answers joined, left, notInCase, unknown;
    SmartPtr<test_support::CaseDouble> local, other;
    run([&] {
        local = cases->addCase("Inquiry~local");
        cases->local->current = local;
        other = cases->addCase("Inquiry~2");
        supporter->joinInquiry(application::dm::InquiryIdentity("Inquiry~2"), joined.success(), joined.failure());
        supporter->leaveInquiry(application::dm::InquiryIdentity("Inquiry~9"), unknown.success(), unknown.failure());
    });
    settle();
    run([&] {
        other->theCase->refusal = hx::hx_DoesNotExists; // no participant entry
        supporter->leaveInquiry(application::dm::InquiryIdentity("Inquiry~2"), notInCase.success(), notInCase.failure());
    });
    settle();
    run([&] {
        other->theCase->refusal = hx::melko_Success;
        supporter->leaveInquiry(application::dm::InquiryIdentity("Inquiry~2"), left.success(), left.failure());
    });
    settle();
    run([&] {
        EXPECT_EQ(joined.texts, std::vector<std::string>{"[]"});
        EXPECT_EQ(left.texts, std::vector<std::string>{"[]"});
        EXPECT_EQ(notInCase.errors, std::vector<hx::ErrorID>{hx::hx_DoesNotExists});
        EXPECT_EQ(unknown.errors, std::vector<hx::ErrorID>{hx::hx_DoesNotExists});
        EXPECT_EQ(other->theCase->calls, (std::vector<std::string>{"attend", "leave", "leave"}));
        EXPECT_TRUE(local->theCase->calls.empty()) << "the local computer's case is not the supporter's";
    });
}

TEST_F(SupporterTest, KnownSupportersAreTheRegisteredThenTheUnregisteredAvailableOnce)
{
    login(loginAnswer(R"("supporterAdmin")"));
    std::string record;
    run([&] { record = supporter->asJsonString(); });
    // Another supporter of this client, with the contact data of the logged-in one but these.
    const auto available = [&](const std::string& email, const std::string& account, const std::string& name) {
        std::string text = record;
        const std::string contact = R"("ann@x","+41","ann@x")", alias = R"("Ann")";
        EXPECT_NE(text.find(contact), std::string::npos) << text;
        text.replace(text.find(contact), contact.size(), "\"" + email + R"(","+41",")" + account + "\"");
        text.replace(text.find(alias), alias.size(), "\"" + name + "\"");
        const SmartPtr<TestSupporter> other = create<TestSupporter>();
        run([&] { other->fromJsonString(text, "1.8"); });
        return other;
    };
    const std::vector<SmartPtr<TestSupporter>> others = {
        available("reg@x", "acct@x", "By Mail"),      // registered under its e-mail address
        available("x@x", "listed@x", "By Account"),   // registered under its account name
        available("new@x", "new@x", "New"),           // unregistered
        available("new@x", "new@x", "New Again")};    // unregistered, the same account name

    SmartPtr<CompanyAccount> account;
    std::vector<CompanyAccount::SupporterList> known;
    run([&] {
        account = new CompanyAccount;
        account->bind(services, objects, "CompanyAccount~K");
        SmartPtr<service::CompanyProperties> properties(new service::CompanyProperties);
        properties->registeredSupporters = {
            new service::SupporterDescriptionValue("Mail", "reg@x", "", service::supporter),
            new service::SupporterDescriptionValue("Account", "listed@x", "", service::supporter)};
        account->set(properties);
        for (const auto& other : others)
            account->addAvailableSupporter(other);
        account->knownSupporters([&known](const CompanyAccount::SupporterList& list) { known.push_back(list); });
    });
    settle();
    run([&] {
        ASSERT_EQ(known.size(), 1u);
        const CompanyAccount::SupporterList& list = known[0];
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0]->displayName, "Mail");
        EXPECT_EQ(list[1]->displayName, "Account");
        EXPECT_EQ(list[2]->accountName, "new@x");
        EXPECT_TRUE(list[2]->displayName == "New" || list[2]->displayName == "New Again") << list[2]->displayName;
        EXPECT_EQ(list[2]->phone, "+41");
        EXPECT_EQ(list[2]->roles, uint32_t(service::supporterAdmin));
        account.reset();
    });
}

TEST_F(SupporterTest, LastingDescriptionsOfLiveUsersFitByTheirStrategy)
{
    using application::dm::LastingUserDescription;
    login(loginAnswer(R"("supporter")"));
    LastingUserDescription::Ptr ofSupporter;
    run([&] {
        ASSERT_TRUE(supporter->isInConsoleWindowsSession());
        ofSupporter = LastingUserDescription::createByUser(supporter);
        os->consoleSession = 1; // the other users are not in the console session
    });
    SmartPtr<test_support::TestLoggedOnUser> before, after, otherSession;
    const auto console = create<test_support::TestConsoleUser>();
    before = create<test_support::TestLoggedOnUser>();
    after = create<test_support::TestLoggedOnUser>(); // the same person after a reconnect
    run([&] { os->session = 6; });
    otherSession = create<test_support::TestLoggedOnUser>();
    run([&] {
        EXPECT_EQ(ofSupporter->strategy(), application::dm::Follow_Supporter);
        EXPECT_EQ(ofSupporter->accountName(), "ann@x");
        EXPECT_EQ(LastingUserDescription::createByUser(console)->strategy(), application::dm::Follow_Console);

        const auto ofBefore = LastingUserDescription::createByUser(before);
        EXPECT_EQ(ofBefore->strategy(), application::dm::Follow_User);
        EXPECT_NE(before->getAddr(), after->getAddr());
        EXPECT_TRUE(ofBefore->isSameUser(after));
        EXPECT_FALSE(ofBefore->isSameUser(otherSession));

        const auto registered = LastingUserDescription::createByRegisteredSupporter(
            "Ann", "ann@x", application::dm::CompanyAccountIdentity("CompanyAccount~c-100"));
        const auto elsewhere = LastingUserDescription::createByRegisteredSupporter(
            "Ann", "ann@x", application::dm::CompanyAccountIdentity("CompanyAccount~c-200"));
        EXPECT_TRUE(registered->isSameUser(supporter));
        EXPECT_FALSE(elsewhere->isSameUser(supporter));

        const application::dm::LastingUserDescriptions list({elsewhere, ofBefore, registered});
        EXPECT_EQ(list.find(supporter), registered);
        EXPECT_EQ(list.find(after), ofBefore);
        EXPECT_FALSE(list.find(otherSession));
    });
}

TEST_F(SupporterTest, FileTasksGoToTheTaskListAndDownloadsStayInTheTransferFolder)
{
    const application::dm::UserIdentity user("H/LoggedOnUser~u");
    const application::dm::SessionIdentity session("Session~1");
    const User::Paths files{"/srv/report.txt"};
    test_support::Answers before, answers;
    run([&] { supporter->downloadFrom(user, session, files, before.success(), before.failure()); });
    settle();
    EXPECT_EQ(before.errors, std::vector<hx::ErrorID>{hx::melko_NotImplemented}) << "no task list yet";

    // The module's own list, which has no transfer creators: the request is refused later.
    SmartPtr<application::dm::TaskList> tasks;
    test_support::Answers refused;
    run([&] {
        objects->localRepository().creator().registerType<application::dm::TaskList>();
        tasks = objects->instance<application::dm::TaskList>();
        supporter->uploadTo(user, session, files, refused.success(), refused.failure());
        EXPECT_TRUE(refused.errors.empty()) << "answered inside the call";
    });
    settle();
    EXPECT_EQ(refused.errors, std::vector<hx::ErrorID>{hx::melko_NotImplemented}) << "no transfer creator";

    std::vector<std::string> started;
    TestSupporter::transferTarget() = "/home/anna/Transfer";
    run([&] {
        recordFileTasks(*tasks, started);
        supporter->downloadFrom(user, session, files, answers.success(), answers.failure());
        supporter->uploadTo(user, session, files, answers.success(), answers.failure());
        supporter->uploadToDirectory(user, session, files, "/anywhere/at/the/user", true, answers.success(),
                                     answers.failure());
        for (const std::string folder : {"/home/anna/Transfer", "/home/anna/Transfer/./in/", "/home/anna/Transfer/..",
                                         "/home/anna/Transfer/../.ssh", "/home/anna/TransferX", "Transfer/in"})
            supporter->downloadToDirectory(user, session, files, folder, true, answers.success(), answers.failure());
    });
    settle();
    run([&] {
        EXPECT_EQ(started, (std::vector<std::string>{
                               "download H/LoggedOnUser~u /srv/report.txt '' 0",
                               "upload H/LoggedOnUser~u /srv/report.txt '' 0",
                               "upload H/LoggedOnUser~u /srv/report.txt '/anywhere/at/the/user' 1",
                               "download H/LoggedOnUser~u /srv/report.txt '/home/anna/Transfer' 1",
                               "download H/LoggedOnUser~u /srv/report.txt '/home/anna/Transfer/in' 1"}));
        EXPECT_EQ(answers.texts.size(), 5u);
        EXPECT_EQ(answers.errors, std::vector<hx::ErrorID>(4, hx::hx_AccessDenied));
        tasks.reset();
    });
    TestSupporter::transferTarget().clear();
}

TEST_F(SupporterTest, ADownloadFolderIsCheckedWithItsLinksResolved)
{
    test_support::TempFolder temp;
    const std::string transfer = std::filesystem::canonical(temp.path()).string() + "/Transfer";
    for (const std::string& folder : {transfer, transfer + "/in", temp / "outside"})
        std::filesystem::create_directory(folder);
    // A link inside the transfer folder that points outside it, and one that stays inside.
    std::filesystem::create_directory_symlink(temp / "outside", transfer + "/out");
    std::filesystem::create_directory_symlink(transfer + "/in", transfer + "/alias");
    const application::dm::UserIdentity user("H/LoggedOnUser~u");
    const User::Paths files{"/srv/report.txt"};
    TestSupporter::transferTarget() = transfer;
    SmartPtr<TasksDouble> tasks;
    test_support::Answers answers;
    run([&] {
        objects->localRepository().creator().registerType<TasksDouble>();
        tasks = ::dynamic_pointer_cast<TasksDouble>(objects->instance<application::dm::TaskList>());
        for (const std::string& folder : {transfer + "/out", transfer + "/out/new", transfer + "/out/../..",
                                          transfer + "/alias", transfer + "/in/new"})
            supporter->downloadToDirectory(user, "Session~1", files, folder, false, answers.success(),
                                           answers.failure());
    });
    settle();
    run([&] {
        EXPECT_EQ(answers.errors, std::vector<hx::ErrorID>(3, hx::hx_AccessDenied));
        EXPECT_EQ(tasks->started, (std::vector<std::string>{
                                      "download H/LoggedOnUser~u /srv/report.txt '" + transfer + "/in' 0",
                                      "download H/LoggedOnUser~u /srv/report.txt '" + transfer + "/in/new' 0"}));
        tasks.reset();
    });
    TestSupporter::transferTarget().clear();
}

TEST_F(SupporterTest, ADownloadTakesOnlyPathsThatEndInAPlainFileName)
{
    const std::pair<std::string, bool> cases[] = {
        {"/srv/report.txt", true}, {"/srv/dir/", true},  {"C:\\Users\\a\\b.txt", true},
        {"/srv/..", false},        {"/srv/../", false},  {"C:\\Users\\..", false},
        {"/", false},              {"", false},          {".", false},
    };
    SmartPtr<TasksDouble> tasks;
    run([&] {
        objects->localRepository().creator().registerType<TasksDouble>();
        tasks = ::dynamic_pointer_cast<TasksDouble>(objects->instance<application::dm::TaskList>());
    });
    for (const auto& row : cases) {
        // Named from the row, not bound to it: the lambdas take them, which C++17 allows only
        // for variables.
        const std::string& path = row.first;
        const bool taken = row.second;
        test_support::Answers answers;
        run([&] {
            tasks->started.clear();
            supporter->downloadFrom("H/LoggedOnUser~u", "Session~1", {"/srv/ok.txt", path}, answers.success(),
                                    answers.failure());
        });
        settle();
        run([&] { EXPECT_EQ(tasks->started.size(), taken ? 1u : 0u) << path; });
        EXPECT_EQ(answers.errors, taken ? std::vector<hx::ErrorID>() : std::vector<hx::ErrorID>{hx::hx_AccessDenied})
            << path;
    }
    run([&] { tasks.reset(); });
}

TEST_F(SupporterTest, TheComputerRecordIsEnsuredOnceWhileConnected)
{
    SmartPtr<ComputersDouble> computers;
    const auto reconnect = [&] {
        run([&] {
            rpc->setConnected(false);
            rpc->setConnected(true);
        });
        settle();
    };
    run([&] {
        objects->localRepository().creator().registerType<ComputersDouble>();
        computers = ::dynamic_pointer_cast<ComputersDouble>(objects->instance<application::service::ComputerFactory>());
        computers->refuse = hx::sl_NotConnectedToServer;
        rpc->setConnected(false);
    });
    settle();
    run([&] { EXPECT_EQ(computers->requests, 0) << "not connected"; });
    reconnect();
    run([&] {
        EXPECT_EQ(computers->requests, 1);
        EXPECT_FALSE(supporter->computerRecordEnsured()) << "a failure leaves it for the next connection";
        computers->refuse = hx::ErrorID(0);
    });
    reconnect();
    run([&] { EXPECT_TRUE(supporter->computerRecordEnsured()); });
    reconnect();
    run([&] {
        EXPECT_EQ(computers->requests, 2) << "once ensured, never asked again";
        computers.reset();
    });
}

TEST_F(SupporterTest, TheRecordReadsTheFieldsItsVersionHas)
{
    login(loginAnswer(R"("supporterAdmin")"));
    std::string text;
    run([&] {
        supporter->logonTime(application::dm::DateTime(1700000000, 5));
        text = supporter->asJsonString();
    });
    struct Case {
        std::string version;
        std::string accountName;
        int64_t logonMs;
        int32_t role;
    };
    for (const Case& c : {Case{"1.0", "", 0, 1}, Case{"1.3", "ann@x", 1700000000005, 1}, Case{"*", "ann@x", 1700000000005, 4},
                          Case{"1.8", "ann@x", 1700000000005, 4}}) {
        run([&] {
            SmartPtr<TestSupporter> copy(new TestSupporter);
            copy->fromJsonString(text, c.version);
            EXPECT_EQ(copy->companyAccountIdentity(), "CompanyAccount~c-100") << c.version;
            EXPECT_EQ(copy->email(), "ann@x") << c.version;
            EXPECT_EQ(copy->accountName(), c.accountName) << c.version;
            EXPECT_EQ(copy->logonTime().totalMs(), c.logonMs) << c.version;
            EXPECT_EQ(copy->supporterRole(), c.role) << c.version;
        });
    }
    // A record that breaks off in the supporter's part leaves the supporter's fields.
    std::string broken = text;
    const std::string contact = R"("ann@x","+41")", role = ",4]]";
    ASSERT_NE(broken.find(contact), std::string::npos);
    ASSERT_EQ(broken.substr(broken.size() - role.size()), role);
    broken.replace(broken.find(contact), contact.size(), R"("mallory@x","+1")");
    broken.replace(broken.size() - role.size(), role.size(), R"(,"admin"]])");
    run([&] {
        SmartPtr<TestSupporter> copy(new TestSupporter);
        copy->fromJsonString(text, "1.8");
        copy->fromJsonString(broken, "1.8");
        EXPECT_EQ(copy->email(), "ann@x");
        EXPECT_EQ(copy->phone(), "+41");
        EXPECT_EQ(copy->supporterRole(), 4);
    });
}

} // namespace
