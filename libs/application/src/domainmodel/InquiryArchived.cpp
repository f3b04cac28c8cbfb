#include "domainmodel/InquiryArchived.h"

#include "Reflection.h"
#include "domainmodel/RecordVersion.h"
#include "presentation/Message.h"

namespace application::dm {

namespace {

using ValuesProperty = sl::RpcProperty<InquiryArchived::Values>;

hx::time::DateTime readDateTime(sl::Message& message)
{
    hx::time::DateTime time;
    message.ReadDateTime(time);
    return time;
}

} // namespace

void InquiryArchived::serialize(sl::Message& message) const
{
    const Fields& f = mFields;
    sl::Message::WriteComplexType complex(message, getType().c_str());
    message.WriteString(getVersion());
    message.WriteString(f.identity);
    message.WriteDateTime(f.creationTime);
    message.WriteString(f.customerName);
    message.WriteString(f.reserverLogonName);
    message.WriteString(f.descriptionTitle);
    message.WriteUnsignedInt(f.inquiryId);
    message.WriteUnsignedInt(static_cast<uint32_t>(f.reasonOfCreation));
    message.WriteUnsignedInt(f.stateFlags);
    message.WriteString(f.reserverAccountName);
    message.WriteString(f.customerCompanyName);
    message.WriteString(f.customerPhone);
    f.chat.serialize(message);
    f.history.serialize(message);
    f.notes.serialize(message);
    ValuesProperty::serialize(message, const_cast<Values*>(&f.persistentValues));
    message.WriteString(f.descriptionContent);
    message.WriteDateTime(f.lastAssignedSessionEndTime);
}

void InquiryArchived::deserialize(sl::Message& message)
{
    Fields f;
    {
        sl::Message::ReadComplexType complex(message);
        std::string versionText;
        message.ReadString(versionText);
        const melko::VersionInfo version = melko::VersionInfo::createMinVersion(versionText);
        message.ReadString(f.identity);
        f.creationTime = DateTime(readDateTime(message));
        message.ReadString(f.customerName);
        message.ReadString(f.reserverLogonName);
        message.ReadString(f.descriptionTitle);
        message.ReadUnsignedInt(f.inquiryId);
        uint32_t reason = 0;
        message.ReadUnsignedInt(reason);
        f.reasonOfCreation = static_cast<ReasonOfInquiryCreation>(reason);
        message.ReadUnsignedInt(f.stateFlags);
        message.ReadString(f.reserverAccountName);
        message.ReadString(f.customerCompanyName);
        message.ReadString(f.customerPhone);
        f.chat.deserialize(message);
        f.history.deserialize(message);
        f.notes.deserialize(message);
        ValuesProperty::deserialize(&f.persistentValues, message);
        message.ReadString(f.descriptionContent);
        if (versionReaches(version, "1.1"))
            f.lastAssignedSessionEndTime = DateTime(readDateTime(message));
    }
    mFields = std::move(f);
    mCustomerId.clear();
}

} // namespace application::dm
