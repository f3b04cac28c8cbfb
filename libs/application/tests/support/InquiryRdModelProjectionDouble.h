#pragma once
// A read model of a support case whose every answer the test sets: the plain answers in
// `answers`, the eleven references in the base's members (made public here); the queries
// about a given customer or supporter compare with the references and answers, and the
// composite queries derive from the others as the live model's do. Raises nothing by itself;
// a test raises the events through their accessors.

#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"

#include <cstdint>
#include <string>

namespace test_support {

class InquiryRdModelProjectionDouble : public application::dm::InquiryRdModelProjection {
public:
    using ChatRecord = application::dm::ChatRecord;
    using DateTime = application::dm::DateTime;
    using Chat = application::dm::Chat;
    using Supporter = application::dm::Supporter;
    using User = application::dm::User;

    struct Answers {
        std::string identity;
        uint32_t inquiryId = 0;
        bool valid = true;
        application::dm::ReasonOfInquiryCreation reason = application::dm::Unknown_Reason;
        bool active = true;
        bool canBeLookedAt = true;
        bool hasAssignedClient = false;
        application::dm::UserIdentity assignedClientIdentity;
        bool clientOfInquiry = false;
        bool hasAssignedSupporter = false;
        std::string assignedSupporterDisplayName;
        bool hasLastAssignedSupporter = false;
        bool reservedSupporter = false;
        std::string displayNameOfReservedSupporter;
        std::string accountNameOfReservedSupporter;
        DateTime creationTime;
        DateTime lastAssignedSessionEndTime;
        std::string assignedSessionIdentity;
        ChatRecord chatRecords;
        ChatRecord historyRecords;
        ChatRecord notesRecords;
        bool interestedInChat = false;
        std::string descriptionIdentity;
        std::string descriptionContent;
        std::string title;
        std::string clientCompanyName;
        std::string clientName;
        std::string clientPhone;
        std::string clientId;
        application::dm::CompanyAccountNameIdentity company;
        bool isNew = false;
        bool reserved = false;
        bool assigned = false;
        bool lostAssignedSupporter = false;
        bool connected = true;
        bool finished = false;
        bool erased = false;
    };

    using InquiryRdModelProjection::mAssignedChat;
    using InquiryRdModelProjection::mAssignedClient;
    using InquiryRdModelProjection::mAssignedHistory;
    using InquiryRdModelProjection::mAssignedSession;
    using InquiryRdModelProjection::mAssignedSessionChat;
    using InquiryRdModelProjection::mAssignedSupporter;
    using InquiryRdModelProjection::mDescription;
    using InquiryRdModelProjection::mInquiry;
    using InquiryRdModelProjection::mLastAssignedSession;
    using InquiryRdModelProjection::mLastAssignedSupporter;
    using InquiryRdModelProjection::mLogService;
    using InquiryRdModelProjection::mSupportNotes;

