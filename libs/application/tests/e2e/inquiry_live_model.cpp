// The live read model of a support case on the test connection server, run as the command of
// `testing/connection-server run -- …`: client A works on a case (a supporter assigned, a
// customer joining, the description pushed, a session assigned, chat and history postings, the
// supporter unassigned); client B's live model of the case follows each change and raises the
// events of that kind of change and no others, counted per kind: the model event once for each
// change announcement of B's copy of the case and once for each supporter, customer or session
// event. A lookup of what the case names that the store timed out on goes again by itself, and
// a change of the case starts its pause anew.
#include "domainmodel/computer/Computer.h"
#include "e2e/LiveCaseClient.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "time/RetryBackOff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace dm = application::dm;
using Counts = test_support::ReadModelEvents::Counts;

namespace {

using test_support::LiveClient;
using test_support::LiveMeeting;

class ConnectionServerInquiryLiveModel : public test_support::TwoClientsOnTheServer<LiveClient> {
protected:
    // A's case with its description, chat and history, and B's live model of it, bound as the
    // read-model factory binds it.
    void prepare()
    {
        ASSERT_TRUE(a.record("Computer", "live", true));
        a.inquiry = ::dynamic_pointer_cast<dm::Inquiry>(a.record("Inquiry", "live", true));
        a.description = ::dynamic_pointer_cast<dm::InquiryDescription>(a.record("InquiryDescription", "live", true));
        ASSERT_TRUE(a.inquiry && a.description);
        a.chats = {a.chat(), a.chat()};
        ASSERT_TRUE(a.chats[0] && a.chats[1]);
        a.run([&] {
            a.inquiry->set(std::string("Drucker"));
            a.inquiry->set(a.description);
            // Without a noted end of its last session the case answers the server's present
            // time, so that every change of the case would also change that copy.
            a.inquiry->lastAssignedSessionTime(dm::DateTime(1700000000, 0));
        });

        b.inquiry = ::dynamic_pointer_cast<dm::Inquiry>(b.record("Inquiry", "live", false));
        ASSERT_TRUE(b.inquiry);
        ASSERT_TRUE(b.eventually([&] {
            return b.inquiry->descriptionIdentity() == "InquiryDescription~live" &&
                   b.inquiry->lastAssignedSessionTime() == dm::DateTime(1700000000, 0);
        }));
        std::string chat, history;
        a.run([&] { chat = a.chats[0]->getIdentity(), history = a.chats[1]->getIdentity(); });
        b.chats = {b.chat(chat), b.chat(history)};
        ASSERT_TRUE(b.chats[0] && b.chats[1]);
        b.run([&] {
            b.model = b.objects->createLocal_w_Name<dm::InquiryRdModelProjectionActive>(
                "InquiryRdModelProjection~live", b.inquiry, dm::InquiryRdModelProjectionActive::Chats(b.chats[0], b.chats[1]));
            ASSERT_TRUE(b.model);
            b.events.follow(*b.model);
            b.events.followCase(*b.inquiry);
        });
        ASSERT_TRUE(b.eventually([&] { return b.model->description() && b.model->descriptionTitle() == "Drucker"; }));
        b.run([&] { b.events.take(); });
    }
    // A assigns a new session to the case while the store answers every new subscription with a
    // time-out, until the test ends; answers the session's address.
    std::string assignSessionTheStoreTimesOut()
    {
        test_support::fault("kvs-subscribe-times-out", true);
        std::string session;
        a.run([&] {
            a.session = a.objects->createDistributed<LiveMeeting>();
            a.inquiry->assignSession(a.session);
            session = a.session->getAddr();
        });
        return session;
    }
    // The subscriptions of the record that the server has received.
    static size_t subscriptionsOf(const std::string& key)
    {
        size_t count = 0;
        for (const std::string& text : test_support::logged("received"))
            if (text.find("kvs::subscribe") != std::string::npos && text.find('"' + key + '"') != std::string::npos)
                ++count;
        return count;
    }
    ~ConnectionServerInquiryLiveModel() override { test_support::fault("kvs-subscribe-times-out", false); }

