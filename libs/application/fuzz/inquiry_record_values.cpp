// Values of a support case's record as other clients store them: the whole input is the value
// of every typed key at once, and each reader must give the value the text holds or, when the
// text does not read as that type, the default of an absent key. The input is also a key name
// of a record copied for the archive and restored, which must never carry a key that is
// expiring by nature. Each typed key is one row of the table.
#include "domainmodel/ServerDO.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionArchive.h"
#include "domainmodel/values/DateTime.h"
#include "tools/TextConversion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

// A case whose customers this target does not touch.
class ReadCase : public Inquiry {
public:
    void attendVeryFirstTime(const SmartPtr<User>&, const Done&, const Failure&) override {}
    void leaveByClientItself(const SmartPtr<User>&, const Done&, const Failure&) override {}
};

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The reader gives the parsed value, or the fallback when the text does not parse as T.
template <class T> void readsAsValueOr(const std::string& text, const T& read, const T& fallback)
{
    T parsed = fallback;
    require(read == (ServerDO::readValue(text, &parsed) ? parsed : fallback));
}

void checkState(const Inquiry& inquiry, const std::string& text)
{
    readsAsValueOr(text, inquiry.explicitState(), OpenInquiry);
    require(inquiry.isOpen() == (inquiry.explicitState() == OpenInquiry));
    require(inquiry.isErased() == (inquiry.explicitState() == ErasedInquiry));
}

void checkNumber(const Inquiry& inquiry, const std::string& text)
{
    readsAsValueOr(text, inquiry.id(), 0u);
}

void checkReason(const Inquiry& inquiry, const std::string& text)
{
    readsAsValueOr(text, inquiry.reasonOfCreation(), Unknown_Reason);
    inquiry.reasonOfCreationIsAnSupportCase();
    inquiry.reasonOfCreationIsA_Session();
}

// Any of the three date-time forms: UTC with milliseconds, local with zone offset, local.
void checkCreationTime(const Inquiry& inquiry, const std::string& text)
{
    readsAsValueOr(text, inquiry.creationTime(), DateTime());
}

void checkStamp(const Inquiry& inquiry, const std::string& text)
{
    readsAsValueOr(text, inquiry.lastModified(), DateTime());
}

// A supporter role's cache holds a description exactly when the text reads as one.
void checkRole(const Inquiry::Owner& cached, const std::string& text)
{
    OwnerOfInquiryDescription parsed;
    require(static_cast<bool>(cached) == ServerDO::readValue(text, &parsed));
    if (cached)
        cached->isSameUser(cached);
}

void checkRoles(const Inquiry& inquiry, const std::string& text)
{
    for (const Inquiry::Owner& role : {inquiry.assignedSupporter(), inquiry.lastAssignedSupporter(),
                                       inquiry.veryFirstSupporter(), inquiry.reserver()})
        checkRole(role, text);
    require(inquiry.isNew() == !inquiry.veryFirstSupporter());
    require(inquiry.isUnclaimed() == (!inquiry.reserver() && !inquiry.assignedSupporter()));
    require(!inquiry.lostAssignedSupporter()); // an assigned supporter is never lost
    inquiry.isReservedFor(std::string("bo@x"));
    inquiry.isReservedFor(UserIdentity("H/Supporter~1"));
}

// An archive exactly when the text reads as one, and then always with a configuration.
void checkArchive(const Inquiry& inquiry, const std::string& text)
{
    SessionArchive parsed;
    const SmartPtr<SessionArchive> archive = inquiry.sessionArchive();
    require(static_cast<bool>(archive) == ServerDO::readValue(text, &parsed));
    if (archive)
        require(static_cast<bool>(archive->configuration()));
}

void checkOpenTag(const Inquiry& inquiry, const std::string& text)
{
    readsAsValueOr(text, inquiry.isTaggedForHavingRemoteAccess(), false);
}

// Decimal texts: a missing or unreadable number is the default.
void checkPolicies(const Inquiry& inquiry, const std::string& text)
{
    require(inquiry.computerIoDevicePolicyOfShowingUser() == hx::fromString<int32_t>(text, 17, 17));
    require(inquiry.sessionEndPolicyOfShowingUser() == hx::fromString<int32_t>(text, 0, 0));
}

