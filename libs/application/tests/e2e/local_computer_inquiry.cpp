// The local computer's own support case with real cases on the test connection server, run as
// the command of `testing/connection-server run -- …`: client A is the customer's computer with
// its logged-on and console users and the watcher the client module's builder registers; its
// users join real cases, and client B looks at the records as another module would. The entry
// that follows the console wins in either order and sends the logged-on user out of the case
// before with reason 5; equal cases keep the current one; cases gone from the server leave the
// computer's list, and one whose lookup failed otherwise stays; a stale entry is renewed;
// nothing is looked up without a computer record, and nothing happens after shutdown has begun.
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerInquiries.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "service/DistributedDO_Repository.h"
#include "service/DomainModelBuilder.h"
#include "service/LocalDO_Repository.h"
#include "support/LocalComputerDouble.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace application::dm;

namespace {

using test_support::LocalComputerDouble;

// Each case has a computer of its own: what a case leaves on the server (the computer's case
// list, open cases whose entries name this computer's users, who count as the same users by
// computer and logon name) must not reach the next case of the same server run.
std::string computerOfThisCase()
{
    return std::string("lci-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class WatchingClient : public test_support::ObjectClient {
public:
    using ObjectClient::ObjectClient;

    // The logged-on user runs outside the console session, so his entries follow him.
    void start()
    {
        ObjectClient::start(test_support::registerUserServices);
        run([&] {
            addDefaultClientDM_Objects(objects);
            auto& users = objects->distributedRepository()->creator();
            users.registerType<test_support::TestLoggedOnUser>();
            users.registerType<test_support::TestConsoleUser>();
            const auto os = services.repository->instance<service::OS_AbstractionService>();
            dynamic_cast<test_support::FakeOs&>(*os).consoleSession = 9;
        });
    }
    ~WatchingClient()
    {
        run([&] {
            if (watcher)
                watcher->onShutdownBegin();
            if (local)
                local->inquiry.reset(); // the watcher holds the computer
            watcher.reset();
            local.reset();
        });
    }
    // A case with the three chats a live read model follows.
    SmartPtr<Inquiry> newCase(const std::string& name)
    {
        const std::string chat = newChat(), history = newChat(), notes = newChat();
        const SmartPtr<Inquiry> inquiry = made<Inquiry>("Inquiry", name);
        run([&] {
            inquiry->setPersistantValues({{"AssignedChat", chat}, {"AssignedHistory", history}, {"SupportNotes", notes}});
        });
        return inquiry;
    }
    // This client's copy of the computer's case list.
    SmartPtr<ComputerInquiries> caseList()
    {
        const SmartPtr<Computer> record = made<Computer>("Computer", computerName, false);
        auto answer = this->answer();
        run([&] { objects->findComputerInquiriesByComputer(record, onSuccess(answer), onFailure(answer)); });
        EXPECT_TRUE(answered(answer));
        SmartPtr<ComputerInquiries> list;
        run([&] { list = ::dynamic_pointer_cast<ComputerInquiries>(answer->object); });
        EXPECT_TRUE(list) << answer->error;
        return list;
    }
    // Lists an identity of no case.
    void listGhost()
    {
        const auto list = caseList();
        run([&] { list->setPersistantValues({{"Inquiry~ghost", "Inquiry~ghost"}}); });
    }
    template <class T> SmartPtr<T> newUser()
    {
        SmartPtr<T> user;
        run([&] {
            auto& users = *objects->distributedRepository();
            user = ::dynamic_pointer_cast<T>(users.resolve(T::type()));
            user->set(ComputerIdentity("Computer~" + computerName));
            users.onCreationDone(SmartPtr<DomainObject>(user.get()));
        });
        return user;
    }
    // The computer with both users, watched from now on; without a record when asked. As in
    // the client, the computer and its watcher are there before the users, who follow it.
    void watch(bool withRecord = true)
    {
        const SmartPtr<Computer> record = made<Computer>("Computer", computerName);
        run([&] {
            local = new LocalComputerDouble;
            local->bind(services.repository, objects, LocalComputer::type());
            objects->localRepository().add(local);
            local->record = withRecord ? record : SmartPtr<Computer>();
            watcher = objects->createLocalSingleton<LocalComputerInquiry>(SmartPtr<LocalComputer>(local));
            objects->localRepository().add(watcher);
            local->inquiry = watcher;
        });
        const auto loggedOn = newUser<test_support::TestLoggedOnUser>();
        const auto console = newUser<test_support::TestConsoleUser>();
        run([&] {
            local->loggedOnUser = loggedOn;
            local->consoleUser = console;
            local->notifyChange();
        });
    }
    void join(const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user)
    {
        run([&] { inquiry->attendVeryFirstTime(user, {}, {}); });
    }
    // The identity of the own case ("" without one) and the own user's type word; on the worker.
    std::pair<std::string, std::string> ownHere() const
    {
        std::pair<std::string, std::string> answer;
        if (watcher->currentInquiry())
            answer.first = watcher->currentInquiry()->identity();
        if (watcher->myselfWithinInquiry())
            answer.second = watcher->myselfWithinInquiry()->getType();
        return answer;
    }
    std::pair<std::string, std::string> own()
    {
        std::pair<std::string, std::string> answer;
        run([&] { answer = ownHere(); });
        return answer;
    }
    bool owns(const std::string& inquiry, const std::string& userType)
    {
        return eventually([&] { return ownHere() == std::make_pair(inquiry, userType); });
    }

    const std::string computerName = computerOfThisCase();
    SmartPtr<LocalComputerDouble> local;
    SmartPtr<LocalComputerInquiry> watcher;
};

class ConnectionServerLocalComputerInquiry : public test_support::TwoClientsOnTheServer<WatchingClient> {
protected:
    std::string addressOf(const SmartPtr<User>& user)
    {
        std::string address;
        a.run([&] { address = user->getAddr(); });
        return address;
    }
    // B's copy of the case; its entries are read on B's worker.
    SmartPtr<Inquiry> onB(const std::string& name) { return b.made<Inquiry>("Inquiry", name, false); }
    // Whether B's copy holds an entry of the user that meets the condition.
    bool entryOnB(const SmartPtr<Inquiry>& copy, const SmartPtr<User>& user,
                  const std::function<bool(const Inquiry::Entry&)>& condition)
    {
        const UserIdentity address(addressOf(user));
        return b.eventually([&] {
            const Inquiry::Entry entry = copy->findDescription(address);
            return entry && condition(entry);
        });
    }
    // The store subscriptions of the record that the server has received.
    static size_t lookupsOf(const std::string& key)
    {
        const std::vector<std::string> received = test_support::logged("received");
        return std::count_if(received.begin(), received.end(), [&](const std::string& text) {
            return text.find("kvs::subscribe") != std::string::npos && text.find('"' + key + '"') != std::string::npos;
        });
    }
    static void waitTicks(int ticks) { std::this_thread::sleep_for(std::chrono::milliseconds(1000 * ticks + 300)); }
    void expectListLookedForAgainAfter(const char* fault);
    const std::string cList = "Inquiries~" + computerOfThisCase();
};

TEST_F(ConnectionServerLocalComputerInquiry, TheConsoleEntryWinsInEitherOrderAndSendsTheLoggedOnUserOutWithReason5)
{
    a.watch();
    const auto userCase = a.newCase("user");
    const auto consoleCase = a.newCase("console");

    a.join(userCase, a.local->loggedOnUser);
    ASSERT_TRUE(a.owns("Inquiry~user", "LoggedOnUser"));
    a.join(consoleCase, a.local->consoleUser);
    ASSERT_TRUE(a.owns("Inquiry~console", "ConsoleUser"));
    EXPECT_TRUE(entryOnB(onB("user"), a.local->loggedOnUser,
                         [](const Inquiry::Entry& entry) { return entry->leaveReason() == SomebodyLoggedInLocally; }));

    // The console case was current and is delivered in whatever order: a case joined later by
    // the logged-on user does not take its place.
    const auto later = a.newCase("a-later");
    a.join(later, a.local->loggedOnUser);
    ASSERT_TRUE(a.eventually([&] { return stored(cList, "Inquiry~a-later") == "Inquiry~a-later"; }));
    waitTicks(2);
    EXPECT_EQ(a.own(), std::make_pair(std::string("Inquiry~console"), std::string("ConsoleUser")));
}

TEST_F(ConnectionServerLocalComputerInquiry, EqualCasesKeepTheCurrentOneAndGoneCasesLeaveTheList)
{
    a.watch();
    const auto first = a.newCase("first");
    const auto second = a.newCase("second");
    a.join(first, a.local->loggedOnUser);
    ASSERT_TRUE(a.owns("Inquiry~first", "LoggedOnUser"));
    // The join's write of the case reaches the store after the computer has taken the case.
    ASSERT_TRUE(a.eventually([&] { return !stored("Inquiry~first", "lastmodified").empty(); }));
    const std::string stamp = stored("Inquiry~first", "lastmodified");
    a.join(second, a.local->loggedOnUser);
    ASSERT_TRUE(a.eventually([&] { return stored(cList, "Inquiry~second") == "Inquiry~second"; }));
    waitTicks(2);
    EXPECT_EQ(a.own().first, "Inquiry~first");
    EXPECT_EQ(stored("Inquiry~first", "lastmodified"), stamp) << "nothing sent to the current case";
    EXPECT_TRUE(entryOnB(onB("second"), a.local->loggedOnUser,
                         [](const Inquiry::Entry& entry) { return entry->leaveReason() == UnknownLeaveReason; }));

    // An identity of no case, and a case removed from the server, leave the list.
    b.listGhost();
    ASSERT_TRUE(a.eventually([&] { return stored(cList, "Inquiry~ghost").empty(); }));
    b.run([&] { b.objects->removeServerDOs({Identity("Inquiry~second")}, {}, {}); });
    ASSERT_TRUE(a.eventually([&] { return stored(cList, "Inquiry~second").empty(); }));
    EXPECT_EQ(stored(cList, "Inquiry~first"), "Inquiry~first");
}

TEST_F(ConnectionServerLocalComputerInquiry, AStaleEntryIsRenewedUntilItIsAvailableWithTheUsersAddress)
{
    a.watch();
    const auto inquiry = a.newCase("renewed");
    a.join(inquiry, a.local->loggedOnUser);
    ASSERT_TRUE(a.owns("Inquiry~renewed", "LoggedOnUser"));
    std::string uuid;
    a.run([&] { uuid = inquiry->findDescription(a.local->loggedOnUser)->uuid(); });
    const std::string address = addressOf(a.local->loggedOnUser);
    const auto copy = onB("renewed");
    b.run([&] { copy->eraseKey("UserIdentity~" + uuid); });
    // Only a renewal joins again; it writes the presence key anew.
    EXPECT_TRUE(entryOnB(copy, a.local->loggedOnUser, [](const Inquiry::Entry& entry) {
        return entry->joinReason() == JoinByClientAgain && entry->isAvailable();
    }));
    EXPECT_EQ(stored("Inquiry~renewed", "UserIdentity~" + uuid), address);
}

TEST_F(ConnectionServerLocalComputerInquiry, NoLookupWithoutARecordTheLoggedOnUserFirstAndNothingAfterShutdown)
{
    a.watch(false);
    const auto both = a.newCase("both");
    a.join(both, a.local->consoleUser);
    a.join(both, a.local->loggedOnUser);
    ASSERT_TRUE(a.eventually([&] { return stored(cList, "Inquiry~both") == "Inquiry~both"; }));
    waitTicks(2);
    EXPECT_EQ(a.own(), std::make_pair(std::string(), std::string()));

    const auto record = a.made<Computer>("Computer", a.computerName);
    a.run([&] {
        a.local->record = record;
        a.local->notifyChange();
    });
    ASSERT_TRUE(a.owns("Inquiry~both", "LoggedOnUser"));

    a.run([&] { a.watcher->onShutdownBegin(); });
    b.listGhost();
    waitTicks(2);
    EXPECT_EQ(stored(cList, "Inquiry~ghost"), "Inquiry~ghost");
}

// What the server answered to the lookup of a listed case decides its entry: a case it does not
// hold leaves the list, while a lookup that timed out (the store answers every subscription with
// sl_TimeOut) keeps it however often the checks ask again, and so does the own case found alive.
TEST_F(ConnectionServerLocalComputerInquiry, OnlyACaseAnsweredAsMissingLeavesTheList)
{
    a.watch();
    const auto own = a.newCase("answered-own");
    a.join(own, a.local->loggedOnUser);
    ASSERT_TRUE(a.owns("Inquiry~answered-own", "LoggedOnUser")) << "the watcher follows the computer's list";
    const auto list = b.caseList();
    struct StoreAnswersAgain {
        ~StoreAnswersAgain() { test_support::fault("kvs-subscribe-times-out", false); }
    } answersAgain;
    const struct {
        std::string entry;
        bool timesOut;
    } rows[] = {{"Inquiry~timed-out", true}, {"Inquiry~missing", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        test_support::fault("kvs-subscribe-times-out", row.timesOut);
        b.run([&] { list->setPersistantKey(row.entry, row.entry); });
        if (row.timesOut) {
            // Three lookups span two checks a second apart, so the removal that a failed first
            // lookup would send has reached the server before the third.
            ASSERT_TRUE(a.eventually([&] { return lookupsOf(row.entry) >= 3 || stored(cList, row.entry).empty(); }));
            EXPECT_EQ(stored(cList, row.entry), row.entry);
        } else {
            EXPECT_TRUE(a.eventually([&] { return stored(cList, row.entry).empty(); }));
        }
    }
    EXPECT_EQ(stored(cList, "Inquiry~answered-own"), "Inquiry~answered-own");
}

// A lookup of the computer's case list that failed as the store timed it out or sent a record
// it could not read (here while the watcher starts, with the store's fault on) leaves the watcher
// without the list while nothing about the computer changes, as on an unattended remote host: it
// is looked for again after a pause, and the case a local user joins once the store answers well
// again is the computer's.
void ConnectionServerLocalComputerInquiry::expectListLookedForAgainAfter(const char* fault)
{
    struct StoreAnswersAgain {
        const char* fault;
        ~StoreAnswersAgain() { test_support::fault(fault, false); }
    } answersAgain{fault};
    a.made<Computer>("Computer", a.computerName); // found by the watch in the client's cache
    test_support::fault(fault, true);
    a.watch();
    ASSERT_TRUE(a.eventually([&] { return lookupsOf(cList) >= 1; }));
    waitTicks(1);
    test_support::fault(fault, false);
    const auto inquiry = a.newCase(std::string("after-") + fault);
    const std::string identity = "Inquiry~after-" + std::string(fault);
    a.join(inquiry, a.local->loggedOnUser);
    ASSERT_TRUE(a.eventually([&] { return stored(cList, identity) == identity; }));
    EXPECT_TRUE(a.owns(identity, "LoggedOnUser"));
}

TEST_F(ConnectionServerLocalComputerInquiry, ACaseListLookupTheStoreTimedOutIsTriedAgainAfterAPause)
{
    expectListLookedForAgainAfter("kvs-subscribe-times-out");
}

TEST_F(ConnectionServerLocalComputerInquiry, ACaseListLookupWithAnUnreadableRecordIsTriedAgainAfterAPause)
{
    expectListLookedForAgainAfter("kvs-bad-pairs");
}

// Without a logged-on user nobody is sent out of the previous case, not even the console user
// found in it. The console user's entry in the previous case is scripted to follow the user
// (a real console entry always follows the console), so that a later case whose entry follows
// the console takes the previous one's place. Its cases have names of their own: the server
// keeps the other tests' cases for the whole run.
TEST_F(ConnectionServerLocalComputerInquiry, WithoutALoggedOnUserNobodyLeavesThePreviousCase)
{
    a.watch();
    a.run([&] { a.local->loggedOnUser.reset(); });
    const auto previous = a.newCase("unattended-previous");
    a.join(previous, a.local->consoleUser);
    ASSERT_TRUE(a.owns("Inquiry~unattended-previous", "ConsoleUser"));
    const auto copy = onB("unattended-previous");
    ASSERT_TRUE(entryOnB(copy, a.local->consoleUser, [](const Inquiry::Entry&) { return true; }));
    b.run([&] {
        const std::string prefix = "ClientInInquiryDescription~";
        const auto entry = copy->values().lower_bound(prefix);
        ASSERT_TRUE(entry != copy->values().end() && entry->first.rfind(prefix, 0) == 0);
        std::string text = entry->second;
        const auto strategy = text.find("Follow_Console");
        ASSERT_NE(strategy, std::string::npos) << text;
        copy->setPersistantKey(entry->first, text.replace(strategy, std::string("Follow_Console").size(), "Follow_User"));
    });
    ASSERT_TRUE(a.eventually([&] {
        const auto entry = previous->findDescription(a.local->consoleUser);
        return entry && entry->strategy() == Follow_User;
    }));
    waitTicks(1);
    const std::string stamp = stored("Inquiry~unattended-previous", "lastmodified");

    const auto console = a.newCase("unattended-console");
    a.join(console, a.local->consoleUser);
    ASSERT_TRUE(a.owns("Inquiry~unattended-console", "ConsoleUser"));
    waitTicks(1);
    EXPECT_EQ(stored("Inquiry~unattended-previous", "lastmodified"), stamp) << "nothing sent to the previous case";
    EXPECT_TRUE(entryOnB(copy, a.local->consoleUser,
                         [](const Inquiry::Entry& entry) { return entry->leaveReason() == UnknownLeaveReason; }));
}

} // namespace
