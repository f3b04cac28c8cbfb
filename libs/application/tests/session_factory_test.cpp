// The session factory: the session numbers and lock codes it draws, and its work behind the
// repository facade over the scripted RPC service, whose calls the test answers in the order it
// chooses. A creation asks for its five objects in a fixed order between its start and done
// records and answers once, after the last of them; a session name held under another lock
// code is given up for a new number; failures join into one answer with the first error. A
// destruction shuts the session down (waiting at most five seconds for a recorder that never
// reports stopped) before it removes meter, session, chat and name, in this order.
#include "doubles/PresenterRemoteAccess.h"
#include "doubles/RecordingRemoteAccessEndpoint.h"
#include "support/ConsoleLog.h"
#include "support/TempFolder.h"
#include "support/UserDoubles.h"

#include "domainmodel/ProductVersion.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountIdentity.h"
#include "domainmodel/chat/ChatImpl.h"
#include "domainmodel/chat/ChatRecordOnServer.h"
#include "domainmodel/chat/CurrentPosting.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/RecorderEntity.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionIdDeEncoderPolicy.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
#include "log/FullLog.h"
#include "middleware/common/Addr.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/private/ChatFactory.h"
#include "service/private/SessionFactoryImpl.h"
#include "threading/Posting.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace application::dm;
using application::service::DO_Repository;
using application::service::SessionFactoryImpl;

TEST(SessionFactoryNumbersTest, MajorVersion15GivesAnEvenFifthLastDigitAndOddLastFour)
{
    const std::regex shape("[0-8]{3}[02468][13579]{4}");
    std::set<std::string> drawn;
    for (int i = 0; i < 200; ++i) {
        const std::string number = SessionFactoryImpl::createVersionEncodedSessionId(15);
        ASSERT_TRUE(std::regex_match(number, shape)) << number;
        EXPECT_EQ(application::dm::SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(number), 15u);
        drawn.insert(number);
    }
    EXPECT_GT(drawn.size(), 190u) << "numbers repeat far more often than random ones would";
}

TEST(SessionFactoryNumbersTest, LockCodesAreEightRandomCharactersOfTheIdentifierAlphabet)
{
    const std::regex shape("[0-8a-y]{8}");
    std::set<std::string> drawn;
    for (int i = 0; i < 200; ++i) {
        const std::string code = SessionFactoryImpl::createLockCode();
        ASSERT_TRUE(std::regex_match(code, shape)) << code;
        drawn.insert(code);
    }
    EXPECT_EQ(drawn.size(), 200u);
}

