#include "domainmodel/user/LastingUserDescription.h"

#include "domainmodel/user/Supporter.h"
#include "domainmodel/values/RecordVersion.h"
#include "presentation/Message.h"
#include "tools/RandomPatterns.h"

#include <sstream>

namespace application::dm {

const hx::EnumNames& enumNames(UserFittingStrategy)
{
    static const hx::EnumNames names("UserFittingStrategy", {{Follow_Console, "Follow_Console"},
                                                             {Follow_User, "Follow_User"},
                                                             {Follow_Supporter, "Follow_Supporter"}});
    return names;
}

namespace {

template <class E> std::string nameOf(E value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The value of a name; the fallback for an empty or unknown name.
template <class E> E valueOf(const std::string& name, E fallback)
{
    std::istringstream text(name);
    E value = fallback;
    if (name.empty() || !(text >> value))
        return fallback;
    return value;
}

// What a fresh description of the user holds, without the key it would draw: comparing a
// user with the descriptions of a record draws nothing from the OS random source.
LastingUserDescription::Fields fieldsOf(const SmartPtr<User>& user)
{
    LastingUserDescription::Fields fields;
    fields.accountName = user->logonName();
    if (user->isSupporter())
        fields.strategy = Follow_Supporter;
    else if (user->isInConsoleWindowsSession() || user->isConsole())
        fields.strategy = Follow_Console;
    else
        fields.strategy = Follow_User;
    if (const auto* supporter = dynamic_cast<const Supporter*>(user.get())) {
        fields.companyAccountIdentity = supporter->companyAccountIdentity();
        fields.accountName = supporter->accountName();
    }
    fields.userType = user->getType();
    fields.userIdentity = Identity(user->getAddr());
    fields.computerIdentity = user->computerIdentity();
    fields.userRights = user->levelableState();
    fields.logonPath = user->logonPath();
    fields.displayName = user->displayName();
    fields.windowsSessionId = static_cast<int32_t>(user->windowsSessionId());
    fields.os = user->os();
    return fields;
}

// The fitting rule, by the strategy of the left side.
bool sameUser(const LastingUserDescription::Fields& left, const LastingUserDescription::Fields& right)
{
    if (!left.userIdentity.empty() && left.userIdentity == right.userIdentity)
        return true;
    if (left.strategy != right.strategy)
        return false;
    switch (left.strategy) {
    case Follow_Console:
        return left.computerIdentity == right.computerIdentity;
    case Follow_User:
        return left.computerIdentity == right.computerIdentity && left.logonPath == right.logonPath &&
               left.windowsSessionId == right.windowsSessionId;
    case Follow_Supporter:
        return left.companyAccountIdentity == right.companyAccountIdentity && left.accountName == right.accountName;
    }
    return false;
}

} // namespace

UUID LastingUserDescription::newKey()
{
    return UUID(std::createUID(std::string(15, '~')));
}

LastingUserDescription::Ptr LastingUserDescription::create(const Fields& fields)
{
    Ptr made(new LastingUserDescription);
    made->mFields = fields;
    made->mUuid = newKey();
    return made;
}

LastingUserDescription::Ptr LastingUserDescription::createByUser(const SmartPtr<User>& user)
{
    return create(fieldsOf(user));
}

LastingUserDescription::Ptr LastingUserDescription::createByRegisteredSupporter(const std::string& displayName,
                                                                                const std::string& accountName,
                                                                                const CompanyAccountIdentity& account)
{
    Fields fields;
    fields.userType = "Supporter";
    fields.strategy = Follow_Supporter;
    fields.displayName = displayName;
    fields.accountName = accountName;
    fields.companyAccountIdentity = account;
    fields.userRights = Levelable_by_Myself;
    fields.os = melko::osDontCare;
    return create(fields);
}

std::string LastingUserDescription::hostName() const
{
    return mFields.logonPath.substr(0, mFields.logonPath.find_first_of("/#"));
}

bool LastingUserDescription::isSameUser(const Ptr& other) const
{
    return other && sameUser(mFields, other->mFields);
}

bool LastingUserDescription::isSameUser(const SmartPtr<User>& user) const
{
    return user && sameUser(mFields, fieldsOf(user));
}


bool LastingUserDescription::isSameUser(const Identity& userIdentity) const
{
    return !mFields.userIdentity.empty() && mFields.userIdentity == userIdentity;
}

bool LastingUserDescription::haveEqualUserIdentities(const Ptr& a, const Ptr& b)
{
    return a && b && a->mFields.userIdentity == b->mFields.userIdentity;
}

bool LastingUserDescription::haveEqualUUIDs(const Ptr& a, const Ptr& b)
{
    return a && b && a->mUuid == b->mUuid;
}

void LastingUserDescription::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "LastingUserDescription");
    message.WriteString(getVersion());
    message.WriteString(mFields.userIdentity);
    message.WriteString(mFields.computerIdentity);
    message.WriteString(mFields.companyAccountIdentity);
    message.WriteString(mFields.userType);
    message.WriteString(mFields.logonPath);
    message.WriteString(mFields.displayName);
    message.WriteString(nameOf(mFields.userRights));
    message.WriteSignedInt(mFields.windowsSessionId);
    message.WriteString(nameOf(mFields.strategy));
    message.WriteString(mUuid);
    message.WriteString(mFields.accountName);
    message.WriteUnsignedInt(static_cast<uint32_t>(mFields.os));
}

void LastingUserDescription::deserialize(sl::Message& message)
{
    LastingUserDescription read;
    read.mFields.accountName = mFields.accountName;
    read.mFields.os = mFields.os;
    {
        sl::Message::ReadComplexType complex(message);
        std::string version, text;
        message.ReadString(version);
        const melko::VersionInfo recordVersion = melko::VersionInfo::createMinVersion(version);
        message.ReadString(text);
        read.mFields.userIdentity = Identity(text);
        message.ReadString(text);
        read.mFields.computerIdentity = Identity(text);
        message.ReadString(text);
        read.mFields.companyAccountIdentity = CompanyAccountIdentity(text);
        message.ReadString(read.mFields.userType);
        message.ReadString(read.mFields.logonPath);
        message.ReadString(read.mFields.displayName);
        message.ReadString(text);
        read.mFields.userRights = valueOf(text, Missing_Privileges);
        message.ReadSignedInt(read.mFields.windowsSessionId);
        message.ReadString(text);
        read.mFields.strategy = valueOf(text, Follow_User);
        message.ReadString(text);
        read.mUuid = UUID(text);
        if (versionReaches(recordVersion, "1.1"))
            message.ReadString(read.mFields.accountName);
        if (versionReaches(recordVersion, "1.2")) {
            uint32_t os = 0;
            message.ReadUnsignedInt(os);
            read.mFields.os = os <= melko::osDontCare ? melko::_OS(os) : melko::osUnknown;
        }
    }
    *this = read;
}

} // namespace application::dm
