#pragma once
// The supporter of the scripted support case: a client of the test connection server with the
// client module's domain model, logged in with the server's supporter account. He opens a
// support case of his company with its session, whose number the customer types, and then does
// the steps of his script one after the other, noting each event in his event log. The steps
// are a table by their words: a further step is one more entry (see addStep).

#include "EventLog.h"
#include "SupportScript.h"
#include "e2e/SessionOnTheServer.h"

#include "domainmodel/Chat.h"
#include "domainmodel/CreateAndAddInquiryBySupporterService.h"
#include "domainmodel/Inquiries.h"
#include "domainmodel/InquiriesAndArchiveUpdaterService.h"
#include "domainmodel/InquiriesArchive.h"
#include "domainmodel/InquiriesRdModelProjection.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/config/Comment.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace scripted_supporter {

class ScriptedSupporter : public test_support::SessionClient {
public:
    // Does the step with the line's argument; answers an empty text, or why it failed.
    using Step = std::function<std::string(const std::string& argument)>;

    // A stop that becomes requested ends every wait of his at once.
    ScriptedSupporter(const sl::Url& target, const sl::Url& socks5, EventLog& events,
                      const std::atomic<bool>& stop);
    ~ScriptedSupporter();

    // Logs in, opens his company's case list and makes the case with its session; answers why
    // that failed, else an empty text, with the session's number in `number`.
    std::string openCase(std::string& number);
    // The step's word is known (a script is checked whole before the first step runs).
    bool knows(const std::string& word) const { return mSteps.count(word) > 0; }
    std::string perform(const ScriptStep& step);
    void addStep(const std::string& word, const Step& step) { mSteps[word] = step; }

    // Whether the condition, read on the worker, comes true within the time (and before a stop).
    bool within(std::chrono::seconds time, const std::function<bool()>& condition);
    void note(const std::string& event) { mEvents.note(event); }

private:
    std::string waitCustomer();
    std::string askScreen();
    std::string chat(const std::string& text);
    std::string waitChat(const std::string& text);
    std::string close(const std::string& comment);
    std::string archive(const application::dm::InquiryIdentity& identity);
    std::string viewScreen(const std::string& file);
    void answerForwardings();

    std::string openList();
    SmartPtr<application::dm::Chat> conversation();

    EventLog& mEvents;
    const std::atomic<bool>& mStop;
    std::map<std::string, Step> mSteps;
    test_support::TempFolder mLogs;
    application::dm::Comment mEndComment = application::dm::Comment::createDefaultSessionEndComment();
    SmartPtr<application::dm::CreateAndAddInquiryBySupporterService> mCreator;
    SmartPtr<application::dm::Inquiries> mList;
    SmartPtr<application::dm::InquiriesArchive> mArchive;
    SmartPtr<application::dm::InquiriesRdModelProjection> mProjection;
    SmartPtr<application::dm::CompanyAccount> mAccount;
    SmartPtr<application::dm::InquiriesAndArchiveUpdaterService> mArchiving;
    SmartPtr<application::dm::Chat> mConversation;
    // How many of the customer's lines wait-chat has taken already.
    std::size_t mCustomerLinesTaken = 0;
    std::size_t mForwardingsAnswered = 0;
    int mScreensViewed = 0;
};

} // namespace scripted_supporter
