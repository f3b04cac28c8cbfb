#pragma once
// The frozen copy of a support case that the company's support-case archive keeps once the
// case leaves the live list: record "InquiryArchived" 1.1, stored compressed under one key per
// case. It holds no reference to a live object; every value a view or a restore needs later is
// copied into it, and it never changes after it is made or read. Made with new and not
// registered in the repository, so its own identity stays unset. Main thread only: the
// repository answers create there, and createArchive and dearchive touch the live case, its
// chats and its description there.

#include "ErrorID.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/DomainEnumerations.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class Inquiry;
class InquiryRdModelProjection;

class InquiryArchived : public DomainObject, public DO_Shortcuts {
public:
    // Exactly one of the first two flags is set, at most one of the last two.
    enum StateFlag : uint32_t { NeverAssigned = 1, WasOrIsAssigned = 2, Closed = 4, Erased = 8 };
    using Values = ServerDO::Values;
    using Made = boost::function<void(const SmartPtr<InquiryArchived>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using Model = SmartPtr<InquiryRdModelProjection>;

    static std::string type() { return "InquiryArchived"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.1"; }

    // Asks the repository for the case's read model and answers the archive made from both;
    // a failed request hands its code unchanged to failure (an empty one drops it) and makes
    // no archive. made must not be empty.
    static void create(const Made& made, const Failure& failure, service::DO_Repository* repository,
                       const SmartPtr<Inquiry>& inquiry);
    static void onRdModelCreationSuccess(const Model& model, const Made& made, const SmartPtr<Inquiry>& inquiry);
    static void onRdModelCreationFailed(hx::ErrorID error, const Failure& failure);
    // The case's own values, and only with a model its chats, notes, description content and
    // persistent keys; without one those stay empty.
    static SmartPtr<InquiryArchived> createArchive(const Model& model, const SmartPtr<Inquiry>& inquiry);
    // Writes the archived chats, notes, description content and persistent keys into the case
    // recreated from this archive, through its read model. Whatever the model lacks is passed
    // over, the others are still restored; an empty model restores nothing.
    void dearchive(const Model& model) const;

    const std::string& inquiryIdentity() const { return mFields.identity; }
    const DateTime& creationTime() const { return mFields.creationTime; }
    const std::string& customerName() const { return mFields.customerName; }
    // Both reserver names are empty when the case was not reserved.
    const std::string& reserverLogonName() const { return mFields.reserverLogonName; }
    const std::string& reserverAccountName() const { return mFields.reserverAccountName; }
    const std::string& descriptionTitle() const { return mFields.descriptionTitle; }
    uint32_t inquiryId() const { return mFields.inquiryId; }
    ReasonOfInquiryCreation reasonOfCreation() const { return mFields.reasonOfCreation; }
    uint32_t stateFlags() const { return mFields.stateFlags; }
    bool hasStateFlag(StateFlag flag) const { return (mFields.stateFlags & flag) != 0; }
    const std::string& customerCompanyName() const { return mFields.customerCompanyName; }
    const std::string& customerPhone() const { return mFields.customerPhone; }
    const ChatRecord& chatRecord() const { return mFields.chat; }
    const ChatRecord& historyRecord() const { return mFields.history; }
    const ChatRecord& notesRecord() const { return mFields.notes; }
    // Every persistent key of the case but its chat, history, notes and description identities
    // and the keys that are expiring by nature (presence, assignment, session link), so that a
    // restored case never gets those back.
    const Values& persistentValues() const { return mFields.persistentValues; }
    const std::string& descriptionContent() const { return mFields.descriptionContent; }
    const DateTime& lastAssignedSessionEndTime() const { return mFields.lastAssignedSessionEndTime; }
    // Not part of the record: empty for an archive read back from storage.
    const std::string& customerId() const { return mCustomerId; }

    // Complex type "InquiryArchived": the version, then the seventeen fields in the order of
    // the members of Fields. The two times are the message's date-time items, which carry no
    // milliseconds in JSON.
    void serialize(sl::Message& message) const;
    // The last session end time is read from records of 1.1 on (or "*"); an older record
    // leaves it 0, and items a newer version appends are not read. Throws, leaving the archive
    // as it was, when the record does not read.
    void deserialize(sl::Message& message);

private:
    // 2 when a supporter was or is assigned, else 1; a case no longer open adds 8 when erased,
    // else 4.
    static uint32_t stateFlagsOf(const Inquiry& inquiry);
    void copyFromModel(const InquiryRdModelProjection& model);

    struct Fields {
        std::string identity;
        DateTime creationTime;
        std::string customerName;
        std::string reserverLogonName;
        std::string descriptionTitle;
        uint32_t inquiryId = 0;
        ReasonOfInquiryCreation reasonOfCreation = Unknown_Reason;
        uint32_t stateFlags = 0;
        std::string reserverAccountName;
        std::string customerCompanyName;
        std::string customerPhone;
        ChatRecord chat;
        ChatRecord history;
        ChatRecord notes;
        Values persistentValues;
        std::string descriptionContent;
        DateTime lastAssignedSessionEndTime;
    };

    Fields mFields;
    std::string mCustomerId;
};

} // namespace application::dm