namespace {

using TestSupporter = test_support::Configured<Supporter>;

// The session's remote access, whose endpoint says that it records whatever it was told: a
// recorder on it never reports that it stopped.
class EndlessRecording : public test_support::PresenterRemoteAccess {
public:
    EndlessRecording() : PresenterRemoteAccess(endpoint()) {}

private:
    static boost::shared_ptr<test_support::RecordingRemoteAccessEndpoint> endpoint()
    {
        boost::shared_ptr<test_support::RecordingRemoteAccessEndpoint> made(
            new test_support::RecordingRemoteAccessEndpoint(std::make_shared<std::vector<std::string>>()));
        made->recording = true;
        return made;
    }
};

// Marks in the log around the factory's records.
const char* const cAsking = "test mark: asking for a session";
const char* const cAsked = "test mark: asked for a session";
const char* const cAnswered = "test mark: the creation answered";

// What reached the caller, in order; the session made kept.
struct Outcome {
    DO_Repository::Found found()
    {
        return [this](const SmartPtr<DomainObject>& object) {
            session = SmartPtr<SessionImpl>(dynamic_cast<SessionImpl*>(object.get()));
            seen.push_back(session ? "session" : "something else");
            hx::FullLog(hx::LogProfile) << cAnswered;
        };
    }
    DO_Repository::Done done()
    {
        return [this] { seen.push_back("done"); };
    }
    DO_Repository::Failure failure()
    {
        return [this](hx::ErrorID error) {
            seen.push_back("failure " + std::to_string(error));
            hx::FullLog(hx::LogProfile) << cAnswered;
        };
    }
    std::vector<std::string> seen;
    SmartPtr<SessionImpl> session;
};

// A session name the factory asked the store to write: its identity and lock code.
struct DrawnName {
    std::string identity;
    std::string lockCode;
};

const char* const cHistory = "Chat~history";
const char* const cNotes = "Chat~notes";

class SessionFactoryTest : public ::testing::Test, protected test_support::UserFixture {
protected:
    SessionFactoryTest()
    {
        run([this] {
            auto& local = objects->localRepository().creator();
            local.registerType<SessionFactoryImpl>();
            local.registerType<application::service::ChatFactory>();
            local.registerType<ChatImpl>();
            local.registerType<LogEventToChatService>();
            local.registerType<RecorderEntity>();
            local.registerType<ProductVersion>();
            objects->localRepository().add(
                objects->createLocalSingleton<ProductVersion>(melko::VersionInfo(15, 0, 0, 7)));
            repository().creator().registerType<SessionImpl>();
            repository().creator().registerType<Taxameter>();
            repository().creator().registerType<TestSupporter>();
            auto& records = *objects->serverObjects()->creator();
            records.registerType<ChatRecordOnServer>();
            records.registerType<CurrentPosting>();
            records.registerType<CompanyAccount>();
            records.registerType<SessionName>();
            rpc->answerServerTime(serverTime);
        });
        supporter = create<TestSupporter>();
        run([this] {
            supporter->companyAccountIdentity(CompanyAccountIdentity("acme"));
            inquiry = new Inquiry;
            inquiry->bind(nullptr, nullptr, "Inquiry~7");
            inquiry->combine({{"AssignedHistory", cHistory}, {"SupportNotes", cNotes}}, inquiry->getVersion());
            configuration = RemoteAccessConfigurationValue::createWithDefaults();
            configuration->sessionLogPath = logs.path();
        });
    }
    ~SessionFactoryTest() override
    {
        hx::time::test_clock::freeze(false);
        run([this] {
            outcome.session.reset();
            inquiry.reset();
            supporter.reset();
        });
    }

    void createSession()
    {
        run([this] {
            objects->createSession(configuration, inquiry, SmartPtr<Supporter>(supporter.get()), outcome.found(),
                                   outcome.failure());
        });
        settle();
    }
    void createSessionWithName(const std::string& name, const std::string& lockCode, const DateTime& created)
    {
        run([&] {
            objects->createSessionWithName(configuration, inquiry, SessionNameIdentity(name), lockCode,
                                           ChatIdentity("Chat~earlier"), created,
                                           SmartPtr<Supporter>(supporter.get()), outcome.found(), outcome.failure());
        });
        settle();
    }

    // The store's answer to every call about the record that is open now: a write answers
    // "[]", a subscription the record with its type word, or the error when one is given.
    void answer(const std::string& key, hx::ErrorID error = hx::ErrorID(0))
    {
        run([&] {
            const size_t open = rpc->calls.size();
            for (size_t i = 0; i < open; ++i) {
                const test_support::ScriptedRpc::Call call = rpc->calls[i];
                const std::string method = call.method.substr(call.method.find("::") + 2);
                const bool subscription = method == "subscribe" || method == "subscribe_w_lockCode";
                if (answered.count(i) || !isAbout(call, key) || !(subscription || method.rfind("combine", 0) == 0))
                    continue;
                answered.insert(i);
                if (!subscription)
                    call.success("[]");
                else if (error)
                    call.failure(error);
                else
                    call.success(R"([[["$type",")" + Identity(key).type() + R"("],["$version","1.0"]]])");
            }
        });
        settle();
    }
    // The store refuses to write the record.
    void refuseWrite(const std::string& key, hx::ErrorID error)
    {
        run([&] {
            for (size_t i = 0; i < rpc->calls.size(); ++i)
                if (!answered.count(i) && isAbout(rpc->calls[i], key) &&
                    rpc->calls[i].method.find("combine") != std::string::npos) {
                    answered.insert(i);
                    const auto failure = rpc->calls[i].failure;
                    failure(error);
                    break;
                }
        });
        settle();
    }
    static bool isAbout(const test_support::ScriptedRpc::Call& call, const std::string& key)
    {
        return call.params.rfind("[\"" + key + "\",", 0) == 0 || call.params == "[\"" + key + "\"]";
    }
    // Both records of a chat.
    void answerChat(const std::string& name, hx::ErrorID error = hx::ErrorID(0))
    {
        answer("ChatRecordOnServer~" + name, error);
        answer("CurrentPosting~" + name);
    }

