#pragma once
// The server record of one support case ("Inquiry" 1.0), seen alike by every module of a
// company account. All state of a case lives in the record's keys; the object adds only the
// caches of the four supporter roles, which it rebuilds from the record at every change before
// observers hear of it. Every effective change made through the object ends by stamping
// "lastmodified" with the server's time. Values are raw text (identities, titles), or the
// compact JSON text of a one-element array ([1], [true], [["1.0", …]]); an absent key and a
// value that does not read both give the reader's default. Owner thread (the main thread)
// only; the asynchronous operations answer later on that thread, never inside the call.

#include "ErrorID.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/inquiry/ClientInInquiryDescriptions.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "domainmodel/values/TypedIdentities.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace application::dm {

class Chat;
class ComputerInquiries;
class InquiryDescription;
enum ComputerIODevicesPolicy : int32_t;
enum PostSessionBehaviorPolicy : int32_t;
class RemoteAccessConfigurationValue;
class Session;
class SessionArchive;
class Supporter;
class User;

// An absent "ExplicitState" reads as open.
enum ExplicitInquiryState : int32_t { OpenInquiry = 0, ClosedInquiry = 1, ErasedInquiry = 2 };

class Inquiry : public ServerDO {
public:
    using Done = boost::function<void()>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using Owner = SmartPtr<OwnerOfInquiryDescription>;

    ~Inquiry() override;

