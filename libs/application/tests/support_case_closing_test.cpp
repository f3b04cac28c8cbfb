// Closing a support case through its list while the store or the connection fails the finishing
// of the case's session, over a scripted store whose answers the test gives: a time-out, an
// unreadable record or a lost connection is asked again after the case's own retry pause, and at
// once on a new connection, while the case stays open with its session; once the session is
// finished the case gets its closing message and is closed. A final refusal closes the case at
// once, two closes of one case wait for one session, and the list going away, the case leaving
// it, a close elsewhere or a new session in the case ends the wait.
#include "domainmodel/inquiry/InquiriesImpl.h"

#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "service/ServerDO_Repository.h"
#include "service/private/ChatFactory.h"
#include "support/ChatWithRecord.h"
#include "support/DistributedFixture.h"
#include "support/InquiryDouble.h"
#include "support/SteppedTimer.h"
#include "threading/Posting.h"
#include "time/RetryBackOff.h"
#include "time/TestClock.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace application::dm;
using hx::time::RetryBackOff;

namespace {

const char* const cCaseClosedText = "Der Supportfall wurde geschlossen.";

// A session of another process, reached here through its proxy: "close" goes to its owner.
class SessionElsewhere : public Session {
public:
    static std::string type() { return "SessionElsewhere"; }
    std::string getType() const override { return type(); }
    void serialize(sl::Message&) const override {}
    void deserialize(sl::Message&) override {}
    void onCreationDone() override
    {
        Session::onCreationDone();
        registerFunction("close", &Session::close);
    }
};

// The cases' history; it keeps the texts it is asked to post, and who posted the last.
class CaseHistory : public test_support::ChatWithRecord {
public:
    void postChat(const std::string&, const UserIdentity& user, const std::string& text) override
    {
        posted.push_back(text);
        lastPoster = user;
    }
    std::vector<std::string> posted;
    std::string lastPoster;
};

// Every history lookup finds the one history, on a later turn.
class CaseHistories : public application::service::ChatFactory {
public:
    static SmartPtr<CaseHistory>& history()
    {
        static SmartPtr<CaseHistory> one;
        return one;
    }
    void find(const Identity&, const Found& success, const Failure&) override
    {
        const SmartPtr<DomainObject> found(history().get());
        hx::threading::post2current(hx::delegate::makeFunctorBox([success, found] { success(found); }));
    }
};

const char* const cRecordOfSessionElsewhere =
    R"([[["$home","HOME_ONLINE"],["$type","SessionElsewhere"],["$value","[]"]]])";

class ClosingASupportCase : public ::testing::Test,
                            private test_support::WithSteppedTimer,
                            protected test_support::DistributedFixture {
protected:
    ClosingASupportCase()
    {
        run([this] {
            objects->serverObjects()->creator()->registerType<test_support::InquiryDouble>();
            objects->localRepository().creator().registerType<CaseHistories>();
            repository().creator().registerType<SessionElsewhere>();
            repository().creator().registerType<Supporter>();
            CaseHistories::history() = new CaseHistory;
            closer = objects->createDistributed<Supporter>();
            otherCloser = objects->createDistributed<Supporter>();
        });
        makeList();
    }
    ~ClosingASupportCase() override
    {
        run([this] {
            list.reset();
            closer.reset();
            otherCloser.reset();
            CaseHistories::history().reset();
            // The calls' answers hold what waits for them.
            rpc->calls.clear();
            rpc->clientCalls.clear();
        });
    }

    void makeList()
    {
        run([this] {
            list = new InquiriesImpl;
            list->bind(nullptr, objects, "Inquiries~acme");
        });
    }
    // The case's identity and the address of its session, one pair per number.
    static std::string caseOf(int number) { return "Inquiry~c" + std::to_string(number); }
    static std::string sessionOf(int number) { return "P/SessionElsewhere~s" + std::to_string(number); }

    // The list asks to close the case, for the closer unless another is given; its first lookup
    // is answered with the record of an open support case whose session runs elsewhere.
    void close(int number, SmartPtr<Supporter> by = {})
    {
        if (!by)
            by = closer;
        const std::string identity = caseOf(number);
        const size_t asked = lookups(identity);
        run([&] {
            list->setPersistantKey(InquiriesImpl::keyOf(Identity(identity)), identity);
            EXPECT_EQ(list->closeInquiry(InquiryIdentity(identity), by), hx::NoError);
        });
        settle();
        if (lookups(identity) > asked)
            answerLookup(identity, caseRecord(OpenInquiry, sessionOf(number)));
    }
    // The record of a support case in the state, whose session link names the session unless
    // that is empty; the entries, each led by a comma, follow.
    static std::string caseRecord(ExplicitInquiryState state, const std::string& session,
                                  const std::string& entries = "")
    {
        std::string record = R"([[["$type","Inquiry"],["$version","1.0"],["ReasonOfCreation","[1]"],)"
                             R"(["AssignedHistory","Chat~history"],["ExplicitState","[)" +
                             std::to_string(state) + R"(]"])";
        if (!session.empty())
            record += R"(,["cHasRemoteAccessOpen","[true]"],["AssignedRemoteAccess",")" + session + R"("])";
        return record + entries + "]]";
    }
    // The record's entry of the end time of the case's last session.
    static std::string endTimeEntry(const DateTime& end)
    {
        return R"(,["cEndTimeOfLastAssignedSession","[\")" + end.toISO8601_w_MS() + R"(\"]"])";
    }
    // Another process rewrites the case's record, and the store sends it to this one's
    // subscription of the case.
    void rewriteCase(int number, ExplicitInquiryState state, const std::string& session,
                     const std::string& entries = "")
    {
        run([&] {
            for (const auto& call : rpc->calls)
                if (isLookup(call, caseOf(number)))
                    return call.success(caseRecord(state, session, entries));
        });
        settle();
    }
    // The writes to the case's record among the calls to the store from the index on.
    std::vector<std::string> writesToCase(int number, size_t from)
    {
        std::vector<std::string> writes;
        run([&] {
            for (const std::string& call : rpc->sent(from))
                if (call.find(caseOf(number)) != std::string::npos && call.rfind("subscribe", 0) != 0)
                    writes.push_back(call);
        });
        return writes;
    }

    // The case is closed while the lookup of its session times out twice; the third lookup waits
    // for its answer.
    void closeThroughTwoTimeOuts(int number)
    {
        const std::string session = sessionOf(number);
        close(number);
        refuseLookups(session, hx::sl_TimeOut);
        letPass(RetryBackOff::cFirstPauseMs);
        refuseLookups(session, hx::sl_TimeOut);
        letPass(2 * RetryBackOff::cFirstPauseMs);
        ASSERT_EQ(lookups(session), 3u);
    }
    // The lookup of the session finds it at its owner, which accepts the close.
    void sessionAcceptsTheClose(const std::string& session)
    {
        answerLookup(session, cRecordOfSessionElsewhere);
        answerLatestClose(session, hx::NoError);
    }

    // The store's lookups of the record at the address so far.
    size_t lookups(const std::string& address)
    {
        size_t asked = 0;
        run([&] {
            for (const auto& call : rpc->calls)
                asked += isLookup(call, address);
        });
        return asked;
    }
    void answerLookup(const std::string& address, const std::string& record) { answerLookups(address, record, {}); }
    // Every lookup of the address not yet answered fails with the error, and so do those that
    // the failures bring.
    void refuseLookups(const std::string& address, hx::ErrorID error)
    {
        for (int round = 0; round < 3; ++round)
            answerLookups(address, {}, error);
    }

    // The requests "close" sent to the session's owner so far, and an answer to the latest.
    size_t closeRequests(const std::string& session)
    {
        size_t sent = 0;
        run([&] {
            for (const auto& call : rpc->clientCalls)
                sent += call.method == session + "::close";
        });
        return sent;
    }
    void answerLatestClose(const std::string& session, hx::ErrorID error)
    {
        run([&] {
            for (auto call = rpc->clientCalls.rbegin(); call != rpc->clientCalls.rend(); ++call)
                if (call->method == session + "::close")
                    return error ? call->failure(error) : call->success("[]");
            ADD_FAILURE() << "no close request to " << session;
        });
        settle();
    }

    SmartPtr<Inquiry> supportCase(int number)
    {
        SmartPtr<Inquiry> found;
        run([&] {
            const Identity identity(caseOf(number));
            found = ::dynamic_pointer_cast<Inquiry>(objects->serverObjects()->findWithinCache(identity));
        });
        return found;
    }
    bool isOpen(int number)
    {
        const SmartPtr<Inquiry> inquiry = supportCase(number);
        bool open = false;
        run([&] { open = inquiry && inquiry->isOpen(); });
        return open;
    }
    std::string link(int number)
    {
        const SmartPtr<Inquiry> inquiry = supportCase(number);
        std::string session;
        run([&] { session = inquiry ? inquiry->assignedSession() : "no case"; });
        return session;
    }
    std::vector<std::string> posted()
    {
        std::vector<std::string> texts;
        run([&] { texts = CaseHistories::history()->posted; });
        return texts;
    }

    // The pause passes on the test clock, whose timer the test ticks.
    void letPass(int ms)
    {
        hx::time::test_clock::advance(uint64_t(ms) * 1000);
        steppedTimer.ticks(2);
        settle();
    }

    SmartPtr<Supporter> closer;
    SmartPtr<Supporter> otherCloser;
    SmartPtr<InquiriesImpl> list;

