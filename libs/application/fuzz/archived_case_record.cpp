// An archived support case as any client may have stored it: the whole input is the record's
// JSON text. It reads as an archive or not at all: a text that does not read leaves a fresh
// archive with its construction values, and one that reads writes back as version 1.1 to a
// text that reads again to itself. The archived read model answers from what was read: its
// state questions follow the flag bits and nothing in it refers to a live object.
#include "domainmodel/ServerDO.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "presentation/JsonMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace application::dm;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

const std::string& freshText()
{
    static const std::string text = ServerDO::valueText(SmartPtr<InquiryArchived>(new InquiryArchived));
    return text;
}

// Reading straight into an archive either succeeds or throws and changes nothing.
void readIntoFreshArchive(const std::string& text)
{
    SmartPtr<InquiryArchived> archive(new InquiryArchived);
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    try {
        message->reset(text);
        archive->deserialize(*message);
    } catch (const std::exception&) {
        require(ServerDO::valueText(archive) == freshText());
    }
}

void answersFollowTheArchive(const SmartPtr<InquiryArchived>& archive)
{
    SmartPtr<InquiryRdModelProjectionArchive> model(new InquiryRdModelProjectionArchive);
    model->set(archive);
    const uint32_t flags = archive->stateFlags();
    require(model->isValid() && model->identity() == archive->inquiryIdentity());
    require(model->isNew() == ((flags & 1) != 0) && model->isUnclaimed() == model->isNew());
    require(model->isReserved() == ((flags & 2) != 0));
    require(model->isFinished() == ((flags & 4) != 0));
    require(model->isErased() == ((flags & 8) != 0));
    require(model->inquiryCanBeLookedAtByUser(SmartPtr<User>()) == !model->isErased());
    require(model->assignedSupporterDisplayName() == archive->reserverLogonName());
    require(model->descriptionClientId().empty());
    require(model->assignedChatRecords().size() == archive->chatRecord().size());
    require(!model->inquiry() && !model->description() && !model->assignedChat());
    require(model->isConnectedToServer() && !model->isActiveInquiry());
    model->reasonOfCreationIsAnSupportCase();
    model->reasonOfCreationIsA_Session();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SmartPtr<InquiryArchived> archive;
    const bool readable = ServerDO::readValue(text, &archive) && archive;
    readIntoFreshArchive(text);
    if (!readable)
        return 0;
    require(archive->customerId().empty());
    const std::string written = ServerDO::valueText(archive);
    require(written.rfind(R"([["1.1",)", 0) == 0);
    SmartPtr<InquiryArchived> again;
    require(ServerDO::readValue(written, &again) && again);
    require(ServerDO::valueText(again) == written);
    answersFollowTheArchive(archive);
    return 0;
}
