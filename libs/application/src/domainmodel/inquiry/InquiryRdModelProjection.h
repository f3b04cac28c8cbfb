#pragma once
// The read model of one support case: views, trays, applet states and the report services ask
// every question about a case through it and redraw on its change events; nobody but the read
// model reads the case itself. Two implementations: the live model follows a case on the
// server and the objects that belong to it, the archived model answers from an archived case
// and never changes. Callers get one only from the repository. Thread-bound: queries, handlers
// and events run on the creating thread; receivers on other threads get queued calls.

#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Posting.h"

#include <cstdint>
#include <string>

namespace application::dm {

class Chat;
class Inquiry;
class InquiryDescription;
class LogEventToChatService;
class LoggedOnUser;
class Session;
class Supporter;
class User;

class InquiryRdModelProjection : public DomainObjectTraits<1>, public hx::delegate::CallBack, public DO_Shortcuts {
public:
    using SupporterChangedEvent = hx::delegate::signal1<const SmartPtr<Supporter>&>;
    using SessionChangedEvent = hx::delegate::signal1<const SmartPtr<Session>&>;
    using ClientChangedEvent = hx::delegate::signal1<const SmartPtr<LoggedOnUser>&>;
    using ChatChangedEvent = hx::delegate::signal1<const SmartPtr<Chat>&>;
    using ModelChangedEvent = hx::delegate::signal1<const SmartPtr<InquiryRdModelProjection>&>;

    InquiryRdModelProjection();
    // Cuts every connection and ends the domain object before the events and references go.
    ~InquiryRdModelProjection() override;

    static std::string type() { return "InquiryRdModelProjection"; }
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    // No announcement of an observed object reaches the model afterwards; the references stay
    // held until destruction.
    void onShutdownBegin() override;

    // Empty when the model holds no live case.
    virtual SmartPtr<Inquiry> inquiry() const = 0;
    virtual std::string identity() const = 0;
    virtual uint32_t inquiryId() const = 0;
    virtual bool isValid() const = 0;
    virtual ReasonOfInquiryCreation reasonOfCreation() const = 0;
    // Reasons 1 to 3.
    virtual bool reasonOfCreationIsAnSupportCase() const = 0;
    // Reasons 4 and 5.
    virtual bool reasonOfCreationIsA_Session() const = 0;
    virtual bool reasonOfCreationIsA_SupportCaseByClient() const = 0;
    // True for the live model only.
    virtual bool isActiveInquiry() const = 0;
    virtual bool inquiryCanBeLookedAtByUser(const SmartPtr<User>& user) const = 0;
    // The model holds the customer object and that customer says it is within a support case.
    virtual bool hasAssignedClient() const = 0;
    virtual UserIdentity assignedClientIdentity() const = 0;
    virtual SmartPtr<LoggedOnUser> assignedClient() const = 0;
    virtual bool isAssignedClient(const SmartPtr<LoggedOnUser>& user) const = 0;
    virtual bool isClientOfInquiry(const SmartPtr<User>& user) const = 0;
    virtual bool hasAssignedSupporter() const = 0;
    virtual std::string assignedSupporterDisplayName() const = 0;
    virtual SmartPtr<Supporter> assignedSupporter() const = 0;
    virtual bool isAssignedSupporter(const SmartPtr<Supporter>& supporter) const = 0;
    // Compares user identities, so a second object of the same supporter counts.
    virtual bool isAssignedSupporterIdentity(const SmartPtr<Supporter>& supporter) const = 0;
    virtual bool hasLastAssignedSupporter() const = 0;
    virtual SmartPtr<Supporter> lastAssignedSupporter() const = 0;
    virtual bool isReservedSupporter(const SmartPtr<Supporter>& supporter) const = 0;
    virtual std::string displayNameOfReservedSupporter() const = 0;
    virtual std::string accountNameOfReservedSupporter() const = 0;
    virtual DateTime creationTime() const = 0;
    virtual DateTime lastAssignedSessionEndTime() const = 0;
    // The session's RPC address, empty when none.
    virtual std::string assignedSessionIdentity() const = 0;
    virtual SmartPtr<Session> assignedSession() const = 0;
    virtual bool hasAssignedSession() const = 0;
    // The assigned session, or once the case has let it go the one it had last: a summary made
    // after the session's end still tells its end page and time.
    SmartPtr<Session> lastAssignedSession() const
    {
        return hasAssignedSession() ? assignedSession() : mLastAssignedSession;
    }
    virtual SmartPtr<Chat> assignedSessionChat() const = 0;
    virtual std::string assignedChatIdentity() const = 0;
    virtual std::string assignedHistoryIdentity() const = 0;
    virtual std::string supportNotesIdentity() const = 0;
    virtual SmartPtr<Chat> assignedChat() const = 0;
    virtual SmartPtr<Chat> assignedHistory() const = 0;
    virtual SmartPtr<Chat> supportNotes() const = 0;
    virtual ChatRecord assignedChatRecords() const = 0;
    virtual ChatRecord assignedHistoryRecords() const = 0;
    virtual ChatRecord supportNotesRecords() const = 0;
    virtual bool hasAssignedChat() const = 0;
    // Whether chat news concern the user: he takes part in the case's conversation.
    virtual bool isMySelfInteresstedInChat(const SmartPtr<User>& user) const = 0;
    // Writes log events into the case's history and chat.
    virtual SmartPtr<LogEventToChatService> logService() const = 0;
    virtual std::string inquiryDescriptionIdentity() const = 0;
    virtual SmartPtr<InquiryDescription> description() const = 0;
    virtual std::string descriptionContent() const = 0;
    virtual std::string descriptionTitle() const = 0;
    virtual std::string descriptionClientCompanyName() const = 0;
    virtual std::string descriptionClientName() const = 0;
    virtual std::string descriptionClientPhone() const = 0;
    virtual std::string descriptionClientId() const = 0;
    virtual CompanyAccountNameIdentity companyNameIdentity() const = 0;
    // No supporter is or was ever assigned.
    virtual bool isNew() const = 0;
    // Neither reserved nor assigned.
    virtual bool isUnclaimed() const = 0;
    virtual bool isReserved() const = 0;
    // The model holds the assigned supporter's object.
    virtual bool isAssigned() const = 0;
    virtual bool lostAssignedSupporter() const = 0;
    // The model holds the session object: remote access is running.
    virtual bool isWithActiveRemoteAccess() const = 0;
    virtual bool isConnectedToServer() const = 0;
    // Closed, erased, its record removed from the server, or not yet known.
    virtual bool isFinished() const = 0;
    virtual bool isErased() const = 0;