private:
    static bool isLookup(const test_support::ScriptedRpc::Call& call, const std::string& address)
    {
        return call.method == "kvs::subscribe" && call.params == "[\"" + address + "\"]";
    }
    void answerLookups(const std::string& address, const std::string& record, hx::ErrorID error)
    {
        run([&] {
            for (size_t index = 0; index < rpc->calls.size(); ++index) {
                if (!isLookup(rpc->calls[index], address) || !answered.insert(index).second)
                    continue;
                const test_support::ScriptedRpc::Call call = rpc->calls[index];
                if (error)
                    call.failure(error);
                else
                    call.success(record);
            }
        });
        settle();
    }

    std::set<size_t> answered;
};

// The case must not be closed while its session may still run, with the supporter and the
// customer in it: it would stand closed with a live session that nobody closes and that gets no
// summary. So the finishing is asked again after the pause until the session is finished, and
// only then is the message posted and the case closed.
TEST_F(ClosingASupportCase, ASessionThatDidNotAnswerIsAskedAgainAndClosedBeforeTheCase)
{
    struct Case {
        const char* name;
        bool lookupFails; // else the lookup finds the session and the close request fails
        hx::ErrorID error;
    };
    // Each row closes a case of its own, which waits the first pause however the rows before
    // it went.
    int number = 0;
    for (const Case& c : {Case{"the store timed the lookup out", true, hx::sl_TimeOut},
                          Case{"a dropped connection failed the lookup", true, hx::sl_ConnectionClosed},
                          Case{"the lookup found no connection", true, hx::sl_NotConnectedToServer},
                          Case{"the session's record could not be read", true, hx::sl_DataContentError},
                          Case{"the close request timed out", false, hx::sl_TimeOut}}) {
        SCOPED_TRACE(c.name);
        const std::string session = sessionOf(++number);
        close(number);
        if (c.lookupFails) {
            refuseLookups(session, c.error);
        } else {
            answerLookup(session, cRecordOfSessionElsewhere);
            answerLatestClose(session, c.error);
        }
        EXPECT_TRUE(isOpen(number)) << "closed while its session may run";
        EXPECT_EQ(link(number), session);
        EXPECT_TRUE(posted().empty());

        letPass(RetryBackOff::cFirstPauseMs);
        if (c.lookupFails) {
            ASSERT_EQ(lookups(session), 2u) << "the session was not looked up again";
            answerLookup(session, cRecordOfSessionElsewhere);
        }
        ASSERT_EQ(closeRequests(session), c.lookupFails ? 1u : 2u);
        EXPECT_TRUE(isOpen(number)) << "closed before its session";
        answerLatestClose(session, hx::NoError);
        EXPECT_FALSE(isOpen(number));
        EXPECT_EQ(posted(), std::vector<std::string>{cCaseClosedText});

        letPass(RetryBackOff::cLongestPauseMs);
        EXPECT_EQ(lookups(session), c.lookupFails ? 2u : 1u) << "asked again after the session was finished";
        EXPECT_EQ(closeRequests(session), c.lookupFails ? 1u : 2u);
        run([&] { CaseHistories::history()->posted.clear(); });
    }
}

