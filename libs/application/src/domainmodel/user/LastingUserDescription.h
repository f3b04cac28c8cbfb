#pragma once
// Recognises one person across processes and reconnects, long after the user object it was
// made from is gone: support cases, sessions and access lists keep it in records and remote
// calls and later ask whether another description stands for the same user. Sameness follows
// the strategy chosen at making (a supporter by company account and account name, the console
// user by computer, any other user by computer, logon path and session). A counted value
// without thread binding; filled once, then only read.

#include "domainmodel/authentication/CompanyAccountIdentity.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "domainmodel/values/Identity.h"
#include "domainmodel/values/UUID.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/ProductEnums.h"

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

enum UserFittingStrategy : int32_t { Follow_Console = 0, Follow_User = 1, Follow_Supporter = 2 };
const hx::EnumNames& enumNames(UserFittingStrategy);
HX_ENUM_STREAM_OPERATORS(UserFittingStrategy)

class User;

class LastingUserDescription : public hx::smart_ptr::Obj {
public:
    using Ptr = SmartPtr<LastingUserDescription>;

    // Empty texts and identities, an empty UUID, os unknown: what the reader starts from. The
    // UUID stays empty because a reader replaces it, and drawing a random one per read costs
    // dozens of system calls.
    LastingUserDescription() = default;

    virtual std::string getType() const { return "LastingUserDescription"; }
    virtual std::string getVersion() const { return "1.2"; }

    // Describes a live user object, which must not be null.
    static Ptr createByUser(const SmartPtr<User>& user);
    // A supporter of a company account without live user object.
    static Ptr createByRegisteredSupporter(const std::string& displayName, const std::string& accountName,
                                           const CompanyAccountIdentity& account);
    // The 15 random characters of a new description's key.
    static UUID newKey();

    const Identity& userIdentity() const { return mFields.userIdentity; }
    void userIdentity(const Identity& identity) { mFields.userIdentity = identity; }
    const UUID& uuid() const { return mUuid; }
    const std::string& logonPath() const { return mFields.logonPath; }
    const std::string& displayName() const { return mFields.displayName; }
    const std::string& accountName() const { return mFields.accountName; }
    const std::string& userType() const { return mFields.userType; }
    UserFittingStrategy strategy() const { return mFields.strategy; }
    UAC_Level_State userRights() const { return mFields.userRights; }
    const Identity& computerIdentity() const { return mFields.computerIdentity; }
    const CompanyAccountIdentity& companyAccountIdentity() const { return mFields.companyAccountIdentity; }
    int32_t windowsSessionId() const { return mFields.windowsSessionId; }
    melko::_OS os() const { return mFields.os; }

    // The logon path up to its first "/" or "#".
    std::string hostName() const;
    bool isSupporter() const { return mFields.userType == "Supporter"; }
    bool isWindowUser() const { return mFields.os == melko::osWin32; }

    // The fitting rule with this description on the left.
    bool isSameUser(const Ptr& other) const;
    // False for null; otherwise the fitting rule against a fresh description of the user.
    bool isSameUser(const SmartPtr<User>& user) const;
    // False when this description's user identity is empty.
    bool isSameUser(const Identity& userIdentity) const;
    bool operator<(const LastingUserDescription& other) const { return mUuid < other.mUuid; }
    static bool haveEqualUserIdentities(const Ptr& a, const Ptr& b);
    static bool haveEqualUUIDs(const Ptr& a, const Ptr& b);

    // Complex type "LastingUserDescription", positional, always version "1.2".
    void serialize(sl::Message& message) const;
    // Reads the fields the record's version has; the others keep their values. A record that
    // does not read leaves the description unchanged.
    void deserialize(sl::Message& message);

    // The members; os stays unknown where a record older than 1.2 does not say.
    struct Fields {
        std::string userType, logonPath, accountName, displayName;
        Identity computerIdentity;
        CompanyAccountIdentity companyAccountIdentity;
        UAC_Level_State userRights = Missing_Privileges;
        Identity userIdentity;
        int32_t windowsSessionId = 0;
        UserFittingStrategy strategy = Follow_User;
        melko::_OS os = melko::osUnknown;
    };
    // A new description of these fields with a new key.
    static Ptr create(const Fields& fields);

private:
    Fields mFields;
    UUID mUuid{std::string()};
};

} // namespace application::dm