    // The five requests by the first call each made, in the order they were made.
    std::vector<std::string> requestsInOrder()
    {
        std::vector<std::string> order;
        run([&] {
            for (const auto& call : rpc->calls) {
                const std::string& params = call.params;
                const auto has = [&params](const std::string& part) { return params.find(part) != std::string::npos; };
                std::string request;
                if (has("~history\""))
                    request = "history chat";
                else if (has("~notes\""))
                    request = "notes chat";
                else if (has("\"ChatRecordOnServer~") || has("\"CurrentPosting~"))
                    request = "session chat";
                else if (has("\"CompanyAccount~acme\""))
                    request = "company account";
                else if (has("\"SessionName~"))
                    request = "session name";
                if (!request.empty() && std::find(order.begin(), order.end(), request) == order.end())
                    order.push_back(request);
            }
        });
        return order;
    }
    // The session names the factory asked the store to write, in order.
    std::vector<DrawnName> namesDrawn()
    {
        std::vector<DrawnName> names;
        const std::regex write(R"re(combine_and_rm_w_lockCode \["(SessionName~[^"]*)","([^"]*)",.*)re");
        run([&] {
            std::smatch match;
            for (const std::string& text : rpc->sent())
                if (std::regex_match(text, match, write))
                    names.push_back({match[1], match[2]});
        });
        return names;
    }
    // The name of the chat the factory created for the session.
    std::string newChatName()
    {
        const std::regex subscription(R"re(subscribe \["ChatRecordOnServer~(.*)"\])re");
        std::string name;
        run([&] {
            std::smatch match;
            for (const std::string& text : rpc->sent())
                if (std::regex_match(text, match, subscription) && match[1] != "history" && match[1] != "notes")
                    name = match[1];
        });
        return name;
    }
    // Answers every request of a creation with success.
    void answerAll()
    {
        answerChat("history");
        answerChat("notes");
        answerChat(newChatName());
        answer("CompanyAccount~acme");
        answer(namesDrawn().back().identity);
    }
    // The indexes of the removals asked of the store from the index on; on the worker.
    std::vector<size_t> removalsSince(size_t from) const
    {
        std::vector<size_t> found;
        for (size_t i = from; i < rpc->calls.size(); ++i)
            if (rpc->calls[i].method.substr(rpc->calls[i].method.find("::") + 2) == "remove")
                found.push_back(i);
        return found;
    }
    // The store's answer to the removal of the records whose name holds the text.
    void answerRemoval(const std::string& text)
    {
        run([&] {
            for (const size_t index : removalsSince(0))
                if (rpc->calls[index].params.find(text) != std::string::npos) {
                    const auto success = rpc->calls[index].success;
                    success("[]");
                }
        });
        settle();
    }
    std::vector<std::string> seen()
    {
        std::vector<std::string> copy;
        run([&] { copy = outcome.seen; });
        return copy;
    }
    // The first position of the text in the log, npos when it is missing.
    static size_t at(const std::string& log, const std::string& text) { return log.find(text); }

    test_support::TempFolder logs;
    const DateTime serverTime{2000000000, 250};
    SmartPtr<TestSupporter> supporter;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<RemoteAccessConfigurationValue> configuration;
    Outcome outcome;
    std::set<size_t> answered;
};

} // namespace

