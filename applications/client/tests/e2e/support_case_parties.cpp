// The two parties of the support-case scenario (support_case_e2e.cpp), each this test program
// run again inside the test connection server with the client module's domain model: the
// supporter, logged in with an account of the server, who makes the case and its session and
// owns the session; and the customer, a published logged-on user on a computer of his own,
// watched by the computer's case watcher, whose confirmation hook answers when the test says.
// Each party reads the test's requests from its standard input and answers each on its output
// (see SupportCaseSteps.h); the checks of its side are this program's own assertions.
#include "SupportCaseSteps.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/chat/Posting.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerInquiries.h"
#include "domainmodel/config/Comment.h"
#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "e2e/SessionOnTheServer.h"
#include "e2e/SupportCaseSettings.h"
#include "e2e/SupporterCaseList.h"
#include "support/ChatLines.h"
#include "support/LocalComputerDouble.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace application::dm;
using test_support::CustomerHook;
using test_support::ObservedSession;
using test_support::SessionClient;
using test_support::chatLines;
using test_support::hasLines;

namespace support_case {
namespace {

using Values = std::vector<std::string>;

// The owning copy with the states it announced, each once, in the order it took them.
class WalkedSession : public ObservedSession {
public:
    void notifyChange() override
    {
        if (state() != (walk.empty() ? SessionState(-1) : walk.back()))
            walk.push_back(state());
        ObservedSession::notifyChange();
    }
    std::vector<SessionState> walk;
};

// The words as one line, a space between each two.
std::string joined(const Values& words)
{
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

// The event numbers of the chat's log postings among the wanted ones, in the chat's order.
std::vector<int> loggedEvents(const SmartPtr<Chat>& chat, const std::vector<int>& wanted)
{
    std::vector<int> events;
    if (!chat)
        return events;
    for (const auto& entry : chat->getChatRecord()) {
        const Posting& posting = *entry.second;
        if (posting.postType != LOG || posting.tokens.empty())
            continue;
        const int event = std::atoi(posting.tokens.back().c_str());
        if (std::find(wanted.begin(), wanted.end(), event) != wanted.end())
            events.push_back(event);
    }
    return events;
}

const std::vector<int> cPresenterEvents{LOG_SESSION_PRESENT_REQUEST, LOG_SESSION_PRESENT_DENIED,
                                        LOG_SESSION_PRESENT_TIMEOUT, LOG_SESSION_PRESENT_ACCEPTED,
                                        LOG_SESSION_PRESENT_START,   LOG_SESSION_CONTROL_START};
const std::vector<int> cAgreedPresenter{LOG_SESSION_PRESENT_REQUEST, LOG_SESSION_PRESENT_ACCEPTED,
                                        LOG_SESSION_PRESENT_START, LOG_SESSION_CONTROL_START};

// The folder the test names for the supporter's session logs, which outlives his process.
std::string sessionLogsParent()
{
    const char* folder = std::getenv(cSessionLogsVariable);
    return folder ? folder : test_support::tempFoldersParent();
}

// One party: its client with the domain model, and its steps by their words.
class Party : public SessionClient {
public:
    using Step = std::function<void(const Values& values, Values& found)>;
    using SessionClient::SessionClient;

    // Answers the test's requests until it says the run has ended.
    void serve()
    {
        for (std::string line; std::getline(std::cin, line);) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == cEnd)
                return;
            Values values, found;
            for (std::string value; words >> value;)
                values.push_back(value);
            const auto step = mSteps.find(word);
            if (step == mSteps.end())
                ADD_FAILURE() << "no step " << word;
            else
                step->second(values, found);
            reply(word, found);
        }
    }
    // This party's user's address.
    virtual std::string address() = 0;

protected:
    void on(const std::string& word, const Step& step) { mSteps[word] = step; }

    // This party's copy of the chat of the identity.
    SmartPtr<Chat> findChatCopy(const std::string& identity)
    {
        auto answer = this->answer();
        run([&] { objects->findChat(Identity(identity), onSuccess(answer), onFailure(answer)); });
        SmartPtr<Chat> chat;
        if (answered(answer))
            run([&] { chat = ::dynamic_pointer_cast<Chat>(answer->object); });
        return chat;
    }
    bool chatLogs(const SmartPtr<Chat>& chat, const std::vector<int>& events)
    {
        return eventually([&] { return loggedEvents(chat, cPresenterEvents) == events; });
    }
    std::string chatTexts(const SmartPtr<Chat>& chat)
    {
        std::string text;
        run([&] {
            for (const std::string& line : chatLines(chat))
                text += line + "\n";
        });
        return text;
    }

private:
    static void reply(const std::string& word, const Values& found)
    {
        std::string line = std::string(::testing::Test::HasFailure() ? cFailed : cPassed) + " " + word;
        for (const std::string& value : found)
            line += " " + value;
        std::cout << line << std::endl;
    }

