// Summaries kept until the customer confirms them, in the per-user group "supportCaseAbstracts"
// of the real configuration in a private home, across a restart of the process, with the
// one-time autostart enabled exactly while one is kept, and written again while they take the
// late postings of their case's chat.
#include "domainmodel/chat/Posting.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "service/Autostart.h"
#include "support/AutostartHome.h"
#include "support/ChatWithRecord.h"
#include "support/ConfigurationRig.h"
#include "support/SpawnArguments.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

extern char** environ;

using application::dm::InquiryAbstractValue;
using application::dm::KeepNotConfirmedInquiryAbstracts;
using application::dm::UUID;
using service::Autostart;
using test_support::ConfigurationRig;

namespace {

const char* const cHomeVariable = "KEPT_SUMMARIES_HOME";
const char* const cSharedVariable = "KEPT_SUMMARIES_SHARED";

SmartPtr<InquiryAbstractValue> summary(application::dm::ReasonOfInquiryCreation reason, int postings)
{
    SmartPtr<InquiryAbstractValue> made(new InquiryAbstractValue);
    made->reasonOfCreation = reason;
    made->supporterDisplayName = "Ann";
    for (int i = 0; i < postings; ++i) {
        SmartPtr<application::dm::Posting> posting(new application::dm::Posting);
        posting->senderName = "Ann";
        posting->postType = application::dm::CHAT;
        posting->time = application::dm::DateTime(1700000000 + i, 0);
        posting->text = "Hallo";
        made->chatRecord.emplace(std::make_pair(posting->time, posting->senderName), posting);
    }
    return made;
}

// The kept summaries of a configuration made over the rig's folders, counting the change
// announcements and the list each one saw.
class KeptSummariesRig : public hx::delegate::CallBack {
public:
    KeptSummariesRig(const std::string& shared = {}, const std::string& home = {}) : rig(shared, home) {}
    ~KeptSummariesRig() override
    {
        rig.run([this] { kept.reset(); });
        disconnect_all();
    }

    // A start of the module: a new configuration and a new keeper, whose first turn has run.
    void start()
    {
        rig.run([this] { kept.reset(); });
        rig.create();
        rig.run([this] {
            rig.objects().localRepository().creator().registerType<KeepNotConfirmedInquiryAbstracts>();
            kept = rig.objects().instance<KeepNotConfirmedInquiryAbstracts>();
            kept->getChangeEvent().connect(this, &KeptSummariesRig::onChange);
        });
    }
    void onChange() { seen.push_back(kept->abtracts().size()); }