    // Runs A's step, waits until B's model shows it, and answers the events it raised meanwhile.
    Counts follow(const std::function<void()>& step, const std::function<bool(dm::InquiryRdModelProjection&)>& shows)
    {
        a.run(step);
        EXPECT_TRUE(b.eventually([&] { return shows(*b.model); }));
        Counts counts;
        b.run([&] { counts = b.events.take(); });
        return counts;
    }
};

// What a change of the case raises: the model event for each announcement of the case and
// once behind each event of a reference.
Counts caseChange(const Counts& seen, const Counts& references)
{
    const int announcements = seen.count("case") ? seen.at("case") : 0;
    Counts expected = references;
    expected["case"] = announcements;
    expected["model"] = announcements;
    for (const auto& reference : references)
        expected["model"] += reference.second;
    return expected;
}

TEST_F(ConnectionServerInquiryLiveModel, BsModelFollowsWhatAChangesAndRaisesTheEventsOfEachChange)
{
    prepare();
    using Model = dm::InquiryRdModelProjection&;

    Counts counts = follow(
        [&] {
            a.supporter = a.objects->createDistributed<dm::Supporter>();
            a.supporter->companyAccountIdentity(dm::CompanyAccountIdentity("CompanyAccount~e2e"));
            a.inquiry->overtakeInquiryBySupporter(a.supporter);
        },
        [](Model m) { return m.isAssigned(); });
    EXPECT_EQ(counts, caseChange(counts, {{"supporter", 1}})) << "a supporter assigned";
    EXPECT_GT(counts["case"], 0);
    std::string supporter;
    a.run([&] { supporter = a.supporter->getAddr(); });
    b.run([&] {
        EXPECT_EQ(b.model->assignedSupporter()->userIdentity(), supporter);
        EXPECT_EQ(b.events.supporter.get(), b.model->assignedSupporter().get());
        EXPECT_TRUE(b.model->hasAssignedSupporter() && !b.model->isNew() && !b.model->isUnclaimed());
    });

    counts = follow(
        [&] {
            auto& users = *a.objects->distributedRepository();
            a.customer = ::dynamic_pointer_cast<test_support::TestLoggedOnUser>(
                users.resolve(test_support::TestLoggedOnUser::type()));
            a.customer->set(dm::ComputerIdentity("Computer~live"));
            users.onCreationDone(SmartPtr<dm::DomainObject>(a.customer.get()));
            a.inquiry->attendVeryFirstTime(a.customer, {}, {});
        },
        [](Model m) { return static_cast<bool>(m.assignedClient()); });
    EXPECT_EQ(counts, caseChange(counts, {{"client", 1}})) << "a customer joining";
    std::string customer;
    a.run([&] { customer = a.customer->getAddr(); });
    b.run([&] {
        EXPECT_EQ(b.model->assignedClientIdentity(), customer);
        EXPECT_EQ(b.model->assignedClient()->userIdentity(), customer);
    });

    counts = follow(
        [&] {
            a.session = a.objects->createDistributed<LiveMeeting>();
            a.inquiry->assignSession(a.session);
        },
        [](Model m) { return m.hasAssignedSession(); });
    EXPECT_EQ(counts, caseChange(counts, {{"session", 1}})) << "a session assigned";
    b.run([&] {
        EXPECT_EQ(b.model->assignedSession()->getAddr(), b.model->assignedSessionIdentity());
        EXPECT_TRUE(b.model->isWithActiveRemoteAccess());
    });

    const auto posted = [](const dm::ChatRecord& record, const std::string& text) {
        for (const auto& entry : record)
            if (entry.second && entry.second->text == text)
                return true;
        return false;
    };
    counts = follow([&] { a.chats[0]->postChat("Anna", dm::UserIdentity(), "hallo"); },
                    [&](Model m) { return posted(m.assignedChatRecords(), "hallo"); });
    EXPECT_EQ(counts, (Counts{{"chat", 1}})) << "a chat posting";
    counts = follow([&] { a.chats[1]->postChat("System", dm::UserIdentity(), "gestartet"); },
                    [&](Model m) { return posted(m.assignedHistoryRecords(), "gestartet"); });
    EXPECT_EQ(counts, (Counts{{"history", 1}})) << "a history posting";

    counts = follow([&] { a.inquiry->unassignSupporter(); }, [](Model m) { return !m.isAssigned(); });
    // Emptied at once and once more from the queue.
    EXPECT_EQ(counts, caseChange(counts, {{"supporter", 2}})) << "the supporter unassigned";
    b.run([&] {
        EXPECT_FALSE(b.events.supporter) << "the event carries the empty reference";
        EXPECT_FALSE(b.model->hasAssignedSupporter());
        ASSERT_TRUE(b.model->lastAssignedSupporter());
        EXPECT_EQ(b.model->lastAssignedSupporter()->userIdentity(), supporter);
    });

    // Last, as the model's copy of the text follows only at the case's next change.
    counts = follow(
        [&] {
            a.description->description("druckt nicht ~ \"seit gestern\"");
            a.description->updateContentToServerIfChanged();
        },
        [](Model m) { return m.descriptionContent() == "druckt nicht ~ \"seit gestern\""; });
    EXPECT_EQ(counts, (Counts{{"model", 1}})) << "the description pushed";
}

} // namespace

