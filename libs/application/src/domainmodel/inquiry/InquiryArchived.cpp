#include "domainmodel/inquiry/InquiryArchived.h"

#include "Reflection.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/values/RecordVersion.h"
#include "presentation/Message.h"
#include "service/DO_Repository.h"

namespace application::dm {

namespace {

using ValuesProperty = sl::RpcProperty<InquiryArchived::Values>;

hx::time::DateTime readDateTime(sl::Message& message)
{
    hx::time::DateTime time;
    message.ReadDateTime(time);
    return time;
}

void restoreChat(const SmartPtr<Chat>& chat, const ChatRecord& record)
{
    if (chat)
        chat->setChatRecord(record);
}

} // namespace

void InquiryArchived::create(const Made& made, const Failure& failure, service::DO_Repository* repository,
                             const SmartPtr<Inquiry>& inquiry)
{
    repository->createInquiryRdModelProjection(
        inquiry,
        [made, inquiry](const SmartPtr<DomainObject>& found) {
            onRdModelCreationSuccess(Model(dynamic_cast<InquiryRdModelProjection*>(found.get())), made, inquiry);
        },
        [failure](hx::ErrorID error) { onRdModelCreationFailed(error, failure); });
}

void InquiryArchived::onRdModelCreationSuccess(const Model& model, const Made& made, const SmartPtr<Inquiry>& inquiry)
{
    made(createArchive(model, inquiry));
}

void InquiryArchived::onRdModelCreationFailed(hx::ErrorID error, const Failure& failure)
{
    if (failure)
        failure(error);
}

SmartPtr<InquiryArchived> InquiryArchived::createArchive(const Model& model, const SmartPtr<Inquiry>& inquiry)
{
    SmartPtr<InquiryArchived> archive(new InquiryArchived);
    Fields& f = archive->mFields;
    f.customerName = inquiry->descriptionClientName();
    f.customerCompanyName = inquiry->descriptionClientCompanyName();
    f.customerPhone = inquiry->descriptionClientPhone();
    archive->mCustomerId = inquiry->descriptionClientId();
    if (const Inquiry::Owner reserver = inquiry->reserver()) {
        f.reserverLogonName = reserver->logonName();
        f.reserverAccountName = reserver->accountName();
    }
    f.inquiryId = inquiry->id();
    f.descriptionTitle = inquiry->descriptionTitle();
    f.creationTime = inquiry->creationTime();
    f.lastAssignedSessionEndTime = inquiry->lastAssignedSessionTime();
    f.identity = inquiry->getIdentity();
    f.reasonOfCreation = inquiry->reasonOfCreation();
    if (model)
        archive->copyFromModel(*model);
    f.stateFlags = stateFlagsOf(*inquiry);
    return archive;
}

void InquiryArchived::copyFromModel(const InquiryRdModelProjection& model)
{
    mFields.chat = model.assignedChatRecords();
    mFields.history = model.assignedHistoryRecords();
    mFields.notes = model.supportNotesRecords();
    if (const SmartPtr<InquiryDescription> description = model.description())
        mFields.descriptionContent = description->description();
    if (const SmartPtr<Inquiry> inquiry = model.inquiry())
        mFields.persistentValues = inquiry->getPersistantValuesExceptIdentities();
}

uint32_t InquiryArchived::stateFlagsOf(const Inquiry& inquiry)
{
    uint32_t flags = inquiry.wasOrIsAssigned() ? WasOrIsAssigned : NeverAssigned;
    if (!inquiry.isOpen())
        flags |= inquiry.isErased() ? Erased : Closed;
    return flags;
}

void InquiryArchived::dearchive(const Model& model) const
{
    if (!model)
        return;
    restoreChat(model->assignedChat(), mFields.chat);
    restoreChat(model->assignedHistory(), mFields.history);
    restoreChat(model->supportNotes(), mFields.notes);
    if (const SmartPtr<InquiryDescription> description = model->description()) {
        description->description(mFields.descriptionContent);
        description->updateContentToServerIfChanged();
    }
    if (const SmartPtr<Inquiry> inquiry = model->inquiry())
        inquiry->setPersistantValues(mFields.persistentValues);
}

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
