#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"

#include "Reflection.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/Message.h"

namespace application::dm {

namespace {

LastingUserDescription::Ptr describedBy(const UserIdentity& user)
{
    LastingUserDescription::Fields fields;
    fields.userIdentity = user;
    return LastingUserDescription::create(fields);
}

} // namespace

OwnerOfInquiryDescription::OwnerOfInquiryDescription() : mDescription(new LastingUserDescription) {}

OwnerOfInquiryDescription::OwnerOfInquiryDescription(const UserIdentity& user) : mDescription(describedBy(user)) {}

OwnerOfInquiryDescription::OwnerOfInquiryDescription(const LastingUserDescription::Ptr& description)
    : mDescription(description)
{
}

OwnerOfInquiryDescription::Ptr OwnerOfInquiryDescription::createBySupporter(const SmartPtr<Supporter>& supporter)
{
    return Ptr(new OwnerOfInquiryDescription(LastingUserDescription::createByUser(SmartPtr<User>(supporter.get()))));
}

OwnerOfInquiryDescription::Ptr OwnerOfInquiryDescription::createByRegisteredSupporter(
    const std::string& displayName, const std::string& accountName, const CompanyAccountIdentity& account)
{
    return Ptr(new OwnerOfInquiryDescription(
        LastingUserDescription::createByRegisteredSupporter(displayName, accountName, account)));
}

const LastingUserDescription& OwnerOfInquiryDescription::description() const
{
    // Never changed, so every thread may read it.
    static const LastingUserDescription blank;
    return mDescription ? *mDescription : blank;
}

void OwnerOfInquiryDescription::userIdentity(const UserIdentity& identity)
{
    if (mDescription)
        mDescription->userIdentity(identity);
}

bool OwnerOfInquiryDescription::isSameUser(const Ptr& other) const
{
    return other && mDescription && mDescription->isSameUser(other->mDescription);
}

bool OwnerOfInquiryDescription::isSameUser(const SmartPtr<User>& user) const
{
    return mDescription && mDescription->isSameUser(user);
}

bool OwnerOfInquiryDescription::isSameUser(const UserIdentity& identity) const
{
    return mDescription && mDescription->isSameUser(identity);
}

bool OwnerOfInquiryDescription::isSameUser(const std::string& accountName) const
{
    return description().accountName() == accountName;
}

void OwnerOfInquiryDescription::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "OwnerOfInquiryDescription");
    message.WriteString(getVersion());
    // The message's null object stands for a missing description.
    auto* description = const_cast<LastingUserDescription::Ptr*>(&mDescription);
    sl::RpcProperty<LastingUserDescription::Ptr>::serialize(message, description);
    mInitialJoin.serialize(message);
}

void OwnerOfInquiryDescription::deserialize(sl::Message& message)
{
    LastingUserDescription::Ptr description;
    DateTime joined;
    {
        sl::Message::ReadComplexType complex(message);
        std::string version;
        message.ReadString(version);
        sl::RpcProperty<LastingUserDescription::Ptr>::deserialize(&description, message);
        joined.deserialize(message);
    }
    mDescription = description;
    mInitialJoin = joined;
}

} // namespace application::dm
