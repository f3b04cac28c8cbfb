// A remote-support session between two clients of the test connection server, run as the
// command of `testing/connection-server run -- …`: client A's logged-in supporter starts the
// session of his support case through the case and the session factory and holds the owning
// copy; client B's customer joins the case, answers access questions through his confirmation
// hook and holds a foreign copy he found by the session name. The owning copy sets up both
// chats, the log folder with its XML log and the log index; the customer's answers (or a
// company that does not ask) decide who presents, each decision is logged into both chats and
// a granted customer keeps access for one hour of the process clock while he is away; the
// foreign copy's log events reach the owner once each, the last client's departure finishes
// the session when the company says so; only the owner's process rules the session or, while
// the customer presents, his OS-session resource, and another process logs at most twenty
// events a second.
#include "e2e/SessionOnTheServer.h"

#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/chat/Posting.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/session/LogEventService.h"
#include "time/Clock.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace application::dm;
using test_support::ObservedSession;

namespace {

constexpr uint64_t cMicrosecondsPerMs = 1000;

// The event numbers of the chat's log postings, in the chat's order.
std::vector<int> loggedIds(const SmartPtr<Chat>& chat)
{
    std::vector<int> ids;
    for (const auto& entry : chat->getChatRecord())
        if (entry.second->postType == LOG && !entry.second->tokens.empty())
            ids.push_back(std::stoi(entry.second->tokens.back()));
    return ids;
}

// Only the events of the list, in the order they were logged.
std::vector<int> only(const std::vector<int>& ids, const std::vector<int>& wanted)
{
    std::vector<int> kept;
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(kept),
                 [&](int id) { return std::find(wanted.begin(), wanted.end(), id) != wanted.end(); });
    return kept;
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

size_t occurrences(const std::string& text, const std::string& word)
{
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

class ConnectionServerRemoteSession : public test_support::SessionOnTheServer {
protected:
    void TearDown() override { hx::time::test_clock::freeze(false); }

    // The owner's log events of the list in the support case's chat and in the session chat,
    // once both hold the expected ones; else what they held.
    ::testing::AssertionResult bothChatsLog(const std::vector<int>& wanted, const std::vector<int>& expected)
    {
        std::vector<int> caseChat, sessionChat;
        const bool met = a.eventually([&] {
            caseChat = only(loggedIds(a.session->inquiryChat()), wanted);
            sessionChat = only(loggedIds(a.session->sessionChat()), wanted);
            return caseChat == expected && sessionChat == expected;
        });
        if (met)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "case chat " << ::testing::PrintToString(caseChat) << ", session chat "
                                             << ::testing::PrintToString(sessionChat);
    }
    UserIdentity customer() { return UserIdentity(b.customerAddress()); }
    UserIdentity owner() { return UserIdentity(a.supporterAddress()); }
    // The customer asks the owner, through his foreign copy, to show his screen.
    void customerAsksToPresent()
    {
        const UserIdentity identity = customer();
        b.run([&] {
            b.session->invoke("startPresentScreen", &SessionImpl::startPresentScreen, identity,
                              boost::function<void()>([] {}), SessionImpl::FailureCallback());
        });
    }
    // The "logToSession" requests the server received whose text holds the mark.
    static size_t logToSessionCallsMarked(const std::string& mark)
    {
        const rapidjson::Document calls = test_support::control(R"({"op":"calls","component":"jsonrpc"})");
        size_t count = 0;
        for (const auto& call : calls["calls"].GetArray()) {
            const std::string text = call.HasMember("text") ? call["text"].GetString() : "";
            if (std::string(call["event"].GetString()) == "received" && text.find("::logToSession") != std::string::npos &&
                text.find(mark) != std::string::npos)
                ++count;
        }
        return count;
    }
};

// The events of the presenter's choice, as both chats of the owner log them.
const std::vector<int> cPresenterEvents{LOG_SESSION_PRESENT_REQUEST, LOG_SESSION_PRESENT_DENIED,
                                        LOG_SESSION_PRESENT_TIMEOUT, LOG_SESSION_PRESENT_ACCEPTED,
                                        LOG_SESSION_PRESENT_START,   LOG_SESSION_CONTROL_START};

} // namespace

TEST_F(ConnectionServerRemoteSession, TheOwnerSetsUpChatsLogFolderIndexAndPasswordAndTheCustomerFindsTheSession)
{
    auto settings = configuration();
    settings->useSessionPassword = true;
    ASSERT_NO_FATAL_FAILURE(startAndJoin(settings));
    std::string address, number, logName, logFile, index;
    a.run([&] {
        ASSERT_TRUE(a.session->isLocalCreatedSession());
        EXPECT_EQ(a.session->state(), SESSION_OPEN);
        address = a.session->getAddr();
        EXPECT_EQ(a.inquiry->assignedSession(), address);
        number = Identity(a.session->sessionNameIdentity()).name();
        EXPECT_TRUE(std::regex_match(a.session->sessionPassword(), std::regex("[0-9a-z]{4}")))
            << a.session->sessionPassword();
        // Its own meter, access control and recorder, the recorder over the owner's remote access.
        EXPECT_TRUE(a.session->taxameter());
        EXPECT_TRUE(a.session->accessControl());
        EXPECT_TRUE(a.session->recorder());
        EXPECT_TRUE(test_support::RecordedRemoteAccess::newestEndpoint());
        const auto paths = a.session->logPaths();
        ASSERT_TRUE(paths);
        logName = paths->sessionLogName();
        logFile = paths->logFile().GetCanonicalPath();
        index = paths->indexFile().GetCanonicalPath();
    });
    DateTime created;
    a.run([&] { created = a.session->creationTime(); });
    // Without a creation time of its own the session takes the server's, which is this
    // machine's clock.
    EXPECT_LE(std::abs(DateTime::Current().differenceInSeconds(created)), 60) << created.seconds;
    b.run([&] {
        EXPECT_FALSE(b.session->isLocalCreatedSession());
        EXPECT_EQ(b.session->creationTime(), created);
        EXPECT_FALSE(b.session->taxameterIdentity().empty());
        EXPECT_EQ(b.session->getAddr(), address);
        EXPECT_EQ(b.session->inquiryIdentity(), InquiryIdentity("Inquiry~" + caseName));
        EXPECT_EQ(b.session->state(), SESSION_OPEN);
    });
    // The folder is named by the creation time and the session number's digits alone.
    EXPECT_TRUE(std::regex_match(number, std::regex("[0-9]{8}"))) << number;
    EXPECT_TRUE(std::regex_match(logName, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}_" + number))) << logName;
    EXPECT_EQ(logFile, logs / logName + "/" + logName + ".xml");

    EXPECT_TRUE(bothChatsLog({LOG_SESSION_START}, {LOG_SESSION_START}));
    // The customer's process reads the start from the session chat on the server.
    SmartPtr<Chat> chatOfB;
    b.run([&] {
        b.objects->findChat(Identity(b.session->sessionChatIdentity()),
                            [&](const SmartPtr<DomainObject>& found) { chatOfB = ::dynamic_pointer_cast<Chat>(found); },
                            [](hx::ErrorID) {});
    });
    EXPECT_TRUE(b.eventually([&] {
        return chatOfB && only(loggedIds(chatOfB), {LOG_SESSION_START}) == std::vector<int>{LOG_SESSION_START};
    }));
    b.run([&] { chatOfB.reset(); });

    // The XML log and the one index entry name the session; the entry links the log.
    const std::string sessionId = "SessionID=\"" + number + "\"";
    EXPECT_TRUE(a.eventually([&] {
        const std::string text = fileText(logFile);
        return text.find("<SessionLog") != std::string::npos && text.find(sessionId) != std::string::npos;
    })) << fileText(logFile);
    EXPECT_TRUE(a.eventually([&] { return occurrences(fileText(index), "<SessionRef") == 1; })) << fileText(index);
    EXPECT_NE(fileText(index).find(sessionId), std::string::npos) << fileText(index);
    EXPECT_NE(fileText(index).find("SessionLink=\"" + logName + "\\" + logName + ".xml\""), std::string::npos)
        << fileText(index);

    // A second session of another case, without the password setting, files after the first.
    ASSERT_TRUE(a.prepareCase(caseName + "plain"));
    ASSERT_EQ(a.startSession(configuration()), hx::NoError);
    a.run([&] { EXPECT_EQ(a.session->sessionPassword(), ""); });
    EXPECT_TRUE(a.eventually([&] { return occurrences(fileText(index), "<SessionRef") == 2; })) << fileText(index);
}

TEST_F(ConnectionServerRemoteSession, TheFirstClientWhoAgreesPresentsWithTheOwnerAsControllerAndKeepsAccessForAnHourAway)
{
    ASSERT_NO_FATAL_FAILURE(startAndJoin(configuration()));
    const UserIdentity client = customer(), supporter = owner();
    EXPECT_TRUE(bothChatsLog(cPresenterEvents, {LOG_SESSION_PRESENT_REQUEST, LOG_SESSION_PRESENT_ACCEPTED,
                                                LOG_SESSION_PRESENT_START, LOG_SESSION_CONTROL_START}));
    a.run([&] {
        EXPECT_TRUE(a.session->isCurrentPresentingParticipant(client));
        EXPECT_EQ(a.session->currentControlingParticipantIdentity(), supporter);
    });
    b.run([&] { EXPECT_EQ(hook->requesters, std::vector<UserIdentity>{supporter}); });
    // The foreign copy shows the owner's choice.
    EXPECT_TRUE(b.eventually([&] {
        return b.session->currentPresentingParticipantIdentity() == client &&
               b.session->currentControlingParticipantIdentity() == supporter;
    }));

    // Revoked, he is asked again at his next request; granted by the owner, he has access.
    SmartPtr<AccessControlService> access;
    a.run([&] {
        access = a.session->accessControl();
        ASSERT_TRUE(access);
        a.session->revokeAccess(client, {}, {});
        EXPECT_FALSE(access->hasAccessGranted(client));
    });
    customerAsksToPresent();
    EXPECT_TRUE(bothChatsLog({LOG_SESSION_PRESENT_REQUEST, LOG_SESSION_PRESENT_ACCEPTED},
                             {LOG_SESSION_PRESENT_REQUEST, LOG_SESSION_PRESENT_ACCEPTED, LOG_SESSION_PRESENT_REQUEST,
                              LOG_SESSION_PRESENT_ACCEPTED}));
    EXPECT_TRUE(a.eventually([&] { return access->hasAccessGranted(client); }));
    a.run([&] {
        a.session->revokeAccess(client, {}, {});
        a.session->grantAccess(client, {}, {});
        EXPECT_TRUE(access->hasAccessGranted(client));
    });

    // Away (his presence key gone) for exactly one hour of the process clock he keeps access;
    // one millisecond more and it is lost; back again, he has it without a question. The
    // clock stands still from the moment he was found away.
    Inquiry::Entry entry;
    b.run([&] {
        entry = b.inquiry->find(SmartPtr<User>(b.customer.get()));
        ASSERT_TRUE(entry);
        b.inquiry->eraseUserIdentity(entry);
    });
    ASSERT_TRUE(a.eventually([&] { return access->findUserAccessOf(client).unavailable; }));
    hx::time::test_clock::freeze(true);
    uint64_t away = 0;
    a.run([&] { away = hx::time::time_ms() - access->findUserAccessOf(client).unavailableSince; });
    ASSERT_LE(away, AccessControlService::cUnavailableGracePeriodMs);
    hx::time::test_clock::advance((AccessControlService::cUnavailableGracePeriodMs - away) * cMicrosecondsPerMs);
    a.run([&] { EXPECT_TRUE(access->hasAccessGranted(client)); });
    hx::time::test_clock::advance(cMicrosecondsPerMs);
    a.run([&] { EXPECT_FALSE(access->hasAccessGranted(client)); });
    b.run([&] { b.inquiry->updateUserIdentity(entry); });
    EXPECT_TRUE(a.eventually([&] { return access->hasAccessGranted(client); }));
    b.run([&] {
        EXPECT_EQ(hook->requesters.size(), 2u);
        entry.reset();
    });
    a.run([&] { access.reset(); });
}

TEST_F(ConnectionServerRemoteSession, EachRefusalOfTheCustomerIsLoggedInBothChatsAndOnlyHisYesMakesHimPresenter)
{
    hook->answer = LoggedOnUser::No;
    ASSERT_NO_FATAL_FAILURE(startAndJoin(configuration()));
    std::vector<int> logged{LOG_SESSION_PRESENT_REQUEST, LOG_SESSION_PRESENT_DENIED};
    EXPECT_TRUE(bothChatsLog(cPresenterEvents, logged));
    const UserIdentity client = customer();
    // Every question is logged by his user through the foreign copy; the answer adds its own
    // event when it is a decision of the person.
    const struct {
        LoggedOnUser::UserAnswer answer;
        bool hooked;
        std::vector<int> added;
    } rounds[] = {
        {LoggedOnUser::TimedOut, true, {LOG_SESSION_PRESENT_REQUEST, LOG_SESSION_PRESENT_TIMEOUT}},
        {LoggedOnUser::NotAskable, true, {LOG_SESSION_PRESENT_REQUEST}},
        // Nobody to ask is a refusal, never consent.
        {LoggedOnUser::Yes, false, {LOG_SESSION_PRESENT_REQUEST}},
        {LoggedOnUser::Yes, true, {LOG_SESSION_PRESENT_REQUEST, LOG_SESSION_PRESENT_ACCEPTED, LOG_SESSION_PRESENT_START}},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(::testing::Message() << round.answer << (round.hooked ? " hooked" : " no hook"));
        b.run([&] {
            hook->answer = round.answer;
            if (!round.hooked)
                b.customer->unhookGeneralConfirmationRequestFromMainView();
            else
                b.installHook(hook);
        });
        customerAsksToPresent();
        logged.insert(logged.end(), round.added.begin(), round.added.end());
        EXPECT_TRUE(bothChatsLog(cPresenterEvents, logged));
        a.run([&] {
            EXPECT_EQ(a.session->isCurrentPresentingParticipant(client), round.answer == LoggedOnUser::Yes && round.hooked);
            // Only the first client's agreement makes the owner controller.
            EXPECT_EQ(a.session->currentControlingParticipantIdentity(), UserIdentity());
        });
    }
    b.run([&] { EXPECT_EQ(hook->requesters.size(), 4u); });
}

TEST_F(ConnectionServerRemoteSession, ACompanyThatDoesNotAskGrantsTheFirstClientUntilTheOwnerRevokesHim)
{
    auto settings = configuration();
    settings->askForSupportPermissionByGuest = false;
    ASSERT_NO_FATAL_FAILURE(startAndJoin(settings));
    const UserIdentity client = customer(), supporter = owner();
    // Nobody was asked, so no agreement is logged.
    EXPECT_TRUE(bothChatsLog(cPresenterEvents, {LOG_SESSION_PRESENT_START, LOG_SESSION_CONTROL_START}));
    a.run([&] {
        EXPECT_TRUE(a.session->isCurrentPresentingParticipant(client));
        EXPECT_EQ(a.session->currentControlingParticipantIdentity(), supporter);
        a.session->revokeAccess(client, {}, {});
    });
    // Revoked, he is asked at his next request although everybody else is granted.
    customerAsksToPresent();
    EXPECT_TRUE(bothChatsLog(cPresenterEvents, {LOG_SESSION_PRESENT_START, LOG_SESSION_CONTROL_START,
                                                LOG_SESSION_PRESENT_REQUEST, LOG_SESSION_PRESENT_ACCEPTED}));
    b.run([&] { EXPECT_EQ(hook->requesters, std::vector<UserIdentity>{supporter}); });
}

TEST_F(ConnectionServerRemoteSession, TheForeignCopysEventsReachTheOwnerOnceEachAndTheFirstClientTimeStays)
{
    auto settings = configuration();
    settings->closeSessionIfLastClientHasLeft = false;
    ASSERT_NO_FATAL_FAILURE(startAndFollow(settings));
    // Before any client there is no main participant and no first-client time.
    a.run([&] {
        EXPECT_EQ(a.session->mainParticipantIdentity(), UserIdentity());
        EXPECT_TRUE(a.session->firstClientTime().empty());
    });
    ASSERT_TRUE(b.joinCase(caseName));
    DateTime first;
    ASSERT_TRUE(a.eventually([&] {
        first = a.session->firstClientTime();
        return a.session->sessionHadAtLeastOneClient();
    }));
    b.run([&] {
        auto hub = b.objects->instance<LogEventService>();
        hub->logEvent()(LogEvent{LOG_TOOL_DEPLOY_START, {"e2e-first"}});
        hub->logEvent()(LogEvent{LOG_TOOL_DEPLOY_SUCCESS, {"e2e-second"}});
    });
    // The customer is the one participant; with the owner the supporter comes last.
    const UserIdentity client = customer(), supporter = owner();
    a.run([&] {
        EXPECT_EQ(a.session->participants().entries().size(), 1u);
        EXPECT_EQ(a.session->participantsWithOwner().identities(), (std::deque<Identity>{client, supporter}));
    });
    const std::vector<int> events{LOG_TOOL_DEPLOY_START, LOG_TOOL_DEPLOY_SUCCESS};
    EXPECT_TRUE(bothChatsLog(events, events));
    EXPECT_EQ(logToSessionCallsMarked("e2e-"), 2u);

    // His departure leaves the session open with this setting; his return does not move the
    // first-client time, and he comes back with an access entry that is not granted.
    ASSERT_TRUE(b.leaveCase());
    ASSERT_TRUE(a.eventually([&] { return a.session->participants().entries().empty(); }));
    ASSERT_TRUE(b.joinCase(caseName));
    ASSERT_TRUE(a.eventually([&] { return !a.session->participants().entries().empty(); }));
    a.run([&] {
        EXPECT_TRUE(a.session->isOpen());
        EXPECT_EQ(a.session->firstClientTime(), first);
        const auto entry = a.session->accessControl()->findUserAccessOf(client);
        EXPECT_TRUE(entry.description);
        EXPECT_FALSE(entry.accessGranted);
    });
    // Only the two events were logged once each, whatever else the session logged since.
    EXPECT_TRUE(bothChatsLog(events, events));
}

TEST_F(ConnectionServerRemoteSession, TheLastClientsDepartureFinishesTheSessionWhenTheCompanySaysSo)
{
    ASSERT_NO_FATAL_FAILURE(startAndJoin(configuration()));
    ASSERT_TRUE(a.eventually([&] { return a.session->sessionHadAtLeastOneClient(); }));
    ASSERT_TRUE(b.leaveCase());
    EXPECT_TRUE(a.eventually([&] { return a.inquiry->assignedSession().empty() && a.session->isClosed(); }));
    EXPECT_TRUE(b.eventually([&] { return b.session->state() == SESSION_CLOSED; }));
}

TEST_F(ConnectionServerRemoteSession, OnlyTheOwnersProcessRulesTheSessionAndThePresentingCustomersResourceAndOthersLogTwentyEventsASecond)
{
    hook->answer = LoggedOnUser::No;
    ASSERT_NO_FATAL_FAILURE(startAndJoin(configuration()));
    b.runsTheJoinedCase(a.supporterAddress());
    EXPECT_TRUE(bothChatsLog(cPresenterEvents, {LOG_SESSION_PRESENT_REQUEST, LOG_SESSION_PRESENT_DENIED}));
    const UserIdentity client = customer();

    // The customer's process calls the owner-only functions through its foreign copy, and the
    // emergency stop for himself (admitted, but he does not present) and for the owner (refused).
    auto answers = std::make_shared<std::vector<std::string>>();
    const auto failed = [answers](const std::string& name) {
        return SessionImpl::FailureCallback(
            [answers, name](hx::ErrorID error) { answers->push_back(name + " " + std::to_string(error)); });
    };
    // The functions answer no values.
    const auto done = [answers](const std::string& name) {
        return boost::function<void()>([answers, name] { answers->push_back(name + " done"); });
    };
    b.run([&] {
        ObservedSession& copy = *b.session;
        copy.invoke("grantAccess", &SessionImpl::grantAccess, client, done("grantAccess"), failed("grantAccess"));
        copy.invoke("revokeAccess", &SessionImpl::revokeAccess, client, done("revokeAccess"), failed("revokeAccess"));
        copy.invoke("startControlingPresenter", &SessionImpl::startControlingPresenter, client,
                    done("startControlingPresenter"), failed("startControlingPresenter"));
        copy.invoke("stopControlingPresenter", &SessionImpl::stopControlingPresenter, client,
                    done("stopControlingPresenter"), failed("stopControlingPresenter"));
        copy.invoke("emergencyRemoteAccessStop", &SessionImpl::emergencyRemoteAccessStop, client,
                    done("emergencyRemoteAccessStop"), failed("emergencyRemoteAccessStop"));
        copy.invoke("emergencyRemoteAccessStop", &SessionImpl::emergencyRemoteAccessStop, owner(),
                    done("emergencyRemoteAccessStop of the owner"), failed("emergencyRemoteAccessStop of the owner"));
        copy.invoke("close", &SessionImpl::close, done("close"), failed("close"));
        copy.invoke("logToSession", &SessionImpl::logToSession, LogEvent{LOG_TOOL_DEPLOY_START, {"e2e"}},
                    done("logToSession"), failed("logToSession"));
    });
    ASSERT_TRUE(b.eventually([&] { return answers->size() == 8; })) << ::testing::PrintToString(*answers);
    const std::string refused = " " + std::to_string(hx::hx_AccessDenied);
    b.run([&] {
        std::vector<std::string> sorted = *answers;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{
                              "close" + refused, "emergencyRemoteAccessStop " + std::to_string(hx::sl_WrongState),
                              "emergencyRemoteAccessStop of the owner" + refused, "grantAccess" + refused,
                              "logToSession done", "revokeAccess" + refused, "startControlingPresenter" + refused,
                              "stopControlingPresenter" + refused}));
        answers->clear();
    });
    a.run([&] {
        EXPECT_TRUE(a.session->isOpen());
        EXPECT_FALSE(a.session->accessControl()->hasAccessGranted(client));
    });