// Without a connection nothing is asked, and no retry waits to fail at once; a new one asks at
// once, however long the pause had grown, and the next time-out waits the first pause again.
TEST_F(ClosingASupportCase, ANewConnectionAsksAtOnceAndStartsThePauseAnew)
{
    const size_t idleTimeOuts = hx::time::TimeOutTimer::waiting();
    const std::string session = sessionOf(1);
    closeThroughTwoTimeOuts(1);
    run([&] { rpc->setConnected(false); });
    settle();
    refuseLookups(session, hx::sl_ConnectionClosed);
    EXPECT_EQ(hx::time::TimeOutTimer::waiting(), idleTimeOuts) << "a retry waits without a connection";
    letPass(RetryBackOff::cLongestPauseMs);
    EXPECT_EQ(lookups(session), 3u) << "asked while there was no connection";

    run([&] { rpc->setConnected(true); });
    settle();
    ASSERT_EQ(lookups(session), 4u) << "the new connection did not ask at once";
    refuseLookups(session, hx::sl_TimeOut);
    letPass(RetryBackOff::cFirstPauseMs);
    ASSERT_EQ(lookups(session), 5u) << "the pause grown on the old connection held the lookup back";
    sessionAcceptsTheClose(session);
    EXPECT_FALSE(isOpen(1));
    EXPECT_EQ(posted(), std::vector<std::string>{cCaseClosedText});
}