    std::map<std::string, Step> mSteps;
};

// The supporter: makes the case with its session on the server, which his list read model then
// shows, talks with the customer, gets his screen, closes the session and the case.
class Supporter final : public Party {
public:
    // Reaches the server as the ObjectClient's constructors say: over a SOCKS5 forward, or by port.
    template <class... Route> explicit Supporter(const Route&... route) : Party(route...)
    {
        host = "supporter-pc";
        on(cCreateCase, [this](const Values&, Values& found) { createCase(found); });
        on(cGreet, [this](const Values& values, Values&) { greet(UserIdentity(values.at(0))); });
        on(cReadChat, [this](const Values&, Values&) {
            EXPECT_TRUE(eventually([&] { return hasLines(mConversation, {cSupporterLine, cCustomerLine}); }))
                << chatTexts(mConversation);
        });
        on(cReadLine, [this](const Values& words, Values&) {
            EXPECT_TRUE(eventually([&] { return hasLines(mConversation, {joined(words)}); })) << chatTexts(mConversation);
        });
        on(cCustomerAddress, [this](const Values&, Values& found) {
            ASSERT_TRUE(eventually([&] { return !session->mainParticipantIdentity().empty(); }));
            found = {read<std::string>([&] { return session->mainParticipantIdentity(); })};
        });
        on(cScreenAsked, [this](const Values& values, Values&) { screenAsked(UserIdentity(values.at(0))); });
        on(cPresenter, [this](const Values& values, Values&) { presenter(UserIdentity(values.at(0))); });
        on(cCloseSession, [this](const Values&, Values& found) { closeSession(found); });
        on(cCloseCase, [this](const Values&, Values& found) { closeCase(found); });
        on(cFirstClient, [this](const Values&, Values& found) { firstClient(found); });
        on(cReleaseCase, [this](const Values&, Values&) { releaseCase(); });
        on(cTakeCase, [this](const Values&, Values&) { takeCase(); });
        on(cCompanyNumber, [this](const Values&, Values& found) { companyNumber(found); });
        on(cRequestListed, [this](const Values&, Values& found) { requestListed(found); });
        on(cRequestWithdrawn, [this](const Values&, Values&) { requestWithdrawn(); });
        on(cEndPage, [this](const Values&, Values&) { endPage(); });
        on(cAskScreen, [this](const Values&, Values&) {
            run([&] { session->startPresentScreen(session->mainParticipantIdentity(), {}, {}); });
        });
        on(cScreenStopped, [this](const Values&, Values&) {
            EXPECT_TRUE(eventually([&] { return session->currentPresentingParticipantIdentity().empty(); }));
        });
        on(cAskInstall, [this](const Values&, Values& found) { askInstall(found); });
        on(cOpenAccess, [this](const Values& values, Values& found) { openAccess(values.at(0), found); });
        on(cControl, [this](const Values&, Values&) {
            const UserIdentity self(supporterAddress());
            run([&] { session->startControlingPresenter(self, {}, {}); });
            EXPECT_TRUE(eventually([&] { return session->currentControlingParticipantIdentity() == self; }));
        });
        on(cEndAccess, [this](const Values&, Values&) { endAccess(); });
        on(cInstallAnswered, [this](const Values&, Values& found) {
            EXPECT_TRUE(eventually([&] { return !mInstallAnswer->empty(); }));
            run([&] { found = {*mInstallAnswer}; });
        });
        // The first client presents; the supporter then takes control of his screen.
        on(cPresenting, [this](const Values&, Values&) {
            ASSERT_TRUE(eventually([&] {
                return !session->mainParticipantIdentity().empty() &&
                       session->currentPresentingParticipantIdentity() == session->mainParticipantIdentity();
            }));
            const UserIdentity self(read<std::string>([&] { return supporter->getAddr(); }));
            run([&] { session->startControlingPresenter(self, {}, {}); });
            EXPECT_TRUE(eventually([&] { return session->currentControlingParticipantIdentity() == self; }))
                << read<std::string>([&] { return "controller " + session->currentControlingParticipantIdentity(); });
        });
    }
    ~Supporter()
    {
        run([&] {
            mCreator.reset();
            mCustomerUser.reset();
            mHostUser.reset();
            mConversation.reset();
        });
    }
    void start()
    {
        SessionClient::start();
        run([&] { objects->distributedRepository()->creator().registerType<WalkedSession>(); });
        ASSERT_TRUE(working());
        ASSERT_TRUE(logIn());
    }
    std::string address() override { return supporterAddress(); }

private:
    // The supporter asks the first client's logged-on user to install a Rareri-Doza for his
    // company; the answer comes once the customer's computer is done with it.
    void askInstall(Values& found)
    {
        ASSERT_TRUE(mCases.isOpen());
        const UserIdentity customer(read<std::string>([&] { return session->mainParticipantIdentity(); }));
        ASSERT_FALSE(customer.empty());
        auto user = answer();
        run([&] { objects->findUser(customer, onSuccess(user), onFailure(user)); });
        ASSERT_TRUE(answered(user) && user->object) << user->error;
        const auto heard = mInstallAnswer;
        run([&] {
            // Kept until the run ends: the request's answers come through the copy.
            mCustomerUser = ::dynamic_pointer_cast<LoggedOnUser>(user->object);
            user->object.reset();
            ASSERT_TRUE(mCustomerUser);
            const CompanyAccountNameIdentity company = mCases.account->companyAccountNameIdentity();
            mCustomerUser->invokeSubscribe("installRemoteHost", &LoggedOnUser::installRemoteHost, ::service::SystemAccount(),
                                      company, User::Success([heard](const std::string&) { *heard = "done"; }),
                                      User::Failure([heard](hx::ErrorID error) {
                                          if (heard->empty())
                                              *heard = std::to_string(error);
                                      }));
            found = {company.name()};
        });
    }
    // His creation service over his list read model, made anew for each case.
    void makeCreator()
    {
        if (!mCases.isOpen()) {
            ASSERT_EQ(mCases.open(), "");
        }
        run([&] {
            mCreator = objects->createLocalSingleton<CreateAndAddInquiryBySupporterService>(
                supporter, SmartPtr<Inquiry>(), mCases.projection);
        });
        ASSERT_TRUE(mCreator);
    }
    // The supporter opens a session for access to the Rareri-Doza on the computer of that name:
    // the access case with its session in his company's list, then the Rareri-Doza's logged-on
    // user, as the computer's record names it, is asked to join it.
    void openAccess(const std::string& computerName, Values& found)
    {
        ASSERT_NO_FATAL_FAILURE(makeCreator());
        // By default the Rareri-Doza minimises itself when it enters a session whose remote
        // access is already active by then, and stays in front when the access comes later: the
        // access leaves it in front, so that its view is seen whichever comes first.
        const SmartPtr<RemoteAccessConfigurationValue> configuration = RemoteAccessConfigurationValue::createWithDefaults();
        configuration->minimizeRH_ModuleAtEnterSession = false;
        // Without a folder of its own the session log would land in the current folder.
        configuration->sessionLogPath = mLogs.path();
        auto created = answer();
        run([&] { mCreator->createAndAddInquiryForRH_Access(configuration, onSuccess(created), onFailure(created)); });
        ASSERT_TRUE(answered(created) && created->object) << created->error;
        run([&] {
            const auto model = ::dynamic_pointer_cast<InquiryRdModelProjection>(created->object);
            if (model)
                inquiry = model->inquiry();
            created->object.reset();
        });
        ASSERT_TRUE(inquiry);
        ASSERT_EQ(findSession([this](const auto& found, const auto& failed) {
                      objects->findSessionByInquiry(inquiry, found, failed);
                  }),
                  hx::NoError);
        const SmartPtr<Computer> computer = made<Computer>("Computer", computerName, false);
        ASSERT_TRUE(computer);
        UserIdentity host;
        ASSERT_TRUE(eventually([&] {
            const auto users = read<Computer::Identities>([&] { return computer->loggedOnUsersIdentities(); });
            if (!users.empty())
                host = UserIdentity(users.front());
            return !host.empty();
        }));
        auto user = answer();
        run([&] { objects->findUser(host, onSuccess(user), onFailure(user)); });
        ASSERT_TRUE(answered(user) && user->object) << user->error;
        const auto joined = std::make_shared<int>(-1);
        run([&] {
            mHostUser = ::dynamic_pointer_cast<LoggedOnUser>(user->object);
            user->object.reset();
            ASSERT_TRUE(mHostUser);
            mHostUser->invoke("joinInquiry", &User::joinInquiry, InquiryIdentity(inquiry->getIdentity()),
                              User::Success([joined](const std::string&) { *joined = hx::NoError; }),
                              User::Failure([joined](hx::ErrorID error) { *joined = error; }));
        });
        // The Rareri-Doza's user answers the join, and the case shows him as its client.
        ASSERT_TRUE(eventually([&] { return *joined >= 0; })) << "no answer from " << host;
        std::cout << cJoinAnswered << std::endl;
        EXPECT_EQ(*joined, hx::NoError);
        EXPECT_TRUE(eventually([&] { return inquiry->getClients().size() == 1; })) << host;
        run([&] {
            EXPECT_EQ(inquiry->reasonOfCreation(), SessionForRemoteHostAccess);
            found = {inquiry->getIdentity()};
        });
    }
    // The supporter closes the access session and then its case in his list.
    void endAccess()
    {
        auto closed = std::make_shared<int>(-1);
        run([&] {
            session->close([closed](const std::string&) { *closed = hx::NoError; },
                           [closed](hx::ErrorID error) { *closed = error; });
        });
        ASSERT_TRUE(eventually([&] { return *closed >= 0; }));
        EXPECT_EQ(*closed, hx::NoError);
        const InquiryIdentity identity(read<std::string>([&] { return inquiry->getIdentity(); }));
        run([&] { EXPECT_EQ(mCases.list->closeInquiry(identity, supporter), hx::NoError); });
        EXPECT_TRUE(eventually([&] { return !inquiry->isOpen() && inquiry->isInSync(); }));
    }
    // The supporter's creation service makes the support case through the support-case
    // factory and answers once his list read model shows it; then it starts the case's session
    // and answers once the case's model there shows the session.
    void createCase(Values& found)
    {
        ASSERT_NO_FATAL_FAILURE(makeCreator());
        auto created = answer();
        run([&] { mCreator->createAndAddInquiry(onSuccess(created), onFailure(created)); });
        ASSERT_TRUE(answered(created) && created->object) << created->error;
        auto started = answer();
        run([&] {
            const auto model = ::dynamic_pointer_cast<InquiryRdModelProjection>(created->object);
            ASSERT_TRUE(model && model->inquiry());
            inquiry = model->inquiry();
            EXPECT_TRUE(mCases.projection->has(InquiryIdentity(inquiry->getIdentity())));
            EXPECT_FALSE(model->hasAssignedSession());
            mCreator->set(SmartPtr<InquiryRdModelProjection>(model));
            mCreator->createSessionForInquiry(test_support::supportCaseSettings(mEndComment, mLogs.path()),
                                              onSuccess(started), onFailure(started));
        });
        ASSERT_TRUE(inquiry);
        ASSERT_TRUE(answered(started) && started->object) << started->error;
        run([&] {
            EXPECT_EQ(started->object, created->object) << "the case's model from the list read model";
            const auto listed = mCases.projection->inquiryModelByIdentity(InquiryIdentity(inquiry->getIdentity()));
            EXPECT_TRUE(listed && listed->hasAssignedSession());
            created->object.reset();
            started->object.reset();
        });
        ASSERT_EQ(findSession([this](const auto& found, const auto& failed) {
                      objects->findSessionByInquiry(inquiry, found, failed);
                  }),
                  hx::NoError);
        run([&] {
            EXPECT_EQ(inquiry->reasonOfCreation(), SupporterCreatedSupportCase);
            found = {inquiry->getIdentity(), Identity(session->sessionNameIdentity()).name(),
                     std::to_string(inquiry->id())};
        });
    }
    // The supporter writes into the case's conversation once he sees the customer in the session.
    void greet(const UserIdentity& customer)
    {
        const UserIdentity self(supporterAddress());
        ASSERT_TRUE(eventually([&] {
            return session->hasOneClient() &&
                   session->participantsWithOwner().identities() == std::deque<Identity>{customer, self};
        }));
        mConversation = findChatCopy(read<std::string>([&] { return inquiry->chatIdentity(); }));
        ASSERT_TRUE(mConversation);
        run([&] { mConversation->postChat(supporter->displayName(), self, cSupporterLine); });
    }
    // The owner asked the customer, who joined first, for his screen; nobody presents yet. The
    // session logs into the case's history and its own chat.
    void screenAsked(const UserIdentity& customer)
    {
        EXPECT_TRUE(chatLogs(session->inquiryChat(), {LOG_SESSION_PRESENT_REQUEST}));
        EXPECT_TRUE(chatLogs(session->sessionChat(), {LOG_SESSION_PRESENT_REQUEST}));
        run([&] { EXPECT_FALSE(session->isCurrentPresentingParticipant(customer)); });
    }
    void presenter(const UserIdentity& customer)
    {
        EXPECT_TRUE(chatLogs(session->inquiryChat(), cAgreedPresenter)) << chatTexts(session->inquiryChat());
        EXPECT_TRUE(chatLogs(session->sessionChat(), cAgreedPresenter)) << chatTexts(session->sessionChat());
        run([&] {
            EXPECT_TRUE(session->isCurrentPresentingParticipant(customer));
            EXPECT_EQ(session->currentControlingParticipantIdentity(), UserIdentity(supporter->getAddr()));
        });
    }
    // Closing waits for the visible session-end comment; once the supporter answered it, the
    // session runs to closed and answers after the case erased it.
    void closeSession(Values& found)
    {
        auto answers = std::make_shared<Values>();
        run([&] {
            EXPECT_TRUE(session->hasOutStandingSessionComments());
            session->close([answers](const std::string& text) { answers->push_back(text); },
                           [answers](hx::ErrorID error) { answers->push_back(std::to_string(error)); });
        });
        ASSERT_TRUE(eventually([&] { return session->isWaitingForFinishingComments(); }));
        run([&] {
            EXPECT_TRUE(answers->empty());
            session->addSessionCommentValue(mEndComment.key, cEndCommentAnswer);
        });
        ASSERT_TRUE(eventually([&] { return !answers->empty(); }));
        run([&] {
            EXPECT_EQ(*answers, Values{"[]"});
            EXPECT_EQ(inquiry->assignedSession(), "");
            const auto& walk = dynamic_cast<WalkedSession&>(*session).walk;
            EXPECT_EQ(walk, (std::vector<SessionState>{SESSION_OPEN, SESSION_STOPPING_RECORD,
                                                       SESSION_START_COLLECTING_COMMENTS,
                                                       SESSION_COLLECTING_INQUIRY_COMMENTS, SESSION_COLLECTING_COMMENTS,
                                                       SESSION_GENERATE_REPORT, SESSION_CLOSED}));
            const auto paths = session->logPaths();
            found = {paths->logFile().GetCanonicalPath(), paths->indexFile().GetCanonicalPath()};
        });
    }
    // A customer who typed the session number into his client joined the case as its one
    // first-time client, from the computer that follows as the found value.
    void firstClient(Values& found)
    {
        ASSERT_TRUE(eventually([&] { return inquiry->getClients().size() == 1; }));
        run([&] {
            const Inquiry::Entry client = inquiry->getClients().front();
            EXPECT_EQ(client->joinReason(), JoinByClientVeryFirstTime);
            EXPECT_TRUE(inquiry->isAvailable(client)) << "his client is logged on";
            found = {client->computerIdentity()};
        });
    }
    // The case the supporter made is his; he lets go of it, so that a customer who joins it
    // waits for a supporter, until he takes it again.
    void releaseCase()
    {
        run([&] { inquiry->unreserveSupporter(); });
        EXPECT_TRUE(eventually([&] { return inquiry->isUnclaimed() && inquiry->isInSync(); }));
    }
    void takeCase()
    {
        run([&] { inquiry->overtakeInquiryBySupporter(supporter); });
        EXPECT_TRUE(eventually([&] { return inquiry->isAssignedTo(supporter) && inquiry->isInSync(); }));
    }
    // The number of the supporter's company, by which a customer files a support request.
    void companyNumber(Values& found)
    {
        if (!mCases.isOpen()) {
            ASSERT_EQ(mCases.open(), "");
        }
        run([&] { found = {mCases.account->companyAccountNameIdentity().name()}; });
    }
    // The company shows its customers an end page after their cases, and their summaries in its
    // colours; sessions and cases made from now on carry them.
    void endPage()
    {
        if (!mCases.isOpen()) {
            ASSERT_EQ(mCases.open(), "");
        }
        run([&] {
            mCases.account->guestFinishSplashScreen(
                SplashScreenUrlValue(Url(sl::Url(std::string(cEndPageAddress))), hx::Point{0, 0}, 0));
            mCases.account->showCustomAdScreenAtClient(true);
            mCases.account->guestModulColor(cCompanyColour);
            mCases.account->guestModulTextColor(cCompanyTextColour);
        });
        EXPECT_TRUE(eventually([&] { return mCases.account->writesAnswered(); }));
    }
    // A customer filed a support request for the company: a case no supporter made appears in
    // the list read model, unclaimed, with the customer as its one client.
    void requestListed(Values& found)
    {
        ASSERT_TRUE(mCases.isOpen());
        SmartPtr<InquiryRdModelProjection> request;
        ASSERT_TRUE(eventually([&] {
            run([&] {
                for (const Identity& listed : mCases.list->inquiryTreatments()) {
                    const auto model = mCases.projection->inquiryModelByIdentity(InquiryIdentity(listed));
                    if (model && model->inquiry() && model->inquiry()->reasonOfCreation() == ClientCreatedSupportCase)
                        request = model;
                }
            });
            return request && read<bool>([&] { return request->inquiry()->getClients().size() == 1; });
        }));
        run([&] {
            inquiry = request->inquiry();
            EXPECT_TRUE(request->isUnclaimed());
            EXPECT_EQ(inquiry->getClients().front()->joinReason(), JoinByClientVeryFirstTime);
            found = {inquiry->getIdentity(), request->descriptionClientName()};
        });
    }
    // The customer withdrew his request: he left it, and it is closed.
    void requestWithdrawn()
    {
        ASSERT_TRUE(inquiry);
        EXPECT_TRUE(eventually([&] { return !inquiry->isOpen() && inquiry->isInSync(); }));
    }
    // The supporter closes the case through his list: the history says so. One archiving run
    // then stores the closed case in the company's archive and takes it off the list, as no
    // workmate of his is logged on.
    void closeCase(Values& found)
    {
        const InquiryIdentity identity(read<std::string>([&] { return inquiry->getIdentity(); }));
        run([&] { EXPECT_EQ(mCases.list->closeInquiry(identity, supporter), hx::NoError); });
        SmartPtr<Chat> history = findChatCopy(read<std::string>([&] { return inquiry->historyIdentity(); }));
        ASSERT_TRUE(history);
        EXPECT_TRUE(eventually([&] { return hasLines(history, {"Der Supportfall wurde geschlossen."}); }))
            << chatTexts(history);
        run([&] { history.reset(); });
        ASSERT_TRUE(eventually([&] { return !inquiry->isOpen() && inquiry->isInSync(); }));
        EXPECT_EQ(mCases.archiveClosed(identity), "");
        run([&] { found = {mCases.archive->getIdentity()}; });
    }