    SmartPtr<application::dm::Inquiry> inquiry() const override { return mInquiry; }
    std::string identity() const override { return answers.identity; }
    uint32_t inquiryId() const override { return answers.inquiryId; }
    bool isValid() const override { return answers.valid; }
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
    bool inquiryCanBeLookedAtByUser(const SmartPtr<User>&) const override { return answers.canBeLookedAt; }
    bool hasAssignedClient() const override { return answers.hasAssignedClient; }
    application::dm::UserIdentity assignedClientIdentity() const override { return answers.assignedClientIdentity; }
    SmartPtr<application::dm::LoggedOnUser> assignedClient() const override { return mAssignedClient; }
    bool isAssignedClient(const SmartPtr<application::dm::LoggedOnUser>& user) const override
    {
        return user && !answers.assignedClientIdentity.empty() &&
               user->userIdentity() == answers.assignedClientIdentity;
    }
    bool isClientOfInquiry(const SmartPtr<User>&) const override { return answers.clientOfInquiry; }
    bool hasAssignedSupporter() const override { return answers.hasAssignedSupporter; }
    std::string assignedSupporterDisplayName() const override { return answers.assignedSupporterDisplayName; }
    SmartPtr<Supporter> assignedSupporter() const override { return mAssignedSupporter; }
    bool isAssignedSupporter(const SmartPtr<Supporter>& supporter) const override
    {
        return supporter && supporter == mAssignedSupporter;
    }
    bool isAssignedSupporterIdentity(const SmartPtr<Supporter>& supporter) const override
    {
        return supporter && mAssignedSupporter && supporter->userIdentity() == mAssignedSupporter->userIdentity();
    }
    bool hasLastAssignedSupporter() const override { return answers.hasLastAssignedSupporter; }
    SmartPtr<Supporter> lastAssignedSupporter() const override { return mLastAssignedSupporter; }
    bool isReservedSupporter(const SmartPtr<Supporter>&) const override { return answers.reservedSupporter; }
    std::string displayNameOfReservedSupporter() const override { return answers.displayNameOfReservedSupporter; }
    std::string accountNameOfReservedSupporter() const override { return answers.accountNameOfReservedSupporter; }
    DateTime creationTime() const override { return answers.creationTime; }
    DateTime lastAssignedSessionEndTime() const override { return answers.lastAssignedSessionEndTime; }
    std::string assignedSessionIdentity() const override { return answers.assignedSessionIdentity; }
    SmartPtr<application::dm::Session> assignedSession() const override { return mAssignedSession; }
    bool hasAssignedSession() const override { return static_cast<bool>(mAssignedSession); }
    SmartPtr<Chat> assignedSessionChat() const override { return mAssignedSessionChat; }
    std::string assignedChatIdentity() const override { return identityOf(mAssignedChat); }
    std::string assignedHistoryIdentity() const override { return identityOf(mAssignedHistory); }
    std::string supportNotesIdentity() const override { return identityOf(mSupportNotes); }
    SmartPtr<Chat> assignedChat() const override { return mAssignedChat; }
    SmartPtr<Chat> assignedHistory() const override { return mAssignedHistory; }
    SmartPtr<Chat> supportNotes() const override { return mSupportNotes; }
    ChatRecord assignedChatRecords() const override { return answers.chatRecords; }
    ChatRecord assignedHistoryRecords() const override { return answers.historyRecords; }
    ChatRecord supportNotesRecords() const override { return answers.notesRecords; }
    bool hasAssignedChat() const override { return static_cast<bool>(mAssignedChat); }
    bool isMySelfInteresstedInChat(const SmartPtr<User>&) const override { return answers.interestedInChat; }
    SmartPtr<application::dm::LogEventToChatService> logService() const override { return mLogService; }
    std::string inquiryDescriptionIdentity() const override { return answers.descriptionIdentity; }
    SmartPtr<application::dm::InquiryDescription> description() const override { return mDescription; }
    std::string descriptionContent() const override { return answers.descriptionContent; }
    std::string descriptionTitle() const override { return answers.title; }
    std::string descriptionClientCompanyName() const override { return answers.clientCompanyName; }
    std::string descriptionClientName() const override { return answers.clientName; }
    std::string descriptionClientPhone() const override { return answers.clientPhone; }
    std::string descriptionClientId() const override { return answers.clientId; }
    application::dm::CompanyAccountNameIdentity companyNameIdentity() const override
    {
        ++companyReads;
        return answers.company;
    }
    bool isNew() const override { return answers.isNew; }
    bool isUnclaimed() const override { return !isReserved() && !isAssigned(); }
    bool isReserved() const override { return answers.reserved; }
    bool isAssigned() const override { return answers.assigned; }
    bool lostAssignedSupporter() const override { return answers.lostAssignedSupporter; }
    bool isWithActiveRemoteAccess() const override { return static_cast<bool>(mAssignedSession); }
    bool isConnectedToServer() const override { return answers.connected; }
    bool isFinished() const override { return answers.finished; }
    bool isErased() const override { return answers.erased; }

    Answers answers;
    // Each summary made of the case looks its company up once.
    mutable int companyReads = 0;

private:
    static std::string identityOf(const SmartPtr<Chat>& chat) { return chat ? chat->getIdentity() : std::string(); }
};

} // namespace test_support
