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
#include "domainmodel/DateTime.h"
#include "domainmodel/DomainEnumerations.h"
#include "domainmodel/OwnerOfInquiryDescription.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/TypedIdentities.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace application::dm {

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
    // keys are erased (a case that is no support case is erased too) and done follows; a
    // session that is not found is erased by identity.
    void finishSession(const Done& done, const Failure& failure);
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

    // Customers --------------------------------------------------------------------------------
    // Enters the user as a participant; the caller checks the participant limit.
    virtual void attendVeryFirstTime(const SmartPtr<User>& user, const Done& done, const Failure& failure) = 0;
    // Removes the user (hx_DoesNotExists when it is no participant).
    virtual void leaveByClientItself(const SmartPtr<User>& user, const Done& done, const Failure& failure) = 0;

private:
    // The server's current time, or this computer's without a connection.
    hx::time::DateTime serverTime() const;
    // When the link names the session: erases the session keys, writes the end time and
    // stamps. A case that is no support case is erased in any case.
    void unlinkSession(const SessionIdentity& session);
    // The record stored under the key, read anew; empty when absent or unreadable.
    template <class T> SmartPtr<T> readRecord(const std::string& key) const;
    // Writes "ExplicitState" and stamps.
    void writeState(ExplicitInquiryState state);

    Owner mAssigned;
    Owner mLastAssigned;
    Owner mVeryFirst;
    Owner mReserving;
};

template <class T> SmartPtr<T> Inquiry::readRecord(const std::string& key) const
{
    SmartPtr<T> value(new T);
    return readValue(get(key), value.get()) ? value : SmartPtr<T>();
}

} // namespace application::dm