    test_support::TempFolder mLogs{sessionLogsParent()};
    Comment mEndComment = Comment::createDefaultSessionEndComment(); // visible: displayed and asked
    SmartPtr<CreateAndAddInquiryBySupporterService> mCreator;
    SmartPtr<Chat> mConversation;
    test_support::SupporterCaseList mCases{*this, [this](const std::function<bool()>& condition) { return eventually(condition); }};
    SmartPtr<LoggedOnUser> mCustomerUser;
    // The Rareri-Doza's logged-on user that joined the access case.
    SmartPtr<LoggedOnUser> mHostUser;
    // The first answer to the installation request, read and written on the worker.
    std::shared_ptr<std::string> mInstallAnswer = std::make_shared<std::string>();
};

// The customer: enters the session number, finds the session's name and then the case, joins
// it on his computer, chats, answers the request for his screen, and keeps the case's summary
// until he confirms it.
class Customer final : public Party {
public:
    template <class... Route> explicit Customer(const Route&... route) : Party(route...)
    {
        host = "customer-pc";
        on(cJoin, [this](const Values& values, Values& found) { join(values.at(0), found); });
        on(cChat, [this](const Values&, Values&) { chat(); });
        on(cAnswerScreen, [this](const Values& values, Values&) { answerScreen(UserIdentity(values.at(0))); });
        on(cSessionClosed, [this](const Values&, Values&) {
            EXPECT_TRUE(eventually([&] { return session->state() == SESSION_CLOSED && inquiry->assignedSession().empty(); }));
        });
        on(cSummary, [this](const Values&, Values& found) { summarize(found); });
        on(cConfirm, [this](const Values& values, Values&) {
            run([&] {
                const UUID id(values.at(0));
                mKept->confirmAbstract(id);
                EXPECT_FALSE(mKept->hasAbtracts());
                EXPECT_TRUE(chatLinesOf(*mKept->find(id)).empty());
            });
        });
    }
    ~Customer()
    {
        run([&] {
            if (mWatcher)
                mWatcher->onShutdownBegin();
            if (mLocal)
                mLocal->inquiry.reset(); // the watcher holds the computer
            mWatcher.reset();
            mLocal.reset();
            mKept.reset();
            mConversation.reset();
            mHistory.reset();
            mSessionChat.reset();
            *mPending = {};
        });
    }
    // The computer with its record and case watcher, then the published customer on it.
    void start()
    {
        SessionClient::start();
        ASSERT_TRUE(working());
        const SmartPtr<Computer> record = made<Computer>("Computer", mComputerName);
        ASSERT_TRUE(record);
        run([&] {
            mLocal = new test_support::LocalComputerDouble;
            mLocal->bind(services.repository, objects, LocalComputer::type());
            objects->localRepository().add(mLocal);
            mLocal->record = record;
            mWatcher = objects->createLocalSingleton<LocalComputerInquiry>(SmartPtr<LocalComputer>(mLocal));
            objects->localRepository().add(mWatcher);
            mLocal->inquiry = mWatcher;
            auto& users = *objects->distributedRepository();
            customer = ::dynamic_pointer_cast<test_support::TestLoggedOnUser>(
                users.resolve(test_support::TestLoggedOnUser::type()));
            customer->set(ComputerIdentity(record->getIdentity()));
            users.onCreationDone(SmartPtr<DomainObject>(customer.get()));
            mLocal->loggedOnUser = customer;
            mLocal->notifyChange();
            // The question stays open until the test tells the customer to answer it.
            const auto pending = mPending;
            customer->hookGeneralConfirmationRequestFromMainView(
                [pending](const LoggedOnUser::AnswerCallback& answer, const UserIdentity& requester,
                          const std::string&, const std::string&) { *pending = {answer, requester}; });
        });
    }
    std::string address() override { return customerAddress(); }

private:
    // The session number leads to the session's name and its case; he follows the session and
    // joins the case as a first-time client, which puts it on his computer's list, and his
    // computer's watcher takes it as the current case.
    void join(const std::string& number, Values& found)
    {
        const SessionNameIdentity name(number);
        auto sessionName = answer();
        run([&] { objects->findSessionName(name, onSuccess(sessionName), onFailure(sessionName)); });
        ASSERT_TRUE(answered(sessionName) && sessionName->object) << sessionName->error;
        auto theCase = answer();
        run([&] {
            objects->findInquiry(::dynamic_pointer_cast<SessionName>(sessionName->object), onSuccess(theCase),
                                 onFailure(theCase));
        });
        ASSERT_TRUE(answered(theCase) && theCase->object) << theCase->error;
        run([&] { inquiry = ::dynamic_pointer_cast<Inquiry>(theCase->object); });
        ASSERT_TRUE(inquiry);
        ASSERT_EQ(followSession(name), hx::NoError);
        auto joined = std::make_shared<int>(-1);
        run([&] {
            customer->attendCaseBeingJoined(inquiry, [joined] { *joined = hx::NoError; },
                                            [joined](hx::ErrorID error) { *joined = error; });
        });
        ASSERT_TRUE(eventually([&] { return *joined >= 0; }));
        EXPECT_EQ(*joined, hx::NoError);
        const std::string identity = read<std::string>([&] { return inquiry->getIdentity(); });
        EXPECT_TRUE(listedOnComputer(identity));
        EXPECT_TRUE(eventually([&] {
            return mWatcher->currentInquiry() && mWatcher->currentInquiry()->identity() == identity;
        }));
        mConversation = findChatCopy(read<std::string>([&] { return inquiry->chatIdentity(); }));
        mHistory = findChatCopy(read<std::string>([&] { return inquiry->historyIdentity(); }));
        mSessionChat = findChatCopy(read<std::string>([&] { return session->sessionChatIdentity(); }));
        EXPECT_TRUE(mConversation && mHistory && mSessionChat);
        found = {identity};
    }
    bool listedOnComputer(const std::string& identity)
    {
        const SmartPtr<Computer> record = made<Computer>("Computer", mComputerName, false);
        auto list = answer();
        run([&] { objects->findComputerInquiriesByComputer(record, onSuccess(list), onFailure(list)); });
        if (!answered(list) || !list->object)
            return false;
        const auto listed = [&] {
            for (const auto& [key, value] : static_cast<ServerDO&>(*list->object).values())
                if (value == identity)
                    return true;
            return false;
        };
        const bool found = eventually(listed);
        run([&] { list->object.reset(); });
        return found;
    }
    // He reads the supporter's greeting, then answers.
    void chat()
    {
        ASSERT_TRUE(eventually([&] { return hasLines(mConversation, {cSupporterLine}); })) << chatTexts(mConversation);
        run([&] {
            mConversation->postChat(customer->displayName(), UserIdentity(customer->getAddr()), cCustomerLine);
        });
        EXPECT_TRUE(eventually([&] { return hasLines(mConversation, {cSupporterLine, cCustomerLine}); }))
            << chatTexts(mConversation);
    }
    // The supporter's request waits in the hook; the customer agrees, presents, and the
    // supporter controls, as his copy of the session and both his chats show.
    void answerScreen(const UserIdentity& supporterIdentity)
    {
        ASSERT_TRUE(eventually([&] { return !mPending->first.empty(); }));
        const UserIdentity self(customerAddress());
        run([&] {
            EXPECT_EQ(mPending->second, supporterIdentity);
            const auto agree = mPending->first;
            *mPending = {};
            agree(LoggedOnUser::Yes);
        });
        EXPECT_TRUE(eventually([&] {
            return session->currentPresentingParticipantIdentity() == self &&
                   session->currentControlingParticipantIdentity() == supporterIdentity;
        }));
        EXPECT_TRUE(chatLogs(mHistory, cAgreedPresenter)) << chatTexts(mHistory);
        EXPECT_TRUE(chatLogs(mSessionChat, cAgreedPresenter)) << chatTexts(mSessionChat);
    }
    // The summary of his case, made from its read model, kept in his per-user store (group
    // "supportCaseAbstracts") until he confirms it.
    void summarize(Values& found)
    {
        auto model = answer();
        run([&] { objects->createInquiryRdModelProjection(inquiry, onSuccess(model), onFailure(model)); });
        ASSERT_TRUE(answered(model) && model->object) << model->error;
        auto made = std::make_shared<SmartPtr<InquiryAbstractValue>>();
        run([&] {
            InquiryAbstractValue::createFrom([made](const SmartPtr<InquiryAbstractValue>& summary) { *made = summary; },
                                             objects, ::dynamic_pointer_cast<InquiryRdModelProjection>(model->object));
        });
        ASSERT_TRUE(eventually([&] { return bool(*made); }));
        run([&] {
            const InquiryAbstractValue& summary = **made;
            EXPECT_EQ(summary.reasonOfCreation, inquiry->reasonOfCreation());
            EXPECT_TRUE(summary.supporterPropertiesSet);
            EXPECT_EQ(chatLinesOf(summary), (Values{cSupporterLine, cCustomerLine}));
            mKept = objects->instance<KeepNotConfirmedInquiryAbstracts>();
            ASSERT_TRUE(mKept);
            const UUID id = mKept->add(*made);
            EXPECT_EQ(mKept->abtracts(), std::deque<UUID>{id});
            EXPECT_EQ(chatLinesOf(*mKept->find(id)), (Values{cSupporterLine, cCustomerLine}))
                << "read back from the per-user store";
            found = {id};
            model->object.reset();
            made->reset();
        });
    }