// An end time that does not read, or reads as the zero time (a text that is no date), is now.
void checkSessionEnd(const Inquiry& inquiry, const std::string& text)
{
    DateTime parsed;
    if (ServerDO::readValue(text, &parsed) && !parsed.empty())
        require(inquiry.lastAssignedSessionTime() == parsed);
    else
        require(inquiry.lastAssignedSessionTime().seconds > 0);
}

// The case-number counter of the case lists: the text's number, or 1 when it does not read,
// and the next call one more, so that the process never hands out a number twice in a row.
void checkCounter(const Inquiry&, const std::string& text)
{
    SmartPtr<InquiriesImpl> list(new InquiriesImpl);
    list->combine({{"InquiryIDCounter~Option", text}}, "1.0");
    const uint32_t first = list->getInquiryID_AndRaiseIt();
    readsAsValueOr(text, first, 1u);
    require(list->getInquiryID_AndRaiseIt() == first + 1);
    require(list->inquiryTreatments().empty());
}

// The customer information reads exactly when the text is its record, and its fields follow.
void checkClientInformation(const Inquiry& inquiry, const std::string& text)
{
    Inquiry::InquiryClientInformation parsed;
    const auto information = inquiry.clientInformation();
    require(static_cast<bool>(information) == ServerDO::readValue(text, &parsed));
    require(inquiry.descriptionClientName() == (information ? information->name : std::string()));
    require(inquiry.password() == text);
}

// A participant key is cached exactly when its text reads as an entry.
void checkParticipant(const Inquiry& inquiry, const std::string& text)
{
    ClientInInquiryDescription parsed;
    const bool readable = ServerDO::readValue(text, &parsed);
    require(inquiry.getClients().size() == (readable ? 1u : 0u));
    inquiry.assignedClient();
    inquiry.clientsWithinInquiry();
}

struct TypedKey {
    std::vector<const char*> keys;
    void (*check)(const Inquiry&, const std::string&);
};

const std::vector<TypedKey>& typedKeys()
{
    static const std::vector<TypedKey> table{
        {{"ExplicitState"}, checkState},
        {{"InquiryId"}, checkNumber},
        {{"ReasonOfCreation"}, checkReason},
        {{"CreationTime"}, checkCreationTime},
        {{"lastmodified"}, checkStamp},
        {{"cAssignedTo", "cLastAssignedTo", "cFormerSupporter", "cReservedBy"}, checkRoles},
        {{"SessionArchive"}, checkArchive},
        {{"cHasRemoteAccessOpen"}, checkOpenTag},
        {{"cIODevicesPolicy", "cShowingUserEndPolicy"}, checkPolicies},
        {{"cEndTimeOfLastAssignedSession"}, checkSessionEnd},
        {{"InquiryIDCounter~Option"}, checkCounter},
        {{"cClientInformation", "cPswd"}, checkClientInformation},
        {{"ClientInInquiryDescription~u1"}, checkParticipant},
    };
    return table;
}

void readEveryTypedKey(const std::string& text)
{
    ServerDO::Values values;
    for (const TypedKey& row : typedKeys())
        for (const char* key : row.keys)
            values[key] = text;
    SmartPtr<ReadCase> inquiry(new ReadCase);
    inquiry->combine(values, "1.0");
    for (const TypedKey& row : typedKeys())
        row.check(*inquiry, text);
}

bool identityKey(const std::string& key)
{
    return key == "AssignedChat" || key == "AssignedHistory" || key == "SupportNotes" || key == "Description";
}

bool expiringByNature(const std::string& key)
{
    return key == "cAssignedTo" || key == "AssignedRemoteAccess" || key.rfind("UserIdentity~", 0) == 0;
}

// The input as a key name: the archive copy and a restore from it leave out the expiring keys.
void copyForTheArchive(const std::string& key)
{
    SmartPtr<ReadCase> original(new ReadCase);
    original->combine({{key, "v"}, {"AssignedChat", "Chat~1"}}, "1.0");
    const ServerDO::Values copy = original->getPersistantValuesExceptIdentities();
    require(!copy.count("AssignedChat"));
    require(copy.count(key) == (!expiringByNature(key) && !identityKey(key)));

    SmartPtr<ReadCase> restored(new ReadCase);
    restored->setPersistantValues({{key, "v"}});
    for (const std::string& written : restored->get())
        require(!expiringByNature(written));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    readEveryTypedKey(text);
    copyForTheArchive(text);
    return 0;
}
