#pragma once
// The user, in practice a supporter, who holds a support case in one of its supporter roles
// or owns a session: the lasting description that recognises him across processes and
// restarts, and when he first joined. The support case keeps it as the JSON text of record
// "OwnerOfInquiryDescription" 1.0 in its supporter keys. A counted value bound to no thread;
// the description is shared with whatever it came from, so a change of the user identity made
// through one holder is seen by all.

#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class Supporter;
class User;

class OwnerOfInquiryDescription : public hx::smart_ptr::Obj {
public:
    using Ptr = SmartPtr<OwnerOfInquiryDescription>;

    // What the record reader fills: a blank lasting description and a join time of 0.
    OwnerOfInquiryDescription();
    // An owner known only by the user identity that names him.
    explicit OwnerOfInquiryDescription(const UserIdentity& user);
    virtual ~OwnerOfInquiryDescription() = default;

    virtual std::string getType() const { return "OwnerOfInquiryDescription"; }
    virtual std::string getVersion() const { return "1.0"; }

    // The supporter, who must not be null, described as a live user.
    static Ptr createBySupporter(const SmartPtr<Supporter>& supporter);
    // A registered supporter known only by these texts, under a new key.
    static Ptr createByRegisteredSupporter(const std::string& displayName, const std::string& accountName,
                                           const CompanyAccountIdentity& account);

    // Null only after reading a record whose description was the null object; the other
    // accessors then answer empty texts and identities, false and Follow_User.
    const LastingUserDescription::Ptr& lastingUserDescription() const { return mDescription; }
    UserIdentity userIdentity() const { return description().userIdentity(); }
    // Without a description there is nobody to rename, and the identity is dropped.
    void userIdentity(const UserIdentity& identity);
    std::string accountName() const { return description().accountName(); }
    std::string logonName() const { return description().logonPath(); }
    std::string displayName() const { return description().displayName(); }
    bool isSupporter() const { return description().isSupporter(); }
    Identity computerIdentity() const { return description().computerIdentity(); }
    CompanyAccountIdentity companyAccountIdentity() const { return description().companyAccountIdentity(); }
    UUID uuid() const { return description().uuid(); }

    const DateTime& initialJoinDateTime() const { return mInitialJoin; }
    void initialJoinDateTime(const DateTime& time) { mInitialJoin = time; }

    // The fitting rule of the lasting descriptions, this owner's on the left; false for an
    // empty other and for an owner without description.
    bool isSameUser(const Ptr& other) const;
    bool isSameUser(const SmartPtr<User>& user) const;
    bool isSameUser(const UserIdentity& identity) const;
    // The account names are equal byte for byte.
    bool isSameUser(const std::string& accountName) const;

    // Complex type "OwnerOfInquiryDescription": the version text, the description (or the
    // message's null object), the initial join time.
    void serialize(sl::Message& message) const;
    // Accepts any version text. A record that the message refuses (the JSON encoding throws)
    // leaves the owner as it was.
    void deserialize(sl::Message& message);

private:
    explicit OwnerOfInquiryDescription(const LastingUserDescription::Ptr& description);
    // The held description, or one empty description for an owner without.
    const LastingUserDescription& description() const;

    LastingUserDescription::Ptr mDescription;
    DateTime mInitialJoin;
};

} // namespace application::dm
