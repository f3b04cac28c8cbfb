#pragma once
// A read model of a support case whose answers a test sets: plain fields for the values and the
// base's references for the objects. Queries about a given user or supporter compare objects.

#include "domainmodel/InquiryRdModelProjection.h"
#include "domainmodel/Inquiry.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"

#include <string>

namespace test_support {

class InquiryRdModelDouble : public application::dm::InquiryRdModelProjection {
public:
    using Chat = application::dm::Chat;
    using ChatRecord = application::dm::ChatRecord;
    using DateTime = application::dm::DateTime;
    using InquiryDescription = application::dm::InquiryDescription;
    using LoggedOnUser = application::dm::LoggedOnUser;
    using Session = application::dm::Session;
    using Supporter = application::dm::Supporter;
    using User = application::dm::User;

    struct Answers {
        std::string identity;
        uint32_t inquiryId = 0;
        application::dm::ReasonOfInquiryCreation reason = application::dm::Unknown_Reason;
        bool active = true;
        bool assignedSupporter = false;
        std::string reservedDisplayName, reservedAccountName;
        DateTime creationTime, lastSessionEndTime;
        std::string sessionIdentity, chatIdentity, historyIdentity, notesIdentity;
        ChatRecord chat, history, notes;
        std::string descriptionIdentity, content, title, clientCompanyName, clientName, clientPhone, clientId;
        application::dm::CompanyAccountNameIdentity company;
        bool reserved = false, lostSupporter = false, connected = true, finished = false, erased = false;
    };

    std::string getType() const override { return "InquiryRdModelDouble"; }

    void setSupporters(const SmartPtr<Supporter>& assigned, const SmartPtr<Supporter>& last)
    {
        mAssignedSupporter = assigned;
        mLastAssignedSupporter = last;
    }
    void setSession(const SmartPtr<Session>& session) { mAssignedSession = session; }
    void setClient(const SmartPtr<LoggedOnUser>& client) { mAssignedClient = client; }

    Answers answers;

    SmartPtr<application::dm::Inquiry> inquiry() const override { return mInquiry; }
    std::string identity() const override { return answers.identity; }
    uint32_t inquiryId() const override { return answers.inquiryId; }
    bool isValid() const override { return bool(mInquiry); }
    application::dm::ReasonOfInquiryCreation reasonOfCreation() const override { return answers.reason; }
    bool reasonOfCreationIsAnSupportCase() const override
    {
        return application::dm::Inquiry::reasonOfCreationIsAnSupportCase(answers.reason);
    }
    bool reasonOfCreationIsA_Session() const override
    {
        return application::dm::Inquiry::reasonOfCreationIsA_Session(answers.reason);
    }
    bool reasonOfCreationIsA_SupportCaseByClient() const override
    {
        return application::dm::Inquiry::reasonOfCreationIsA_SupportCaseByClient(answers.reason);
    }
    bool isActiveInquiry() const override { return answers.active; }
    bool inquiryCanBeLookedAtByUser(const SmartPtr<User>&) const override { return true; }
    bool hasAssignedClient() const override { return bool(mAssignedClient); }
    application::dm::UserIdentity assignedClientIdentity() const override
    {
        return mAssignedClient ? mAssignedClient->userIdentity() : application::dm::UserIdentity();
    }
    SmartPtr<LoggedOnUser> assignedClient() const override { return mAssignedClient; }
    bool isAssignedClient(const SmartPtr<LoggedOnUser>& user) const override
    {
        return user && user == mAssignedClient;
    }
    bool isClientOfInquiry(const SmartPtr<User>& user) const override
    {
        return user && user.get() == mAssignedClient.get();
    }
    bool hasAssignedSupporter() const override { return answers.assignedSupporter; }
    std::string assignedSupporterDisplayName() const override
    {
        return mAssignedSupporter ? mAssignedSupporter->displayName() : std::string();
    }
    SmartPtr<Supporter> assignedSupporter() const override { return mAssignedSupporter; }
    bool isAssignedSupporter(const SmartPtr<Supporter>& supporter) const override
    {
        return supporter && supporter == mAssignedSupporter;
    }
    bool isAssignedSupporterIdentity(const SmartPtr<Supporter>& supporter) const override
    {
        return supporter && mAssignedSupporter && supporter->userIdentity() == mAssignedSupporter->userIdentity();
    }
    bool hasLastAssignedSupporter() const override { return bool(mLastAssignedSupporter); }
    SmartPtr<Supporter> lastAssignedSupporter() const override { return mLastAssignedSupporter; }
    bool isReservedSupporter(const SmartPtr<Supporter>&) const override { return answers.reserved; }
    std::string displayNameOfReservedSupporter() const override { return answers.reservedDisplayName; }
    std::string accountNameOfReservedSupporter() const override { return answers.reservedAccountName; }
    DateTime creationTime() const override { return answers.creationTime; }
    DateTime lastAssignedSessionEndTime() const override { return answers.lastSessionEndTime; }
    std::string assignedSessionIdentity() const override { return answers.sessionIdentity; }
    SmartPtr<Session> assignedSession() const override { return mAssignedSession; }
    bool hasAssignedSession() const override { return bool(mAssignedSession); }
    SmartPtr<Chat> assignedSessionChat() const override { return mAssignedSessionChat; }
    std::string assignedChatIdentity() const override { return answers.chatIdentity; }
    std::string assignedHistoryIdentity() const override { return answers.historyIdentity; }
    std::string supportNotesIdentity() const override { return answers.notesIdentity; }
    SmartPtr<Chat> assignedChat() const override { return mAssignedChat; }
    SmartPtr<Chat> assignedHistory() const override { return mAssignedHistory; }
    SmartPtr<Chat> supportNotes() const override { return mSupportNotes; }
    ChatRecord assignedChatRecords() const override { return answers.chat; }
    ChatRecord assignedHistoryRecords() const override { return answers.history; }
    ChatRecord supportNotesRecords() const override { return answers.notes; }
    bool hasAssignedChat() const override { return bool(mAssignedChat); }
    bool isMySelfInteresstedInChat(const SmartPtr<User>& user) const override { return isClientOfInquiry(user); }
    SmartPtr<application::dm::LogEventToChatService> logService() const override { return mLogService; }
    std::string inquiryDescriptionIdentity() const override { return answers.descriptionIdentity; }
    SmartPtr<InquiryDescription> description() const override { return mDescription; }
    std::string descriptionContent() const override { return answers.content; }
    std::string descriptionTitle() const override { return answers.title; }
    std::string descriptionClientCompanyName() const override { return answers.clientCompanyName; }
    std::string descriptionClientName() const override { return answers.clientName; }
    std::string descriptionClientPhone() const override { return answers.clientPhone; }
    std::string descriptionClientId() const override { return answers.clientId; }
    application::dm::CompanyAccountNameIdentity companyNameIdentity() const override { return answers.company; }
    bool isNew() const override { return !mAssignedSupporter && !mLastAssignedSupporter; }
    bool isUnclaimed() const override { return !answers.reserved && !answers.assignedSupporter; }
    bool isReserved() const override { return answers.reserved; }
    bool isAssigned() const override { return bool(mAssignedSupporter); }
    bool lostAssignedSupporter() const override { return answers.lostSupporter; }
    bool isWithActiveRemoteAccess() const override { return bool(mAssignedSession); }
    bool isConnectedToServer() const override { return answers.connected; }
    bool isFinished() const override { return answers.finished; }
    bool isErased() const override { return answers.erased; }
};

} // namespace test_support