    virtual SupporterChangedEvent& supporterChangedEvent();
    virtual ClientChangedEvent& clientChangedEvent();
    virtual SessionChangedEvent& sessionChangedEvent();
    virtual ChatChangedEvent& chatChangedEvent();
    virtual ChatChangedEvent& historyChangedEvent();
    virtual ChatChangedEvent& notesChangedEvent();
    virtual ModelChangedEvent& inquiryModelChangedEvent();

    // Connects the handler to the inquiry-model-changed event on the calling thread and, when
    // that is a new connection, calls it at once so that a new subscriber draws the current
    // state without waiting for the next change.
    template <class T, class X>
    void subscribeInquiryModelChange(T* receiver, void (X::*handler)(const SmartPtr<InquiryRdModelProjection>&))
    {
        if (mInquiryModelChanged.connect(receiver, handler, hx::threading::currentThreadInfo()))
            (receiver->*handler)(SmartPtr<InquiryRdModelProjection>(this));
    }

protected:
    // The objects the live model follows; the archived model leaves them all empty.
    SmartPtr<Inquiry> mInquiry;
    SmartPtr<Supporter> mAssignedSupporter;
    SmartPtr<Supporter> mLastAssignedSupporter;
    SmartPtr<LoggedOnUser> mAssignedClient;
    SmartPtr<Session> mAssignedSession;
    SmartPtr<Session> mLastAssignedSession;
    SmartPtr<Chat> mAssignedChat;
    SmartPtr<Chat> mAssignedSessionChat;
    SmartPtr<Chat> mAssignedHistory;
    SmartPtr<Chat> mSupportNotes;
    SmartPtr<InquiryDescription> mDescription;
    SmartPtr<LogEventToChatService> mLogService;

    SupporterChangedEvent mSupporterChanged;
    SessionChangedEvent mSessionChanged;
    ClientChangedEvent mClientChanged;
    ChatChangedEvent mChatChanged;
    ChatChangedEvent mHistoryChanged;
    ChatChangedEvent mNotesChanged;
    ModelChangedEvent mInquiryModelChanged;

private:
    // Leaves every signal and ends the domain object; shutdown and destruction share it.
    void endConnections();
};

} // namespace application::dm