    static std::string type() { return "Inquiry"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;
    // Rebuilds the caches at once, then queues the announcement to the observers.
    void notifyChange() override;
    // Rebuilds the caches without telling anybody.
    void updateCache();

    // Creation data --------------------------------------------------------------------------
    unsigned int id() const;
    void set(unsigned int id);
    DateTime creationTime() const;
    // Does not stamp "lastmodified".
    void creationTime(const DateTime& time);
    ReasonOfInquiryCreation reasonOfCreation() const;
    void changeReasonOfCreation(ReasonOfInquiryCreation reason);
    void set(ReasonOfInquiryCreation reason) { changeReasonOfCreation(reason); }
    static bool reasonOfCreationIsAnSupportCase(ReasonOfInquiryCreation reason);
    static bool reasonOfCreationIsA_SupportCaseByClient(ReasonOfInquiryCreation reason);
    static bool reasonOfCreationIsA_Session(ReasonOfInquiryCreation reason);
    bool reasonOfCreationIsAnSupportCase() const { return reasonOfCreationIsAnSupportCase(reasonOfCreation()); }
    bool reasonOfCreationIsA_SupportCaseByClient() const
    {
        return reasonOfCreationIsA_SupportCaseByClient(reasonOfCreation());
    }
    bool reasonOfCreationIsA_Session() const { return reasonOfCreationIsA_Session(reasonOfCreation()); }
    CompanyAccountNameIdentity companyNameIdentity() const;
    void set(const CompanyAccountNameIdentity& company);

    // Description and chats --------------------------------------------------------------------
    // The title is stored raw: a "~" in it stays a "~".
    std::string descriptionTitle() const;
    void descriptionTitle(const std::string& title);
    void set(const std::string& title) { descriptionTitle(title); }
    std::string descriptionIdentity() const;
    // Nothing for an empty description or the one already named.
    void set(const SmartPtr<InquiryDescription>& description);
    std::string chatIdentity() const;
    std::string historyIdentity() const;
    std::string notesIdentity() const;
    // The chats a new case is made with; each stamps even when the identity was stored already.
    void chatIdentity(const SmartPtr<Chat>& chat);
    void historyIdentity(const SmartPtr<Chat>& chat);
    void notesIdentity(const SmartPtr<Chat>& chat);

    // Explicit state and stamp -------------------------------------------------------------------
    ExplicitInquiryState explicitState() const;
    bool isOpen() const;
    bool isErased() const;
    // An open case loses its assigned and reserving supporters and becomes closed; otherwise
    // nothing.
    void close();
    // Open again whatever the state was; the supporters stay as they are.
    void reOpen();
    void erase();
    DateTime lastModified() const;
    void writeLastModified();

    // Archive support ------------------------------------------------------------------------
    // The persistent keys without the identities of the description and the three chats, and
    // without the keys that are expiring by nature (presence, assignment, session link): those
    // may have reached this process from a writer that did not mark them.
    Values getPersistantValuesExceptIdentities() const;
    // Writes every pair persistent, except the keys that are expiring by nature; no stamp.
    void setPersistantValues(const Values& values);

    // Synchronisation and supporter summaries ----------------------------------------------------
    // Found on the server and connected, nothing else.
    bool isInSync() const { return syncState() == 3; }
    bool isAliveOnServer() const { return (syncState() & 1) != 0; }
    // No supporter ever reserved the case.
    bool isNew() const { return !mVeryFirst; }
    bool isUnclaimed() const { return !mReserving && !mAssigned; }

    // Supporters -----------------------------------------------------------------------------
    // The supporter reserves the case (dropping another's reservation) and is assigned to it;
    // nothing when he is assigned already.
    void overtakeInquiryBySupporter(const SmartPtr<Supporter>& supporter);
    // Drops the assignment of a former reserver; nothing when the owner holds the reservation.
    void reserveForSupporter(const Owner& owner);
    void reserveForSupporter(const SmartPtr<Supporter>& supporter);
    // A registered supporter who need not be online.
    void reserveForSupporter(const std::string& displayName, const std::string& accountName,
                             const CompanyAccountIdentity& company);
    void unassignSupporter();
    void unreserveSupporter();
    // Rewrites every role for the supporter, comparing nothing (his description has changed).
    void updateAssignedSupporter(const SmartPtr<Supporter>& supporter);
    // Only the first owner ever given stays.
    void trySetVeryFirstSupporter(const Owner& owner);
    void updateSupporterCache();

    // The caches are shared: the description returned is the cached object itself.
    Owner assignedSupporter() const { return mAssigned; }
    bool isAssigned() const { return static_cast<bool>(mAssigned); }
    bool isAssignedTo(const SmartPtr<Supporter>& supporter) const;
    Owner lastAssignedSupporter() const { return mLastAssigned; }
    bool hasLastAssignedSupporter() const { return static_cast<bool>(mLastAssigned); }
    Owner veryFirstSupporter() const { return mVeryFirst; }
    bool wasOrIsAssigned() const { return static_cast<bool>(mVeryFirst); }
    Owner reserver() const { return mReserving; }
    bool isReserved() const { return static_cast<bool>(mReserving); }
    bool isReservedFor(const SmartPtr<Supporter>& supporter) const;
    bool isReservedFor(const UserIdentity& user) const;
    // The account names compare byte for byte.
    bool isReservedFor(const std::string& accountName) const;
    // The reserving supporter was assigned last, but his client has gone.
    bool lostAssignedSupporter() const;

    // Session link -----------------------------------------------------------------------------
    // The case records which session is its own ("AssignedRemoteAccess", expiring, so it goes
    // with its writer), that one was opened ("cHasRemoteAccessOpen", which stays when the
    // writer vanished) and an archive of it ("SessionArchive") from which the next session is
    // opened with the same name, lock code, chat, configuration and creation time. The
    // repository answers through calls bound to this case and are dropped after shutdown.
    // The address of the case's session object (key "AssignedRemoteAccess"); empty when none.
    std::string assignedSession() const { return get("AssignedRemoteAccess"); }
    // A new session with the configuration, or the archived one restored (then the archive's
    // configuration counts); done, posted, after the session is noted in the record.
    void startSession(const SmartPtr<RemoteAccessConfigurationValue>& config, const SmartPtr<Supporter>& supporter,
                      const Done& done, const Failure& failure);
    void onSessionCreated(SmartPtr<Session> session, Done done);
    // Asks the case's session to close itself. Without a session noted, the leftover session
    // keys are erased (a case that is no support case is erased too), the end time the session
    // wrote as it cleared the link stays, and done follows; a session the store answers as
    // missing is erased by identity. Any other failure of the lookup (a time-out, a lost
    // connection) or an object of another type under the link reaches failure and leaves the
    // link and the session as they are.
    void finishSession(const Done& done, const Failure& failure);
    void onSessionLookUpFailed(hx::ErrorID error, SessionIdentity session, Done done, Failure failure);
    void onSessionFoundForClosing(SmartPtr<Session> session, Done done, Failure failure);
    // Removes the link when it names the session, erases a case that is no support case and
    // destroys the session object; the error argument is not used.
    void eraseSession(hx::ErrorID, const SessionIdentity& session, const Done& done, const Failure& failure);
    // Notes the session in the record; nothing when it is noted already.
    void assignSession(const SmartPtr<Session>& session);
    // A new object read from "SessionArchive"; empty when absent or unreadable.
    SmartPtr<SessionArchive> sessionArchive() const;
    bool isTaggedForHavingRemoteAccess() const;
    // When the last session ended; the server's current time for a case that never had one.
    DateTime lastAssignedSessionTime() const;
    // No stamp.
    void lastAssignedSessionTime(const DateTime& time);
    // The policies the session sets for the user whose screen is shown, stored as decimal
    // text without a stamp; absent or unreadable they read as 17 (default devices with the
    // wallpaper off) and 0 (nothing at the end).
    void setComputerIoDevicePolicyOfShowingUser(ComputerIODevicesPolicy policy);
    ComputerIODevicesPolicy computerIoDevicePolicyOfShowingUser() const;
    void setSessionEndPolicyOfShowingUser(PostSessionBehaviorPolicy policy);
    PostSessionBehaviorPolicy sessionEndPolicyOfShowingUser() const;

    // Customers ------------------------------------------------------------------------------
    // One persistent participant key per customer ("ClientInInquiryDescription~uuid", the
    // entry's JSON text) and one expiring presence key ("UserIdentity~uuid", the raw user
    // identity) that the server drops when his client logs off. Entries are never removed:
    // leaving only sets a leave reason. The participant cache mirrors the keys in key order and
    // is rebuilt at every change; queries answer from it. Joins and leaves of customers also
    // keep the computer's case list in step; supporters' entries never touch it. The answer of
    // every join and leave comes later on the owner thread.
    using Entry = SmartPtr<ClientInInquiryDescription>;
    using Entries = std::vector<Entry>;
    using FoundList = boost::function<void(const SmartPtr<ComputerInquiries>&)>;
    class InquiryClientInformation;

    Entries getClients() const { return mClients; }
    ClientInInquiryDescriptions clientsWithinInquiry() const;
    Entry find(const SmartPtr<User>& user) const;
    Entry find(const UserIdentity& identity) const;
    Entry findDescription(const SmartPtr<User>& user) const { return find(user); }
    Entry findDescription(const UserIdentity& identity) const { return find(identity); }
    bool isClientOfInquiry(const SmartPtr<User>& user) const;
    bool isClientOfInquiry(const UserIdentity& identity) const;
    // Tests the record itself, not the cache.
    bool isAvailable(const Entry& entry) const;
    // The oldest participant's identity while he is available, else empty: a younger available
    // customer never stands in for him.
    UserIdentity assignedClient() const;

    // Admits everyone: the caller checks the participant limit. A returning participant keeps
    // his keys but takes a new initial join time.
    virtual void attendVeryFirstTime(const SmartPtr<User>& user, const Done& done, const Failure& failure);
    virtual void leaveByClientItself(const SmartPtr<User>& user, const Done& done, const Failure& failure);
    void renewAttendance(const SmartPtr<User>& user, const Done& done, const Failure& failure);
    // The case stays on the computer's list whatever the reason.
    void pauseAttendance(const SmartPtr<User>& user, LeaveInquiryReason reason, const Done& done,
                         const Failure& failure);
    void kickedBySupporter(const Entry& entry, const Done& done, const Failure& failure);
    // Finds the entry by the user's current identity text, not by his lasting description.
    void hasToLeaveBecauseOfConsole(const SmartPtr<User>& user, const Done& done, const Failure& failure);
    void attend(const Entry& entry, const Done& done, const Failure& failure);
    void leave(const Entry& entry, const Done& done, const Failure& failure);
    void addThisToComputerInquiries(const SmartPtr<ComputerInquiries>& list, const Done& done, const Failure& failure);
    void removeThisFromComputerInquiries(const SmartPtr<ComputerInquiries>& list, const Done& done);
    void findComputerInquiriesByUser(const SmartPtr<User>& user, const FoundList& found, const Failure& failure);

    void updateUserDescription(const Entry& entry);
    // An empty identity erases the presence key. Stamps either way.
    void updateUserIdentity(const Entry& entry);
    void eraseUserIdentity(const Entry& entry);
    void updateClientCache();

    // The customer information given when the case was made; empty when none was stored.
    SmartPtr<InquiryClientInformation> clientInformation() const;
    void clientInformation(const SmartPtr<InquiryClientInformation>& information);
    std::string descriptionClientCompanyName() const;
    std::string descriptionClientName() const;
    std::string descriptionClientPhone() const;
    std::string descriptionClientId() const;
    // The customer information, then the description's text (pushed to its record when it
    // changed), then the description's identity.
    void setDescriptionValues(const SmartPtr<InquiryDescription>& description, const std::string& text,
                              const SmartPtr<InquiryClientInformation>& information);
    // The session password, raw: the customer module compares against exactly this text. It
    // is written by the session's owning side only, never logged, and stamps nothing.
    std::string password() const;
    void password(const std::string& text);

    // Call at once, unlike the operations above; an empty callback is left alone.
    static void notifyFailure(const Failure& failure, hx::ErrorID error);
    static void notifySuccess(const boost::function<void(const std::string&)>& success);

protected:
    // The server's time, or the local time when there is no connection.
    hx::time::DateTime serverTime() const;
    // The entry read from the participant key's text, or the one read before from the same
    // text; empty when the text does not read.
    Entry readEntry(const std::string& key, const std::string& text) const;
    // The repository look-up of the computer's case list; a seam for the unit tests.
    virtual void findComputerInquiries(const ComputerIdentity& computer, const FoundList& found,
                                       const Failure& failure);

private:
    // When the link names the session: erases the session keys, writes the end time unless a
    // session that cleared the link wrote it, and stamps. A case that is no support case is
    // erased in any case.
    void unlinkSession(const SessionIdentity& session);
    // Whether no end time that reads as one was written for the session whose link is unlinked.
    bool endsUnrecordedSession(const SessionIdentity& session) const;
    // The record stored under the key, read anew; empty when absent or unreadable.
    template <class T> SmartPtr<T> readRecord(const std::string& key) const;
    // Writes "ExplicitState" and stamps.
    void writeState(ExplicitInquiryState state);
    // Nothing for an empty chat.
    void writeChatIdentity(const std::string& key, const SmartPtr<Chat>& chat);

    Owner mAssigned;
    Owner mLastAssigned;
    Owner mVeryFirst;
    Owner mReserving;
    Entries mClients;
    // Each participant key's text with the entry read from it, never handed out: a rebuild
    // copies an entry whose text is unchanged instead of reading it again.
    std::map<std::string, std::pair<std::string, Entry>> mReadEntries;
};

// The customer information of a case: company name, name, phone number and customer number,
// stored as record "InquiryClientInformation" 1.0 in that order.
class Inquiry::InquiryClientInformation : public hx::smart_ptr::Obj {
public:
    static SmartPtr<InquiryClientInformation> create(const std::string& companyName, const std::string& name,
                                                     const std::string& phone, const std::string& customerNumber);
    static SmartPtr<InquiryClientInformation> createEmpty() { return create({}, {}, {}, {}); }
    virtual ~InquiryClientInformation() = default;
    virtual std::string getType() const { return "InquiryClientInformation"; }
    virtual std::string getVersion() const { return "1.0"; }

    void serialize(sl::Message& message) const;
    // Any version text is accepted.
    void deserialize(sl::Message& message);

    std::string companyName;
    std::string name;
    std::string phone;
    std::string customerNumber;
};

template <class T> SmartPtr<T> Inquiry::readRecord(const std::string& key) const
{
    SmartPtr<T> value(new T);
    return readValue(get(key), value.get()) ? value : SmartPtr<T>();
}

} // namespace application::dm