    static Values chatLinesOf(const InquiryAbstractValue& summary)
    {
        Values lines;
        for (const auto& entry : summary.chatRecord)
            if (entry.second->postType == CHAT)
                lines.push_back(entry.second->text);
        return lines;
    }

    const std::string mComputerName = "scenario-customer-" + std::to_string(::getpid());
    SmartPtr<test_support::LocalComputerDouble> mLocal;
    SmartPtr<LocalComputerInquiry> mWatcher;
    SmartPtr<KeepNotConfirmedInquiryAbstracts> mKept;
    // The case's conversation and history, and the session's chat.
    SmartPtr<Chat> mConversation, mHistory, mSessionChat;
    std::shared_ptr<std::pair<LoggedOnUser::AnswerCallback, UserIdentity>> mPending =
        std::make_shared<std::pair<LoggedOnUser::AnswerCallback, UserIdentity>>();
};

// The server's RPC front, inside the test server's network namespace.
constexpr unsigned short cRpcPort = 8123;

template <class Role> void play()
{
    std::unique_ptr<test_support::ServerDynamicForward> forward;
    std::unique_ptr<Role> party;
    if (std::getenv(cDirectVariable)) {
        party = std::make_unique<Role>(cRpcPort);
    } else {
        forward = std::make_unique<test_support::ServerDynamicForward>();
        ASSERT_TRUE(forward->ready);
        party = std::make_unique<Role>(sl::Url("127.0.0.1", cRpcPort), sl::Url("127.0.0.1", forward->port));
    }
    ASSERT_NO_FATAL_FAILURE(party->start());
    std::cout << cReady << " " << party->address() << std::endl;
    party->serve();
}

} // namespace
} // namespace support_case

TEST(SupportCaseParty, PlaysItsRole)
{
    const char* role = std::getenv(support_case::cRoleVariable);
    if (!role)
        GTEST_SKIP() << "runs as a party of the support-case scenario only";
    if (std::string(role) == support_case::cSupporter)
        support_case::play<support_case::Supporter>();
    else
        support_case::play<support_case::Customer>();
}