TEST_F(SessionFactoryTest, ACreationAsksForItsFiveObjectsInOrderAndAnswersAfterTheLastBetweenItsRecords)
{
    test_support::ConsoleLog log(hx::LogProfile);
    run([] { hx::FullLog(hx::LogProfile) << cAsking; });
    createSession();
    run([] { hx::FullLog(hx::LogProfile) << cAsked; });
    EXPECT_EQ(requestsInOrder(), (std::vector<std::string>{"history chat", "notes chat", "session chat",
                                                           "company account", "session name"}));
    const std::vector<DrawnName> names = namesDrawn();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0].identity, std::regex("SessionName~[0-8]{3}[02468][13579]{4}")))
        << names[0].identity;
    EXPECT_TRUE(std::regex_match(names[0].lockCode, std::regex("[0-8a-y]{8}"))) << names[0].lockCode;

    // The answers arrive in the reverse order; only the last one completes the creation.
    const std::string chat = newChatName();
    answer(names[0].identity);
    answer("CompanyAccount~acme");
    answerChat(chat);
    answerChat("notes");
    EXPECT_TRUE(seen().empty());
    answerChat("history");
    ASSERT_EQ(seen(), std::vector<std::string>{"session"});

    const std::string written = log.stop();
    const std::regex record(R"(session create (start|done): \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[.:]\d{3}Z, sent: 0, )"
                            R"(received: 0 msgs absolute\.)");
    const auto records = std::distance(std::sregex_iterator(written.begin(), written.end(), record), std::sregex_iterator());
    EXPECT_EQ(records, 2) << written;
    EXPECT_LT(at(written, cAsking), at(written, "session create start: ")) << written;
    EXPECT_LT(at(written, "session create start: "), at(written, cAsked)) << written;
    EXPECT_LT(at(written, cAsked), at(written, "session create done: ")) << written;
    EXPECT_LT(at(written, "session create done: "), at(written, cAnswered)) << written;
    EXPECT_NE(at(written, cAnswered), std::string::npos) << written;

    run([&] {
        const SmartPtr<SessionImpl>& session = outcome.session;
        EXPECT_TRUE(session->isOpen());
        EXPECT_TRUE(session->isLocalCreatedSession());
        EXPECT_EQ(session->sessionNameIdentity(), names[0].identity);
        EXPECT_EQ(session->sessionNameLockCode(), names[0].lockCode);
        EXPECT_EQ(session->sessionChatIdentity(), "Chat~" + chat);
        ASSERT_TRUE(session->inquiryChat());
        EXPECT_EQ(session->inquiryChat()->identity(), cHistory);
        EXPECT_EQ(session->inquiryIdentity(), "Inquiry~7");
        // Without a creation time of its own the session takes the server's.
        EXPECT_GE(session->creationTime().seconds, serverTime.seconds);
        EXPECT_LT(session->creationTime().seconds, serverTime.seconds + 60);
        ASSERT_TRUE(session->taxameter());
        EXPECT_EQ(session->taxameterIdentity(), session->taxameter()->getAddr());
    });
    // The session name leads to the support case.
    run([&] {
        const std::vector<std::string> sent = rpc->sent();
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const std::string& text) {
            return text.find("\"" + names[0].identity + "\"") != std::string::npos &&
                   text.find(R"(["Inquiry","Inquiry~7"])") != std::string::npos;
        }));
    });
}

