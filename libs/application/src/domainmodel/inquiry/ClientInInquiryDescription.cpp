#include "domainmodel/inquiry/ClientInInquiryDescription.h"

#include "presentation/Message.h"
#include "startup/ProductEnums.h"
#include "tools/TextConversion.h"

namespace application::dm {

ClientInInquiryDescription::ClientInInquiryDescription() : mDescription(new LastingUserDescription) {}

ClientInInquiryDescription::Ptr ClientInInquiryDescription::copy() const
{
    Ptr made(new ClientInInquiryDescription);
    *made->mDescription = *mDescription;
    made->mInitialJoin = mInitialJoin;
    made->mJoinReason = mJoinReason;
    made->mLeaveReason = mLeaveReason;
    return made;
}

ClientInInquiryDescription::Ptr ClientInInquiryDescription::createByUser(const SmartPtr<User>& user)
{
    Ptr entry(new ClientInInquiryDescription);
    entry->mDescription = LastingUserDescription::createByUser(user);
    entry->mAvailable = true;
    return entry;
}

bool ClientInInquiryDescription::isSameUser(const Ptr& other) const
{
    return other && mDescription->isSameUser(other->mDescription);
}

bool ClientInInquiryDescription::isWithinInquiry() const
{
    return mLeaveReason < LeavedByUser || mLeaveReason > SomebodyLoggedInLocally;
}

void ClientInInquiryDescription::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "ClientInInquiryDescription");
    message.WriteString(getVersion());
    mDescription->serialize(message);
    mInitialJoin.serialize(message);
    message.WriteString(hx::toString(mJoinReason));
    message.WriteString(hx::toString(mLeaveReason));
}

void ClientInInquiryDescription::deserialize(sl::Message& message)
{
    LastingUserDescription::Ptr description(new LastingUserDescription);
    DateTime joined;
    std::string join, leave;
    {
        sl::Message::ReadComplexType complex(message);
        std::string version;
        message.ReadString(version);
        description->deserialize(message);
        joined.deserialize(message);
        message.ReadString(join);
        message.ReadString(leave);
    }
    mDescription = description;
    mInitialJoin = joined;
    mJoinReason = hx::fromString(join, UnknownJoinReason, UnknownJoinReason);
    mLeaveReason = hx::fromString(leave, UnknownLeaveReason, UnknownLeaveReason);
    mAvailable = false;
}

} // namespace application::dm
