#pragma once
// One participant of a support case (a customer at a computer, a logged-on user, a
// supporter): the lasting description that recognises him across processes and reconnects,
// when he first joined, why he (re)joined and why he left, and whether he is present now.
// The support case owns the entries and stores each as the JSON text of record
// "ClientInInquiryDescription" 1.0; presence is never stored. A counted value without thread
// binding and without change announcements; the description is shared, not copied, so
// setting the user identity through one entry is seen by every holder.

#include "domainmodel/inquiry/InquiryReasons.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class User;

class ClientInInquiryDescription : public hx::smart_ptr::Obj {
public:
    using Ptr = SmartPtr<ClientInInquiryDescription>;

    // What the record reader fills: a blank description, no join time, unknown reasons,
    // not available.
    ClientInInquiryDescription();
    virtual ~ClientInInquiryDescription() = default;

    virtual std::string getType() const { return "ClientInInquiryDescription"; }
    virtual std::string getVersion() const { return "1.0"; }

    // A fresh entry with the same values and a description of its own, not available: what a
    // reader of the same text would give.
    Ptr copy() const;

    // The user, who must not be null, under a new key: available, no reasons, no join time.
    static Ptr createByUser(const SmartPtr<User>& user);

    // Never null.
    const LastingUserDescription::Ptr& lastingUserDescription() const { return mDescription; }
    UserIdentity userIdentity() const { return mDescription->userIdentity(); }
    void userIdentity(const UserIdentity& identity) { mDescription->userIdentity(identity); }
    UserFittingStrategy strategy() const { return mDescription->strategy(); }
    bool isSupporter() const { return mDescription->isSupporter(); }
    std::string logonName() const { return mDescription->logonPath(); }
    std::string displayName() const { return mDescription->displayName(); }
    Identity computerIdentity() const { return mDescription->computerIdentity(); }
    UUID uuid() const { return mDescription->uuid(); }

    // The fitting rule of the lasting descriptions, this entry's on the left.
    bool isSameUser(const SmartPtr<User>& user) const { return mDescription->isSameUser(user); }
    // False when this entry's own user identity is empty.
    bool isSameUser(const UserIdentity& identity) const { return mDescription->isSameUser(identity); }
    bool isSameUser(const Ptr& other) const;

    JoinInquiryReason joinReason() const { return mJoinReason; }
    void joinReason(JoinInquiryReason reason) { mJoinReason = reason; }
    LeaveInquiryReason leaveReason() const { return mLeaveReason; }
    void leaveReason(LeaveInquiryReason reason) { mLeaveReason = reason; }
    const DateTime& initialJoinDateTime() const { return mInitialJoin; }
    void initialJoinDateTime(const DateTime& time) { mInitialJoin = time; }

    bool isAvailable() const { return mAvailable; }
    // Presence is only ever gained on one entry object; a fresh read starts without it.
    void setAvailable() { mAvailable = true; }
    // False exactly for the reasons of having left (LeavedByUser to SomebodyLoggedInLocally).
    bool isWithinInquiry() const;

    // Complex type "ClientInInquiryDescription": the version text, the description, the
    // initial join time, the join reason's name and the leave reason's name.
    void serialize(sl::Message& message) const;
    // Accepts any version text; an empty or unknown reason name reads as the unknown reason.
    // The entry is not available afterwards. A record that the message refuses (the JSON
    // encoding throws) leaves the entry as it was.
    void deserialize(sl::Message& message);

private:
    LastingUserDescription::Ptr mDescription;
    DateTime mInitialJoin;
    JoinInquiryReason mJoinReason = UnknownJoinReason;
    LeaveInquiryReason mLeaveReason = UnknownLeaveReason;
    bool mAvailable = false;
};

} // namespace application::dm