// A name held under another lock code is given up for a new random number and lock code, as
// often as that happens, whether the factory drew the name or was given it.
TEST_F(SessionFactoryTest, ANameHeldUnderAnotherLockCodeEndsInASessionUnderANewNumber)
{
    const DateTime earlier(1700000000, 125);
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "given name" : "new name");
        run([&] { outcome = Outcome(); });
        const size_t before = namesDrawn().size();
        if (given)
            createSessionWithName("SessionName~12345679", "earlier1", earlier);
        else
            createSession();
        refuseWrite(namesDrawn().back().identity, hx::dl_WrongLockCode);
        refuseWrite(namesDrawn().back().identity, hx::dl_WrongLockCode);
        const std::vector<DrawnName> all = namesDrawn();
        const std::vector<DrawnName> names(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        ASSERT_EQ(names.size(), 3u);
        if (given) {
            EXPECT_EQ(names[0].identity, "SessionName~12345679");
            EXPECT_EQ(names[0].lockCode, "earlier1");
        }
        EXPECT_NE(names[1].identity, names[0].identity);
        EXPECT_NE(names[2].identity, names[1].identity);
        EXPECT_NE(names[1].lockCode, names[0].lockCode);
        EXPECT_NE(names[2].lockCode, names[1].lockCode);
        for (size_t i = given ? 1 : 0; i < names.size(); ++i)
            EXPECT_TRUE(std::regex_match(names[i].identity, std::regex("SessionName~[0-8]{3}[02468][13579]{4}")));

        answerChat("history");
        answerChat("notes");
        if (given)
            answerChat("earlier");
        else
            answerChat(newChatName());
        answer("CompanyAccount~acme");
        EXPECT_TRUE(seen().empty());
        answer(names[2].identity);
        ASSERT_EQ(seen(), std::vector<std::string>{"session"});
        run([&] {
            EXPECT_EQ(outcome.session->sessionNameIdentity(), names[2].identity);
            EXPECT_EQ(outcome.session->sessionNameLockCode(), names[2].lockCode);
            if (given) {
                // The earlier chat and creation time are taken over unchanged.
                EXPECT_EQ(outcome.session->sessionChatIdentity(), "Chat~earlier");
                EXPECT_EQ(outcome.session->creationTime(), earlier);
            }
        });
    }
}