// A connection that came back before the list heard of its drop: both notices then read
// "connected", and a close that the drop failed is still asked again at the first.
TEST_F(ClosingASupportCase, AQuickReconnectAsksTheCloseTheDropFailed)
{
    close(1);
    refuseLookups(sessionOf(1), hx::sl_TimeOut); // the list now follows the connection
    const std::string session = sessionOf(2);
    close(2);
    run([&] { rpc->connected = false; });
    refuseLookups(session, hx::sl_ConnectionClosed);
    run([&] {
        rpc->connected = true;
        rpc->notifyChange();
        rpc->notifyChange();
    });
    settle();
    ASSERT_EQ(lookups(session), 2u) << "the close the drop failed was not asked again";
    sessionAcceptsTheClose(session);
    EXPECT_FALSE(isOpen(2));
}

// A close that finds the connection gone notes the drop itself, and the drop's own notice then
// reads no change: the other cases' retries stop all the same, and the next connection asks
// each at once.
TEST_F(ClosingASupportCase, ADropNotedByACloseHoldsEveryCaseUntilTheNextConnection)
{
    const size_t idleTimeOuts = hx::time::TimeOutTimer::waiting();
    const std::string armed = sessionOf(1);
    close(1);
    refuseLookups(armed, hx::sl_TimeOut);
    const std::string dropped = sessionOf(2);
    close(2);
    run([&] { rpc->connected = false; });
    refuseLookups(dropped, hx::sl_ConnectionClosed);
    run([&] { rpc->notifyChange(); });
    settle();
    EXPECT_EQ(hx::time::TimeOutTimer::waiting(), idleTimeOuts) << "a retry waits without a connection";

    run([&] { rpc->setConnected(true); });
    settle();
    EXPECT_EQ(lookups(armed), 2u);
    EXPECT_EQ(lookups(dropped), 2u);
}

// The drop's own notice stops every case's retry, which would only fail at once without a
// connection. The connection's later notices that change nothing, as when it has finished
// binding, leave the retries of the new connection to their pause.
TEST_F(ClosingASupportCase, TheDropsNoticeHoldsEveryCaseAndLaterNoticesLeaveThePause)
{
    const size_t idleTimeOuts = hx::time::TimeOutTimer::waiting();
    for (int number : {1, 2}) {
        close(number);
        refuseLookups(sessionOf(number), hx::sl_TimeOut);
    }
    run([&] { rpc->setConnected(false); });
    settle();
    EXPECT_EQ(hx::time::TimeOutTimer::waiting(), idleTimeOuts) << "a retry waits without a connection";

    run([&] { rpc->setConnected(true); });
    settle();
    for (int number : {1, 2})
        refuseLookups(sessionOf(number), hx::sl_TimeOut);
    run([&] { rpc->notifyChange(); });
    settle();
    EXPECT_EQ(lookups(sessionOf(1)), 2u);
    EXPECT_EQ(lookups(sessionOf(2)), 2u);
    letPass(RetryBackOff::cFirstPauseMs);
    EXPECT_EQ(lookups(sessionOf(1)), 3u) << "the notice stopped the retry";
    EXPECT_EQ(lookups(sessionOf(2)), 3u) << "the notice stopped the retry";
}

