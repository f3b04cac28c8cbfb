// Participant entries, owner descriptions and reason names as other clients store them in a
// support case's record: the whole input is read as each record in both message encodings,
// as an owner stored in a supporter key, and as a reason name. A read either ends in the
// message's error, leaving the record as it was, or gives a record whose written text reads
// back to itself; a name reads as a listed reason or as the caller's fallback.
#include "domainmodel/ServerDO.h"
#include "domainmodel/inquiry/ClientInInquiryDescriptions.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "tools/TextConversion.h"

#include "presentation/JsonMessage.h"
#include "presentation/XmlMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

using namespace application::dm;

namespace {

template <class R> std::string written(const R& record)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    record.serialize(*message);
    return message->asCompactString();
}

// Whether the record read the text; a refused text must leave it as it was.
template <class R, class Encoding> bool read(const std::string& text, R& record)
{
    const std::string before = written(record);
    try {
        SmartPtr<Encoding> message(new Encoding);
        message->reset(text);
        record.deserialize(*message);
        return true;
    } catch (const std::exception&) {
        if (written(record) != before)
            std::abort();
        return false;
    }
}

// What a record read writes a text that reads back to the same text.
template <class R> void expectStableText(const R& record)
{
    const std::string once = written(record);
    SmartPtr<R> copy(new R);
    if (!read<R, sl::JsonMessage>(once, *copy) || written(*copy) != once)
        std::abort();
}

template <class Encoding> void readParticipant(const std::string& text)
{
    SmartPtr<ClientInInquiryDescription> entry(new ClientInInquiryDescription);
    entry->setAvailable();
    if (!read<ClientInInquiryDescription, Encoding>(text, *entry))
        return;
    if (entry->isAvailable())
        std::abort();
    expectStableText(*entry);
    const ClientInInquiryDescriptions list({entry, ClientInInquiryDescription::Ptr(new ClientInInquiryDescription)});
    list.oldestEntry();
    list.findSimilar(entry);
    if (list.findExact(entry) != entry || list.find(entry->userIdentity()) != entry)
        std::abort();
    entry->isWithinInquiry();
}

// Every accessor, also on an owner without description.
void useOwner(const OwnerOfInquiryDescription::Ptr& owner)
{
    owner->isSameUser(owner);
    owner->isSameUser(owner->userIdentity());
    owner->isSameUser(owner->accountName());
    owner->displayName();
    owner->logonName();
    owner->isSupporter();
    owner->computerIdentity();
    owner->companyAccountIdentity();
    owner->uuid();
}

template <class Encoding> void readOwner(const std::string& text)
{
    OwnerOfInquiryDescription::Ptr owner(new OwnerOfInquiryDescription);
    if (!read<OwnerOfInquiryDescription, Encoding>(text, *owner))
        return;
    useOwner(owner);
    if (owner->lastingUserDescription())
        expectStableText(*owner);
}

// The way a support case reads its supporter keys.
void readStoredOwner(const std::string& text)
{
    OwnerOfInquiryDescription::Ptr owner;
    if (ServerDO::readValue(text, &owner) && owner)
        useOwner(owner);
}

template <class Reason> void readReasonName(const std::string& text, Reason last)
{
    const Reason failed = Reason(-1), empty = Reason(-2);
    const Reason reason = hx::fromString(text, failed, empty);
    if (reason == empty ? !text.empty() : reason == failed ? text.empty() : reason < 0 || reason > last)
        std::abort();
    if (reason >= 0 && hx::fromString(hx::toString(reason), failed, empty) != reason)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    readParticipant<sl::JsonMessage>(text);
    readParticipant<sl::XmlMessage>(text);
    readOwner<sl::JsonMessage>(text);
    readOwner<sl::XmlMessage>(text);
    readStoredOwner(text);
    readReasonName(text, JoinByClientAgain);
    readReasonName(text, NumberReasons);
    return 0;
}
