#pragma once
// The live read model of a support case: follows the case on the server together with its
// customer, assigned and last assigned supporter, session and the session's chat, the chat,
// history, support notes and description object; keeps copies of the values views poll, so
// those answers cost no server access; raises the inquiry-model-changed event whenever
// anything it answers changes. Made only by the read-model factory, which calls the seven
// set operations in their order before onCreationDone. Bound to the creating thread; every
// subscription and lookup answer is delivered there, so nothing locks.

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "time/RetryBackOff.h"

#include <cstdint>
#include <string>
#include <utility>

namespace application::dm {

class InquiryRdModelProjectionActive : public InquiryRdModelProjection {
public:
    using Chats = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;

    InquiryRdModelProjectionActive();
    ~InquiryRdModelProjectionActive() override;

    static std::string type() { return "InquiryRdModelProjectionActive"; }
    std::string getType() const override { return type(); }
    // Makes the log service that writes into the history first and the chat second.
    void onCreationDone() override;

    // Each called once by the factory, in this order.
    void set(const SmartPtr<Inquiry>& inquiry);
    // The chat first, the history second.
    void set(const Chats& chatAndHistory);
    void set(const SmartPtr<LoggedOnUser>& client);
    // Both the assigned and the last assigned supporter.
    void set(const SmartPtr<Supporter>& supporter);
    void set(const SmartPtr<Session>& session);
    void set(const SmartPtr<InquiryDescription>& description);
    // The support notes.
    void set(const SmartPtr<Chat>& notes);

    SmartPtr<Inquiry> inquiry() const override;
    std::string identity() const override;
    uint32_t inquiryId() const override;
    bool isValid() const override;
    ReasonOfInquiryCreation reasonOfCreation() const override;
    bool reasonOfCreationIsAnSupportCase() const override;
    bool reasonOfCreationIsA_Session() const override;
    bool reasonOfCreationIsA_SupportCaseByClient() const override;
    bool isActiveInquiry() const override;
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
    // An empty record while the chat in question is not bound.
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
    std::string descriptionClientId() const override;
    CompanyAccountNameIdentity companyNameIdentity() const override;
    bool isNew() const override;
    bool isUnclaimed() const override;
    bool isReserved() const override;
    bool isAssigned() const override;
    bool lostAssignedSupporter() const override;
    bool isWithActiveRemoteAccess() const override;
    bool isConnectedToServer() const override;
    bool isFinished() const override;
    bool isErased() const override;

    // Raises the inquiry-model-changed event with the model, then announces the change to the
    // model's own observers.
    void notifyChange() override;

private:
    // The update: re-binds what the case names and refreshes the copies.
    void onInquiryChange();
    void onSessionChange();
    void onSupporterChange();
    void onClientChange();
    void onChatChange();
    void onHistoryChange();
    void onSupportNotesChange();
    // The handler of the references bound without subscription: they need no reaction.
    void onDummyChanger();

    void followReferences(const Inquiry& inquiry);
    // The lookup's failure: clear, then a retry armed after a time-out or an unreadable record.
    FailureCallback retriedLater(const FailureCallback& clear);
    void onLookupFailed(hx::ErrorID error);
    void retryLookups();
    void followAssignedSupporter(const Inquiry& inquiry);
    void followLastAssignedSupporter(const Inquiry& inquiry);
    void followClient(const Inquiry& inquiry);
    void followSession(const Inquiry& inquiry);
    // What the case names in one of its references, as an identity text.
    using Naming = std::string (*)(const Inquiry&);
    // An answer of the lookup of what the case named, run only while the case still names it.
    template <class T>
    boost::function<void(const SmartPtr<T>&)> whileNamed(Naming naming, const std::string& named,
                                                         const boost::function<void(const SmartPtr<T>&)>& take);
    FailureCallback whileNamed(Naming naming, const std::string& named, const FailureCallback& drop);
    void runWhileNamed(Naming naming, const std::string& named, const boost::function<void()>& answer);
    void followDescription();
    void followSessionChat();
    // Stores the case's values in the copies; true when any of them changed.
    bool refreshCopies(const Inquiry& inquiry);
    bool refreshClientInformation(const Inquiry& inquiry);
    // True when the case's record, once seen on the server, has just been reported removed.
    bool refreshRecordRemoved(const Inquiry& inquiry);

    DateTime mCreationTime;
    DateTime mLastAssignedSessionEndTime;
    // Kept only to notice changes of the description text.
    std::string mDescriptionContent;
    std::string mClientCompanyName;
    std::string mClientName;
    std::string mClientPhone;
    std::string mTitle;
    std::string mClientId;
    ReasonOfInquiryCreation mReasonOfCreation = ReasonOfInquiryCreation(0);
    // -1 until the first update: the case's state is not yet known.
    int32_t mExplicitState = -1;
    bool mSeenOnServer = false;
    // The record went (archived or deleted while this client was away, so that it never heard
    // of the close): the case has ended, whatever its last copy says.
    bool mRecordRemoved = false;
    // A failed lookup of a reference goes again after a pause (retriedLater); a change of the
    // case starts the pause anew.
    hx::time::RetryBackOff mLookupRetry{"case reference lookup retry"};
};

} // namespace application::dm