// Each case waits its own pause: one whose session keeps timing out holds back no other case's
// first retry, and another case's answer does not shorten its pause.
TEST_F(ClosingASupportCase, EachCaseWaitsItsOwnPause)
{
    const std::string slow = sessionOf(1);
    closeThroughTwoTimeOuts(1);
    refuseLookups(slow, hx::sl_TimeOut); // the next retry waits four first pauses

    const std::string quick = sessionOf(2);
    close(2);
    refuseLookups(quick, hx::sl_TimeOut);
    letPass(RetryBackOff::cFirstPauseMs);
    ASSERT_EQ(lookups(quick), 2u) << "waited the other case's pause";
    sessionAcceptsTheClose(quick);
    EXPECT_FALSE(isOpen(2));

    letPass(3 * RetryBackOff::cFirstPauseMs);
    ASSERT_EQ(lookups(slow), 4u);
    refuseLookups(slow, hx::sl_TimeOut);
    letPass(RetryBackOff::cFirstPauseMs);
    EXPECT_EQ(lookups(slow), 4u) << "the other case's answer shortened the pause";
    letPass(7 * RetryBackOff::cFirstPauseMs);
    EXPECT_EQ(lookups(slow), 5u);
    EXPECT_TRUE(isOpen(1));
}

// A case that another process closed while this one waited, its session finished there, is
// that process's: asking again would write the ending of no session over the one it wrote.
TEST_F(ClosingASupportCase, ACaseClosedElsewhereIsLeftAsItIs)
{
    const std::string session = sessionOf(1);
    close(1);
    refuseLookups(session, hx::sl_TimeOut);
    rewriteCase(1, ClosedInquiry, "");
    ASSERT_FALSE(isOpen(1));
    ASSERT_EQ(link(1), "");

    size_t sent = 0;
    run([&] { sent = rpc->calls.size(); });
    letPass(RetryBackOff::cLongestPauseMs);
    EXPECT_EQ(writesToCase(1, sent), std::vector<std::string>{});
    EXPECT_EQ(lookups(session), 1u);
    EXPECT_TRUE(posted().empty());
}

// The close was for the session the case had then: one that a supporter started in the case
// after that session had ended by itself is not the close's to end, and the case stays open with
// it. A session that ended and left the case with no link still lets the close go on.
TEST_F(ClosingASupportCase, ACloseEndsOnlyTheSessionItWasFor)
{
    const std::string session = sessionOf(1);
    const std::string next = sessionOf(9);
    close(1);
    refuseLookups(session, hx::sl_TimeOut);
    rewriteCase(1, OpenInquiry, next);
    ASSERT_EQ(link(1), next);
    letPass(RetryBackOff::cLongestPauseMs);
    EXPECT_EQ(lookups(next), 0u) << "the new session was looked up to be closed";
    EXPECT_EQ(lookups(session), 1u);
    EXPECT_TRUE(isOpen(1));
    EXPECT_TRUE(posted().empty());

    close(2);
    refuseLookups(sessionOf(2), hx::sl_TimeOut);
    rewriteCase(2, OpenInquiry, "");
    letPass(RetryBackOff::cFirstPauseMs);
    EXPECT_FALSE(isOpen(2));
    EXPECT_EQ(posted(), std::vector<std::string>{cCaseClosedText});
}