namespace {

// B's model looks up the session A assigns while the store answers every new subscription with
// a time-out; nothing about the case changes after that, so only a lookup that goes again by
// itself brings B's model the session (as the customer's window needs it to show the remote
// access) once the store answers again.
TEST_F(ConnectionServerInquiryLiveModel, ASessionLookupTheStoreTimedOutIsTriedAgainAfterAPause)
{
    prepare();
    const std::string session = assignSessionTheStoreTimesOut();
    ASSERT_TRUE(b.eventually([&] { return b.model->assignedSessionIdentity() == session; }));
    // B's lookup has reached the store, which times it out at once.
    ASSERT_TRUE(b.eventually([&] { return subscriptionsOf(session) > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    test_support::fault("kvs-subscribe-times-out", false);
    b.run([&] { EXPECT_FALSE(b.model->hasAssignedSession()) << "the lookup timed out"; });
    EXPECT_TRUE(b.eventually([&] { return b.model->hasAssignedSession(); }));
}

// A lookup that kept timing out has a long pause before it goes again; a change of the case looks
// up what is missing at once, and when that lookup times out as well, it goes again after the
// first pause rather than the long one.
TEST_F(ConnectionServerInquiryLiveModel, AChangeOfTheCaseStartsTheLookupsPauseAnew)
{
    prepare();
    const std::string session = assignSessionTheStoreTimesOut();
    const auto subscribedTo = [&session](size_t count) {
        for (int waited = 0; waited < 40; ++waited) {
            if (subscriptionsOf(session) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return false;
    };
    ASSERT_TRUE(subscribedTo(1));
    // Three retries: after 2, 4 and 8 s; the next would wait 16 s.
    const size_t first = subscriptionsOf(session);
    ASSERT_TRUE(subscribedTo(first + 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    a.run([&] { a.inquiry->set(std::string("Drucker, zweiter Versuch")); });
    ASSERT_TRUE(subscribedTo(first + 4)) << "the change looks the session up at once";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    test_support::fault("kvs-subscribe-times-out", false);
    const auto answering = std::chrono::steady_clock::now();
    ASSERT_TRUE(b.eventually([&] { return b.model->hasAssignedSession(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - answering,
              std::chrono::milliseconds(hx::time::RetryBackOff::cFirstPauseMs + 4000));
}

} // namespace