    test_support::AutostartHome autostartHome;
    ConfigurationRig rig;
    SmartPtr<KeepNotConfirmedInquiryAbstracts> kept;
    std::vector<size_t> seen;
};

TEST(KeptSummaries, ARareriDozaAccessLeavesASummaryOnlyWhenSomethingWasChatted)
{
    using namespace application::dm;
    for (const ReasonOfInquiryCreation reason :
         {Unknown_Reason, ClientCreatedSupportCase, SupporterCreatedSupportCase,
          SupporterCreatedSupportCaseFromSession, EmptySessionForRemoteAccess_Or_Presentation, SessionForRemoteHostAccess}) {
        SCOPED_TRACE(reason);
        const bool access = reason == SessionForRemoteHostAccess;
        EXPECT_EQ(KeepNotConfirmedInquiryAbstracts::abstractShouldBeShown(summary(reason, 0)), !access);
        EXPECT_TRUE(KeepNotConfirmedInquiryAbstracts::abstractShouldBeShown(summary(reason, 1)));
    }
}

TEST(KeptSummaries, EachAddIsKeptUnderItsOwnIdentifierAndTheAutostartFollowsTheStore)
{
    KeptSummariesRig keeper;
    keeper.rig.run([] { Autostart::enableOnce(nullptr, melko::guest, std::string()); });
    keeper.start();
    EXPECT_FALSE(Autostart::isOnceEnabled()) << "an empty store disables it after creation";

    UUID first{std::string()}, second{std::string()};
    keeper.rig.run([&] {
        EXPECT_FALSE(keeper.kept->hasAbtracts());
        EXPECT_TRUE(keeper.kept->abtracts().empty());
        const SmartPtr<InquiryAbstractValue> same = summary(application::dm::ClientCreatedSupportCase, 1);
        first = keeper.kept->add(same);
        second = keeper.kept->add(same);
    });
    EXPECT_TRUE(Autostart::isOnceEnabled());
    EXPECT_FALSE(Autostart::isAlwaysEnabled());
    EXPECT_EQ(first.size(), 36u);
    EXPECT_NE(first, second);
    keeper.rig.run([&] {
        EXPECT_EQ(keeper.kept->abtracts().size(), 2u);
        EXPECT_EQ(keeper.kept->find(second)->supporterDisplayName, "Ann");
        keeper.kept->confirmAbstract(UUID("not-kept"));
        EXPECT_EQ(keeper.kept->abtracts().size(), 2u);
        keeper.kept->confirmAbstract(first);
        EXPECT_EQ(keeper.kept->abtracts(), std::deque<UUID>{second});
    });
    EXPECT_TRUE(Autostart::isOnceEnabled()) << "one of two confirmed: still on";
    keeper.rig.run([&] { keeper.kept->confirmAbstract(second); });
    EXPECT_FALSE(Autostart::isOnceEnabled());
    keeper.rig.run([&] { EXPECT_FALSE(keeper.kept->hasAbtracts()); });
    ASSERT_FALSE(keeper.seen.empty()) << "observers are told";
    EXPECT_EQ(keeper.seen.back(), 0u) << "and see the store already changed";
}

// A summary kept twice follows its case's chat: each posting that arrives is in the store under
// both identifiers, under the one left after the other was confirmed, and in neither once both
// were; after the last confirmation the summary takes nothing more.
TEST(KeptSummaries, ASummaryTakingLatePostingsIsWrittenAgainUntilItIsConfirmed)
{
    KeptSummariesRig keeper;
    keeper.start();
    const SmartPtr<test_support::ChatWithRecord> chat(new test_support::ChatWithRecord);
    const SmartPtr<InquiryAbstractValue> made = summary(application::dm::ClientCreatedSupportCase, 1);
    UUID first{std::string()}, second{std::string()};
    keeper.rig.run([&] {
        made->followChat(chat);
        first = keeper.kept->add(made);
        second = keeper.kept->add(made);
    });
    int arrived = 0;
    const auto arrive = [&] {
        keeper.rig.run([&] {
            SmartPtr<application::dm::Posting> late(new application::dm::Posting);
            late->senderName = "Ann";
            late->postType = application::dm::CHAT;
            late->time = application::dm::DateTime(1700000100 + ++arrived, 0);
            late->text = "Zeile " + std::to_string(arrived);
            chat->add(late);
            chat->notifyChange();
        });
        for (int turn = 0; turn < 3; ++turn)
            keeper.rig.run([] {});
    };
    const auto storedPostings = [&](const UUID& id) {
        size_t postings = 0;
        keeper.rig.run([&] { postings = keeper.kept->find(id)->chatRecord.size(); });
        return postings;
    };

    arrive();
    EXPECT_EQ(storedPostings(first), 2u);
    EXPECT_EQ(storedPostings(second), 2u);
    keeper.rig.run([&] { keeper.kept->confirmAbstract(first); });
    arrive();
    EXPECT_EQ(storedPostings(second), 3u);
    keeper.rig.run([&] { EXPECT_EQ(keeper.kept->abtracts(), std::deque<UUID>{second}) << "no confirmed one comes back"; });
    keeper.rig.run([&] { keeper.kept->confirmAbstract(second); });
    arrive();
    keeper.rig.run([&] {
        EXPECT_FALSE(keeper.kept->hasAbtracts());
        EXPECT_EQ(made->chatRecord.size(), 3u) << "the confirmed summary let the chat go";
    });
}

// The second process of the test below: it finds what the first one kept, enables the
// autostart on its own, confirms one summary through the callback from another thread and
// leaves the other. Runs only when that test starts it.
TEST(KeptSummariesInASecondProcess, FindsWhatTheFirstProcessKept)
{
    const char* home = std::getenv(cHomeVariable);
    const char* shared = std::getenv(cSharedVariable);
    if (!home || !shared)
        GTEST_SKIP() << "started by KeptSummaries.SurviveARestartOfTheProcessUntilConfirmed";
    KeptSummariesRig keeper(shared, home);
    keeper.rig.create();
    keeper.rig.run([&] {
        keeper.rig.objects().localRepository().creator().registerType<KeepNotConfirmedInquiryAbstracts>();
        keeper.kept = keeper.rig.objects().instance<KeepNotConfirmedInquiryAbstracts>();
        EXPECT_FALSE(Autostart::isOnceEnabled()) << "the rule runs on a later turn";
    });
    keeper.rig.run([] {});
    EXPECT_TRUE(Autostart::isOnceEnabled());

    std::deque<UUID> ids;
    boost::function<void()> confirm;
    keeper.rig.run([&] {
        ids = keeper.kept->abtracts();
        ASSERT_EQ(ids.size(), 2u);
        const SmartPtr<InquiryAbstractValue> found = keeper.kept->find(ids.front());
        EXPECT_EQ(found->supporterDisplayName, "Ann");
        EXPECT_EQ(found->reasonOfCreation, application::dm::SessionForRemoteHostAccess);
        EXPECT_EQ(found->chatRecord.size(), 1u);
        confirm = keeper.kept->confirmAbstractEvent(ids.front());
    });
    ASSERT_EQ(ids.size(), 2u);
    test_support::Worker other("other");
    other.run([&] { confirm(); });
    keeper.rig.run([] {});
    keeper.rig.run([&] { EXPECT_EQ(keeper.kept->abtracts(), std::deque<UUID>{ids.back()}); });
}

TEST(KeptSummaries, SurviveARestartOfTheProcessUntilConfirmed)
{
    KeptSummariesRig keeper;
    keeper.start();
    keeper.rig.run([&] {
        keeper.kept->add(summary(application::dm::SessionForRemoteHostAccess, 1));
        keeper.kept->add(summary(application::dm::SessionForRemoteHostAccess, 1));
    });
    keeper.rig.drop();
    const std::string stored = test_support::readFile(keeper.rig.userFile());
    EXPECT_NE(stored.find("[supportCaseAbstracts]\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("SessionForRemoteHostAccess"), std::string::npos) << "the summaries' texts: " << stored;

    std::vector<std::string> environment = test_support::environmentWith(
        {{cHomeVariable, keeper.rig.userRoot()}, {cSharedVariable, keeper.rig.shared().path()}});
    const std::vector<char*> envp = test_support::pointers(environment);
    std::string program = "/proc/self/exe", filter = "--gtest_filter=KeptSummariesInASecondProcess.*";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process failed";

    keeper.rig.run([] { Autostart::disableOnce(); });
    keeper.start();
    EXPECT_TRUE(Autostart::isOnceEnabled()) << "one is left";
    keeper.rig.run([&] {
        const std::deque<UUID> ids = keeper.kept->abtracts();
        ASSERT_EQ(ids.size(), 1u);
        keeper.kept->confirmAbstract(ids.front());
        EXPECT_FALSE(keeper.kept->hasAbtracts());
    });
    keeper.rig.run([] { Autostart::enableOnce(nullptr, melko::guest, std::string()); });
    keeper.start();
    EXPECT_FALSE(Autostart::isOnceEnabled()) << "nothing left: disabled at the next start";
}

} // namespace