// A session that ended by itself cleared the case's link and wrote its end time, which the
// close's retry keeps. A link that expired with its writer left the tag and no end time: the
// retry clears the tag and the archive and writes its own time.
TEST_F(ClosingASupportCase, ARetryKeepsTheEndTimeTheSessionWrote)
{
    const DateTime written(1900000000, 125);
    struct Case {
        const char* name;
        std::string leftovers;
        bool endKept;
    };
    int number = 0;
    for (const Case& c : {Case{"the session ended by itself", endTimeEntry(written), true},
                          Case{"the link expired with its writer",
                               endTimeEntry(written) + R"(,["cHasRemoteAccessOpen","[true]"],)"
                                                       R"(["SessionArchive","[[\"1.2\",\"\",\"\",\"\"]]"])",
                               false}}) {
        SCOPED_TRACE(c.name);
        close(++number);
        refuseLookups(sessionOf(number), hx::sl_TimeOut);
        rewriteCase(number, OpenInquiry, "", c.leftovers);
        const SmartPtr<Inquiry> inquiry = supportCase(number);
        run([&] {
            ASSERT_EQ(inquiry->lastAssignedSessionTime(), written) << "the record was not taken";
            EXPECT_EQ(inquiry->isTaggedForHavingRemoteAccess(), !c.endKept);
        });
        letPass(RetryBackOff::cFirstPauseMs);
        EXPECT_FALSE(isOpen(number));
        run([&] {
            EXPECT_EQ(inquiry->lastAssignedSessionTime() == written, c.endKept)
                << inquiry->lastAssignedSessionTime().toISO8601_w_MS();
            EXPECT_FALSE(inquiry->isTaggedForHavingRemoteAccess());
            EXPECT_EQ(inquiry->get("SessionArchive"), "");
        });
    }
}

// The old session's answer to a retry under way when the case linked a new session does not
// close the case over the new one, and the wait ends; unless the case was closed again, for the
// new session, whose wait goes on.
TEST_F(ClosingASupportCase, AnAnswerForTheOldSessionLeavesTheNewOneOpen)
{
    for (const bool closedAgain : {false, true}) {
        SCOPED_TRACE(closedAgain ? "closed again" : "closed once");
        const int number = closedAgain ? 2 : 1;
        const std::string session = sessionOf(number);
        const std::string next = sessionOf(10 + number);
        close(number);
        refuseLookups(session, hx::sl_TimeOut);
        letPass(RetryBackOff::cFirstPauseMs);
        ASSERT_EQ(lookups(session), 2u);
        rewriteCase(number, OpenInquiry, next);
        if (closedAgain) {
            close(number);
            refuseLookups(next, hx::sl_TimeOut);
        }
        sessionAcceptsTheClose(session);
        EXPECT_TRUE(isOpen(number)) << "closed with the new session running";
        EXPECT_TRUE(posted().empty());
        letPass(RetryBackOff::cLongestPauseMs);
        EXPECT_EQ(lookups(next), closedAgain ? 2u : 0u);
        EXPECT_EQ(lookups(session), 2u) << "the old session was asked again";
    }
}

// The old close's wait ended with the old session's answer while the case had a new session. That
// one may end by itself as well and leave the case open with no link: a new connection, which asks
// every close still waiting at once, must not close the case then, which nobody asked to close since.
TEST_F(ClosingASupportCase, AWaitEndedByTheOldSessionsAnswerStaysEnded)
{
    const std::string session = sessionOf(1);
    close(1);
    refuseLookups(session, hx::sl_TimeOut);
    letPass(RetryBackOff::cFirstPauseMs);
    ASSERT_EQ(lookups(session), 2u);
    rewriteCase(1, OpenInquiry, sessionOf(9));
    sessionAcceptsTheClose(session);
    ASSERT_TRUE(isOpen(1));
    rewriteCase(1, OpenInquiry, "");
    ASSERT_EQ(link(1), "");
    run([&] { rpc->setConnected(false); });
    settle();
    run([&] { rpc->setConnected(true); });
    settle();
    EXPECT_TRUE(isOpen(1)) << "closed by a close whose wait had ended";
    EXPECT_TRUE(posted().empty());
}

// A supporter who closes the case again once it has a new session closes that one: his close
// takes the wait over.
TEST_F(ClosingASupportCase, ACloseAgainIsForTheSessionTheCaseHasNow)
{
    const std::string next = sessionOf(9);
    close(1);
    refuseLookups(sessionOf(1), hx::sl_TimeOut);
    rewriteCase(1, OpenInquiry, next);
    close(1);
    refuseLookups(next, hx::sl_TimeOut);
    letPass(RetryBackOff::cFirstPauseMs);
    ASSERT_EQ(lookups(next), 2u) << "the close of the new session was dropped";
    sessionAcceptsTheClose(next);
    EXPECT_FALSE(isOpen(1));
}

