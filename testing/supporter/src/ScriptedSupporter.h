#pragma once
// The supporter of the scripted support case: a client of the test connection server with the
// client module's domain model, logged in with the server's supporter account. He opens a
// support case of his company with its session, whose number the customer types, and then does
// the steps of his script one after the other, noting each event in his event log. The steps
// are a table by their words: a further step is one more entry (see addStep).

#include "EventLog.h"
#include "FileSending.h"
#include "RemoteClipboardText.h"
#include "ScreenQuestion.h"
#include "SessionRecordingControl.h"
#include "SupportScript.h"
#include "e2e/SessionOnTheServer.h"
#include "e2e/SupporterCaseList.h"

#include "domainmodel/chat/Chat.h"
#include "domainmodel/config/Comment.h"
#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
    ScreenQuestion::Session sessionForTheScreenQuestion();
    std::string chat(const std::string& text);
    std::string waitChat(const std::string& text);
    std::string close(const std::string& comment);
    std::string viewScreen(const std::string& file);
    std::string sendFile(const std::string& path);
    std::string putClipboard(const std::string& text);
    std::string startRecording(const std::string& baseName);
    std::string stopRecording();
    void answerForwardings();
    // Runs the work on the worker and waits up to the time for the first line it reports, which
    // becomes the event; a line of a failure ("...-failed CODE") fails the step with that line.
    std::string reported(const std::function<void()>& work, std::chrono::seconds wait);
    std::string withViewer(const std::function<void()>& work);
    std::string besideTheEvents(const std::string& name) const;
    boost::shared_ptr<::service::IRemoteAccessEndpoint> viewer();
    FileSending::Target customersFolder();

    SmartPtr<application::dm::Chat> conversation();

    EventLog& mEvents;
    const std::atomic<bool>& mStop;
    std::map<std::string, Step> mSteps;
    test_support::TempFolder mLogs;
    application::dm::Comment mEndComment = application::dm::Comment::createDefaultSessionEndComment();
    test_support::SupporterCaseList mCases;
    SmartPtr<application::dm::CreateAndAddInquiryBySupporterService> mCreator;
    SmartPtr<application::dm::Chat> mConversation;
    // How many of the customer's lines wait-chat has taken already.
    std::size_t mCustomerLinesTaken = 0;
    std::size_t mForwardingsAnswered = 0;
    int mScreensViewed = 0;
    // What the steps below reported, on the worker.
    std::vector<std::string> mReported;
    std::unique_ptr<FileSending> mFiles;
    // His viewer of the customer's screen, kept for the two steps below, which work through it.
    boost::shared_ptr<::service::IRemoteAccessEndpoint> mShown;
    std::unique_ptr<RemoteClipboardText> mClipboard;
    std::unique_ptr<SessionRecordingControl> mRecording;
};

} // namespace scripted_supporter