// Before the meter counts, the duration runs from the creation time, a server time, to the
// server's time now, whatever this computer's clock says; a creation time ahead of it (another
// client's estimate of the server's clock) gives 0.
TEST_F(SessionFactoryTest, TheDurationBeforeTheMeterCountsIsServerTimeSinceTheCreation)
{
    const struct {
        const char* name;
        int64_t createdAgoSec;
        int64_t leastSec, mostSec;
    } rows[] = {{"SessionName~12345679", 30, 30, 40}, {"SessionName~23461357", -600, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        run([&] { outcome = Outcome(); });
        DateTime created;
        run([&] { created = DateTime(rpc->currentServerTime().seconds - row.createdAgoSec, 0); });
        createSessionWithName(row.name, "earlier1", created);
        answerChat("history");
        answerChat("notes");
        answerChat("earlier");
        answer("CompanyAccount~acme");
        answer(row.name);
        ASSERT_EQ(seen(), std::vector<std::string>{"session"});
        run([&] {
            EXPECT_EQ(outcome.session->creationTime(), created);
            EXPECT_GE(outcome.session->durationSec(), row.leastSec);
            EXPECT_LE(outcome.session->durationSec(), row.mostSec);
        });
    }
}

// A server that holds every number it is offered does not keep the creation asking for ever:
// after the last attempt the caller hears the refusal once, after the other four answers.
TEST_F(SessionFactoryTest, AServerHoldingEveryNumberEndsTheCreationWithTheRefusal)
{
    const size_t before = namesDrawn().size();
    createSession();
    for (int attempt = 0; attempt < SessionFactoryImpl::cMaxNameAttempts; ++attempt)
        refuseWrite(namesDrawn().back().identity, hx::dl_WrongLockCode);
    EXPECT_EQ(namesDrawn().size() - before, static_cast<size_t>(SessionFactoryImpl::cMaxNameAttempts));
    answerChat("history");
    answerChat("notes");
    answerChat(newChatName());
    EXPECT_TRUE(seen().empty());
    answer("CompanyAccount~acme");
    EXPECT_EQ(seen(), std::vector<std::string>{"failure " + std::to_string(hx::dl_WrongLockCode)});
}

// Two of the five requests fail; the caller hears once, after the fifth answer. The history
// chat found in the first round comes from the cache in the second; the records whose find
// failed are asked for again.
TEST_F(SessionFactoryTest, FailuresAnswerOnceAfterTheLastRequestWithTheFirstErrorThatArrived)
{
    struct Case {
        std::string label;
        bool nameRefusedFirst; // else the company account fails first
    };
    for (const Case& c : std::vector<Case>{{"account and notes fail", false}, {"name and notes fail", true}}) {
        SCOPED_TRACE(c.label);
        run([&] { outcome = Outcome(); });
        const size_t namesBefore = namesDrawn().size();
        createSession();
        const std::string name = namesDrawn().back().identity;
        const std::string chat = newChatName();
        if (c.nameRefusedFirst) {
            // Any other refusal than a held name is no reason to try another number.
            refuseWrite(name, hx::sl_TimeOut);
            answerChat("notes", hx::hx_DoesNotExists);
            EXPECT_EQ(namesDrawn().size(), namesBefore + 1);
            answer("CompanyAccount~acme");
        } else {
            answer("CompanyAccount~acme", hx::sl_TimeOut);
            answerChat("notes", hx::hx_DoesNotExists);
            answerChat("history");
            answer(name);
        }
        EXPECT_TRUE(seen().empty());
        answerChat(chat);
        EXPECT_EQ(seen(), std::vector<std::string>{"failure " + std::to_string(hx::sl_TimeOut)});
    }
    run([&] { EXPECT_TRUE(removalsSince(0).empty()) << "nothing made so far is removed again"; });
}

TEST_F(SessionFactoryTest, DestroyShutsTheSessionDownThenRemovesMeterSessionChatAndNameInThisOrder)
{
    run([&] { objects->localRepository().creator().registerType<EndlessRecording>(); });
    createSession();
    const std::string chat = newChatName();
    const std::string name = namesDrawn().back().identity;
    answerAll();
    ASSERT_EQ(seen(), std::vector<std::string>{"session"});

    // The recorder never reports stopped: the shutdown waits five seconds of the process clock,
    // while each turn of the worker lets one second pass.
    hx::time::test_clock::freeze(true);
    size_t destroyAt = 0;
    std::vector<size_t> removalsAtTicks;
    bool destroying = true;
    std::function<void()> tick = [&] {
        if (!destroying)
            return;
        removalsAtTicks.push_back(removalsSince(destroyAt).size());
        hx::time::test_clock::advance(1000 * 1000);
        hx::threading::post2current(hx::delegate::makeFunctorBox(tick));
    };
    std::string meter, session;
    run([&] {
        meter = outcome.session->taxameter()->getAddr();
        session = outcome.session->getAddr();
        destroyAt = rpc->calls.size();
        hx::threading::post2current(hx::delegate::makeFunctorBox(tick));
        objects->destroySession(SmartPtr<Session>(outcome.session.get()), outcome.done(), outcome.failure());
        destroying = false;
    });
    settle();
    hx::time::test_clock::freeze(false);
    // Five turns: the wait went on after four seconds and ended at the fifth, with nothing
    // removed meanwhile.
    EXPECT_EQ(removalsAtTicks, std::vector<size_t>(5, 0));

    std::vector<std::string> asked;
    run([&] {
        for (const size_t index : removalsSince(destroyAt))
            asked.push_back(rpc->sent(index).front());
    });
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "remove [[\"" + meter + "\"]]",
                         "remove [[\"" + session + "\"]]",
                         "remove [[\"ChatRecordOnServer~" + chat + "\",\"CurrentPosting~" + chat + "\"]]",
                         "remove [[\"" + name + "\"]]",
                     }));
    // The meter and the session leave the store on their own; the chat and the name wait for it.
    answerRemoval(chat);
    EXPECT_EQ(seen(), std::vector<std::string>{"session"}) << "answered before the name was removed";
    answerRemoval(name);
    EXPECT_EQ(seen(), (std::vector<std::string>{"session", "done"}));
}

TEST_F(SessionFactoryTest, ASessionThatAnotherProcessCreatedIsNotDestroyedHere)
{
    run([&] {
        SmartPtr<SessionImpl> foreign(new SessionImpl);
        foreign->setAddress(::service::middleware::Addr("Other/Session~9"), true);
        objects->destroySession(SmartPtr<Session>(foreign.get()), outcome.done(), outcome.failure());
        EXPECT_TRUE(outcome.seen.empty()) << "answered inside the call";
    });
    settle();
    EXPECT_EQ(seen(), std::vector<std::string>{"failure " + std::to_string(hx::sl_WrongState)});
    run([&] { EXPECT_TRUE(removalsSince(0).empty()); });
}