// A session that is gone, a link to something that is no session, or a session that refuses
// the close (it is closing already) leave nothing to wait for: the case is closed at once.
TEST_F(ClosingASupportCase, AFinalAnswerClosesTheCaseAtOnce)
{
    struct Case {
        const char* name;
        const char* record; // nullptr: the lookup fails with the error; else the close request
        hx::ErrorID error;
        bool linkStays;
    };
    int number = 0;
    for (const Case& c :
         {Case{"no such session", nullptr, hx::hx_DoesNotExists, false},
          Case{"the link names another type", R"([[["$home","HOME_ONLINE"],["$type","Note"],["$value","[]"]]])",
               hx::NoError, true},
          Case{"the session is closing already", cRecordOfSessionElsewhere, hx::sl_WrongState, true}}) {
        SCOPED_TRACE(c.name);
        const std::string session = sessionOf(++number);
        close(number);
        if (c.record) {
            answerLookup(session, c.record);
            if (c.error)
                answerLatestClose(session, c.error);
        } else {
            refuseLookups(session, c.error);
        }
        EXPECT_FALSE(isOpen(number));
        EXPECT_EQ(link(number), c.linkStays ? session : "");
        EXPECT_EQ(posted(), std::vector<std::string>{cCaseClosedText});
        const size_t asked = lookups(session) + closeRequests(session);
        letPass(RetryBackOff::cLongestPauseMs);
        EXPECT_EQ(lookups(session) + closeRequests(session), asked) << "asked again";
        run([&] { CaseHistories::history()->posted.clear(); });
    }
}

// A second close of a case that waits for its session joins the wait: one lookup per pause,
// one close request, one message, in the second closer's name. One that finishes the session
// ends the first one's wait.
TEST_F(ClosingASupportCase, TwoClosesOfOneCaseWaitForOneSession)
{
    const std::string session = sessionOf(1);
    close(1);
    refuseLookups(session, hx::sl_TimeOut);
    close(1, otherCloser);
    refuseLookups(session, hx::sl_TimeOut);
    ASSERT_EQ(lookups(session), 2u);
    letPass(RetryBackOff::cFirstPauseMs);
    ASSERT_EQ(lookups(session), 3u);
    sessionAcceptsTheClose(session);
    EXPECT_EQ(closeRequests(session), 1u);
    EXPECT_FALSE(isOpen(1));
    EXPECT_EQ(posted(), std::vector<std::string>{cCaseClosedText});
    run([&] { EXPECT_EQ(CaseHistories::history()->lastPoster, std::string(otherCloser->userIdentity())); });
    letPass(RetryBackOff::cLongestPauseMs);
    EXPECT_EQ(lookups(session), 3u);

    const std::string next = sessionOf(2);
    close(2);
    refuseLookups(next, hx::sl_TimeOut);
    close(2);
    sessionAcceptsTheClose(next);
    EXPECT_FALSE(isOpen(2));
    letPass(RetryBackOff::cLongestPauseMs);
    EXPECT_EQ(lookups(next), 2u);
    EXPECT_EQ(closeRequests(next), 1u) << "the first close still waited for the finished session";
}

// A list shut down or released, or a case no longer listed, is not asked for again, and the
// timer of a released list calls nothing.
TEST_F(ClosingASupportCase, TheWaitEndsWithTheListOrTheCasesPlaceInIt)
{
    struct Case {
        const char* name;
        void (*end)(SmartPtr<InquiriesImpl>& list, const std::string& identity);
    };
    int number = 0;
    for (const Case& c : {Case{"the list shut down",
                               [](SmartPtr<InquiriesImpl>& list, const std::string&) { list->onShutdownBegin(); }},
                          Case{"the list released",
                               [](SmartPtr<InquiriesImpl>& list, const std::string&) { list.reset(); }},
                          Case{"the case left the list",
                               [](SmartPtr<InquiriesImpl>& list, const std::string& identity) {
                                   list->eraseFromList(InquiryIdentity(identity));
                               }}}) {
        SCOPED_TRACE(c.name);
        makeList();
        const std::string session = sessionOf(++number);
        close(number);
        refuseLookups(session, hx::sl_TimeOut);
        run([&] { c.end(list, caseOf(number)); });
        letPass(RetryBackOff::cLongestPauseMs);
        EXPECT_EQ(lookups(session), 1u);
        EXPECT_TRUE(isOpen(number));
        EXPECT_TRUE(posted().empty());
    }
}

} // namespace