    // Log events of one other process: twenty within a second of the process clock, no more.
    hx::time::test_clock::freeze(true);
    hx::time::test_clock::advance(1001 * cMicrosecondsPerMs);
    b.run([&] {
        for (int event = 0; event < 21; ++event)
            b.session->invoke("logToSession", &SessionImpl::logToSession, LogEvent{LOG_TOOL_DEPLOY_START, {"e2e"}},
                              done("logToSession"), failed("logToSession"));
    });
    ASSERT_TRUE(b.eventually([&] { return answers->size() == 21; })) << ::testing::PrintToString(*answers);
    b.run([&] {
        EXPECT_EQ(std::count(answers->begin(), answers->end(), "logToSession done"), 20);
        EXPECT_EQ(answers->back(), "logToSession " + std::to_string(hx::sl_WrongState));
        answers->clear();
    });
    hx::time::test_clock::freeze(false);

    // The owner's process commands the customer's OS-session resource only while he presents.
    SmartPtr<WindowsSessionResource> resource = followCustomersResource();
    ASSERT_TRUE(resource);
    const auto logoff = [&] {
        a.run([&] {
            resource->invoke("logoff", &WindowsSessionResource::logoff, done("logoff"), failed("logoff"));
        });
        EXPECT_TRUE(a.eventually([&] { return !answers->empty(); }));
        std::string answer;
        a.run([&] { answer = answers->front(); answers->clear(); });
        return answer;
    };
    EXPECT_EQ(logoff(), "logoff" + refused);
    b.run([&] { EXPECT_TRUE(b.runner->calls.empty()); });
    b.run([&] { hook->answer = LoggedOnUser::Yes; });
    customerAsksToPresent();
    ASSERT_TRUE(b.eventually([&] { return b.session->currentPresentingParticipantIdentity() == client; }));
    EXPECT_EQ(logoff(), "logoff done");
    b.run([&] { EXPECT_EQ(b.runner->calls, std::vector<std::string>{"logoff"}); });
    a.run([&] { resource.reset(); });
}

