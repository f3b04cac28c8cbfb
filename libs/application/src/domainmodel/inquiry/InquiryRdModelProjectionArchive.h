#pragma once
// The read model of a support case that lives only in the archive: it answers the questions of
// every read model from one archived case and from nothing else. It follows no live object, so
// its object references stay empty, it binds to nothing and never raises a change event.
//
// The archive holds no display names: the supporter's "display name" answers are his logon
// name, and a user is the customer when his display name equals the archived customer name
// byte for byte. Before set the model holds no archive and answers as an empty archive would.
//
// Made for every request by the read-model factory, which sets the archive before it hands
// the model out; thread-bound like every read model, and unchanging once set.

#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"

#include <type_traits>
#include <utility>

namespace application::dm {

class InquiryRdModelProjectionArchive : public InquiryRdModelProjection {
public:
    static std::string type() { return "InquiryRdModelProjectionArchive"; }
    std::string getType() const override { return type(); }

    void set(const SmartPtr<InquiryArchived>& archived) { mArchived = archived; }

    SmartPtr<Inquiry> inquiry() const override;
    std::string identity() const override;
    uint32_t inquiryId() const override;
    bool isValid() const override;
    ReasonOfInquiryCreation reasonOfCreation() const override;
    bool reasonOfCreationIsAnSupportCase() const override;
    bool reasonOfCreationIsA_Session() const override;
    bool reasonOfCreationIsA_SupportCaseByClient() const override;
    bool isActiveInquiry() const override;
    // Anybody may look at a case that was not erased.
    bool inquiryCanBeLookedAtByUser(const SmartPtr<User>& user) const override;
    bool hasAssignedClient() const override;
    UserIdentity assignedClientIdentity() const override;
    SmartPtr<LoggedOnUser> assignedClient() const override;
    bool isAssignedClient(const SmartPtr<LoggedOnUser>& user) const override;
    bool isClientOfInquiry(const SmartPtr<User>& user) const override;
    bool hasAssignedSupporter() const override;
    std::string assignedSupporterDisplayName() const override;
    SmartPtr<Supporter> assignedSupporter() const override;
    bool isAssignedSupporter(const SmartPtr<Supporter>& supporter) const override;
    bool isAssignedSupporterIdentity(const SmartPtr<Supporter>& supporter) const override;
    bool hasLastAssignedSupporter() const override;
    SmartPtr<Supporter> lastAssignedSupporter() const override;
    // The account names compare byte for byte: a case that was not reserved matches only a
    // supporter without an account name.
    bool isReservedSupporter(const SmartPtr<Supporter>& supporter) const override;
    std::string displayNameOfReservedSupporter() const override;
    std::string accountNameOfReservedSupporter() const override;
    DateTime creationTime() const override;
    DateTime lastAssignedSessionEndTime() const override;
    std::string assignedSessionIdentity() const override;
    SmartPtr<Session> assignedSession() const override;
    bool hasAssignedSession() const override;
    SmartPtr<Chat> assignedSessionChat() const override;
    std::string assignedChatIdentity() const override;
    std::string assignedHistoryIdentity() const override;
    std::string supportNotesIdentity() const override;
    SmartPtr<Chat> assignedChat() const override;
    SmartPtr<Chat> assignedHistory() const override;
    SmartPtr<Chat> supportNotes() const override;
    // Each call a copy of the archived postings of its own.
    ChatRecord assignedChatRecords() const override;
    ChatRecord assignedHistoryRecords() const override;
    ChatRecord supportNotesRecords() const override;
    bool hasAssignedChat() const override;
    bool isMySelfInteresstedInChat(const SmartPtr<User>& user) const override;
    SmartPtr<LogEventToChatService> logService() const override;
    std::string inquiryDescriptionIdentity() const override;
    SmartPtr<InquiryDescription> description() const override;
    std::string descriptionContent() const override;
    std::string descriptionTitle() const override;
    std::string descriptionClientCompanyName() const override;
    std::string descriptionClientName() const override;
    std::string descriptionClientPhone() const override;
    // Empty for an archive read back from storage.
    std::string descriptionClientId() const override;
    CompanyAccountNameIdentity companyNameIdentity() const override;
    // Never assigned, by the archived state flags; isUnclaimed answers the same.
    bool isNew() const override;
    bool isUnclaimed() const override;
    // A supporter was or is assigned.
    bool isReserved() const override;
    bool isAssigned() const override;
    bool lostAssignedSupporter() const override;
    bool isWithActiveRemoteAccess() const override;
    bool isConnectedToServer() const override;
    // Closed and not erased.
    bool isFinished() const override;
    bool isErased() const override;

private:
    // The archive's value through the getter, or the value type's default without an archive.
    template <class Getter> auto archived(Getter getter) const
    {
        using Value = std::decay_t<decltype((std::declval<const InquiryArchived&>().*getter)())>;
        return mArchived ? Value((mArchived.get()->*getter)()) : Value();
    }
    bool hasStateFlag(InquiryArchived::StateFlag flag) const;
    // Whether the user's display name is the archived customer name.
    bool isCustomerNamed(const User* user) const;

    SmartPtr<InquiryArchived> mArchived;
};

} // namespace application::dm
