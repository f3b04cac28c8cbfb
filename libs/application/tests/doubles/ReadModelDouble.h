#pragma once
// A read model that answers from plain fields the test sets: the number, the description
// texts and the three chat records; every other question gets its type's empty value. Not
// bound to a repository, so it never changes by itself.

#include "domainmodel/InquiryRdModelProjection.h"

#include <cstdint>
#include <string>

namespace test_support {

class ReadModelDouble : public application::dm::InquiryRdModelProjection {
public:
    using ChatRecord = application::dm::ChatRecord;
    using Chat = application::dm::Chat;
    using CompanyAccountNameIdentity = application::dm::CompanyAccountNameIdentity;
    using DateTime = application::dm::DateTime;
    using Inquiry = application::dm::Inquiry;
    using InquiryDescription = application::dm::InquiryDescription;
    using LogEventToChatService = application::dm::LogEventToChatService;
    using LoggedOnUser = application::dm::LoggedOnUser;
    using ReasonOfInquiryCreation = application::dm::ReasonOfInquiryCreation;
    using Session = application::dm::Session;
    using Supporter = application::dm::Supporter;
    using User = application::dm::User;
    using UserIdentity = application::dm::UserIdentity;

    SmartPtr<Inquiry> inquiry() const override { return {}; }
    std::string identity() const override { return {}; }
    uint32_t inquiryId() const override { return inquiryNumber; }
    bool isValid() const override { return {}; }
    ReasonOfInquiryCreation reasonOfCreation() const override { return {}; }
    bool reasonOfCreationIsAnSupportCase() const override { return {}; }
    bool reasonOfCreationIsA_Session() const override { return {}; }
    bool reasonOfCreationIsA_SupportCaseByClient() const override { return {}; }
    bool isActiveInquiry() const override { return {}; }
    bool inquiryCanBeLookedAtByUser(const SmartPtr<User>&) const override { return {}; }
    bool hasAssignedClient() const override { return {}; }
    UserIdentity assignedClientIdentity() const override { return {}; }
    SmartPtr<LoggedOnUser> assignedClient() const override { return {}; }
    bool isAssignedClient(const SmartPtr<LoggedOnUser>&) const override { return {}; }
    bool isClientOfInquiry(const SmartPtr<User>&) const override { return {}; }
    bool hasAssignedSupporter() const override { return {}; }
    std::string assignedSupporterDisplayName() const override { return {}; }
    SmartPtr<Supporter> assignedSupporter() const override { return {}; }
    bool isAssignedSupporter(const SmartPtr<Supporter>&) const override { return {}; }
    bool isAssignedSupporterIdentity(const SmartPtr<Supporter>&) const override { return {}; }
    bool hasLastAssignedSupporter() const override { return {}; }
    SmartPtr<Supporter> lastAssignedSupporter() const override { return {}; }
    bool isReservedSupporter(const SmartPtr<Supporter>&) const override { return {}; }
    std::string displayNameOfReservedSupporter() const override { return {}; }
    std::string accountNameOfReservedSupporter() const override { return {}; }
    DateTime creationTime() const override { return {}; }
    DateTime lastAssignedSessionEndTime() const override { return {}; }
    std::string assignedSessionIdentity() const override { return {}; }
    SmartPtr<Session> assignedSession() const override { return {}; }
    bool hasAssignedSession() const override { return {}; }
    SmartPtr<Chat> assignedSessionChat() const override { return {}; }
    std::string assignedChatIdentity() const override { return {}; }
    std::string assignedHistoryIdentity() const override { return {}; }
    std::string supportNotesIdentity() const override { return {}; }
    SmartPtr<Chat> assignedChat() const override { return {}; }
    SmartPtr<Chat> assignedHistory() const override { return {}; }
    SmartPtr<Chat> supportNotes() const override { return {}; }
    ChatRecord assignedChatRecords() const override { return chat; }
    ChatRecord assignedHistoryRecords() const override { return history; }
    ChatRecord supportNotesRecords() const override { return notes; }
    bool hasAssignedChat() const override { return {}; }
    bool isMySelfInteresstedInChat(const SmartPtr<User>&) const override { return {}; }
    SmartPtr<LogEventToChatService> logService() const override { return {}; }
    std::string inquiryDescriptionIdentity() const override { return {}; }
    SmartPtr<InquiryDescription> description() const override { return {}; }
    std::string descriptionContent() const override { return content; }
    std::string descriptionTitle() const override { return title; }
    std::string descriptionClientCompanyName() const override { return clientCompany; }
    std::string descriptionClientName() const override { return clientName; }
    std::string descriptionClientPhone() const override { return clientPhone; }
    std::string descriptionClientId() const override { return {}; }
    CompanyAccountNameIdentity companyNameIdentity() const override { return {}; }
    bool isNew() const override { return {}; }
    bool isUnclaimed() const override { return {}; }
    bool isReserved() const override { return {}; }
    bool isAssigned() const override { return {}; }
    bool lostAssignedSupporter() const override { return {}; }
    bool isWithActiveRemoteAccess() const override { return {}; }
    bool isConnectedToServer() const override { return {}; }
    bool isFinished() const override { return {}; }
    bool isErased() const override { return {}; }

    uint32_t inquiryNumber = 0;
    std::string title;
    std::string clientCompany;
    std::string clientName;
    std::string clientPhone;
    std::string content;
    ChatRecord chat;
    ChatRecord history;
    ChatRecord notes;
};

} // namespace test_support
