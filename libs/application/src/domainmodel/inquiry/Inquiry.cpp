/*
 * Keeps a support case as key and value entries of a server record. Plain properties are read from
 * the record on each call, while the four supporter roles are parsed into cached owners. Whatever
 * writes a role key has to run updateSupporterCache afterwards, because the questions about
 * assignment and reservation look only at those owners. A change arriving through notifyChange
 * refreshes the caches before it is passed on. Most setters also renew the lastmodified stamp.
 */
#include "domainmodel/inquiry/Inquiry.h"

#include "domainmodel/ServerTime.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/user/Supporter.h"

namespace application::dm {

namespace {

const char* const cExplicitState = "ExplicitState";
const char* const cInquiryId = "InquiryId";
const char* const cReasonOfCreation = "ReasonOfCreation";
const char* const cCreationTime = "CreationTime";
const char* const cLastModified = "lastmodified";
const char* const cCompanyNameIdentity = "CompanyNameIdentity";
const char* const cDescriptionTitle = "DescriptionTitle";
const char* const cDescription = "Description";
const char* const cAssignedChat = "AssignedChat";
const char* const cAssignedHistory = "AssignedHistory";
const char* const cSupportNotes = "SupportNotes";
// The stored text of the four supporter keys includes the leading c, unlike the keys above. With
// another spelling the roles in records already written would no longer be found.
const char* const cAssignedTo = "cAssignedTo";
const char* const cLastAssignedTo = "cLastAssignedTo";
const char* const cFormerSupporter = "cFormerSupporter";
const char* const cReservedBy = "cReservedBy";
const char* const cAssignedRemoteAccess = "AssignedRemoteAccess";
const std::string cPresencePrefix = "UserIdentity~";

// Keys that only make sense while their writer is online. Another module may have written
// one of them without marking it expiring, so an archive copy must never keep or restore them.
bool isExpiringByNature(const std::string& key)
{
    // cAssignedTo has to match as a whole, so cLastAssignedTo stays in an archive copy. The prefix
    // has 13 characters: "UserIdentity~" followed by anything matches, the 12 characters of
    // "UserIdentity" do not, and an empty key just compares unequal.
    return key == cAssignedTo || key == cAssignedRemoteAccess ||
           key.compare(0, cPresencePrefix.size(), cPresencePrefix) == 0;
}

// Links to the case's chats and description. The company name identity is not among them and
// therefore travels with copied values.
bool isIdentityKey(const std::string& key)
{
    return key == cAssignedChat || key == cAssignedHistory || key == cSupportNotes || key == cDescription;
}

// The owner must be set, as it is dereferenced without a test.
std::string ownerText(const Inquiry::Owner& owner)
{
    return ServerDO::valueText(*owner);
}

} // namespace

Inquiry::~Inquiry()
{
    disconnect_all();
}

void Inquiry::onCreationDone()
{
    ServerDO::onCreationDone();
}

void Inquiry::onShutdownBegin()
{
    disconnect_all();
    ServerDO::onShutdownBegin();
}

void Inquiry::notifyChange()
{
    // The caches come first, so whoever reacts to the change already gets the new supporters from
    // isAssignedTo and isReservedFor.
    updateCache();
    ServerDO::notifyChange();
}

void Inquiry::updateCache()
{
    updateClientCache();
    updateSupporterCache();
}

// Creation data -----------------------------------------------------------------------------

unsigned int Inquiry::id() const
{
    unsigned int number = 0;
    return getAsValue(&number, cInquiryId);
}

void Inquiry::set(unsigned int number)
{
    // An unchanged number writes nothing and so does not renew lastmodified.
    if (number == id())
        return;
    setPersistantKeyAsValue(cInquiryId, number);
    writeLastModified();
}

DateTime Inquiry::creationTime() const
{
    DateTime time;
    return getAsValue(&time, cCreationTime);
}

// Writes without comparing and leaves lastmodified as it was.
void Inquiry::creationTime(const DateTime& time)
{
    setPersistantKeyAsValue(cCreationTime, time);
}

ReasonOfInquiryCreation Inquiry::reasonOfCreation() const
{
    ReasonOfInquiryCreation reason = Unknown_Reason;
    return getAsValue(&reason, cReasonOfCreation);
}

void Inquiry::changeReasonOfCreation(ReasonOfInquiryCreation reason)
{
    if (reason == reasonOfCreation())
        return;
    setPersistantKeyAsValue(cReasonOfCreation, reason);
    writeLastModified();
}

bool Inquiry::reasonOfCreationIsAnSupportCase(ReasonOfInquiryCreation reason)
{
    // Relies on the order of the enumerators: a reason inserted between these two counts as a
    // support case by its position alone.
    return reason >= ClientCreatedSupportCase && reason <= SupporterCreatedSupportCaseFromSession;
}

bool Inquiry::reasonOfCreationIsA_SupportCaseByClient(ReasonOfInquiryCreation reason)
{
    return reason == ClientCreatedSupportCase;
}

bool Inquiry::reasonOfCreationIsA_Session(ReasonOfInquiryCreation reason)
{
    return reason == EmptySessionForRemoteAccess_Or_Presentation || reason == SessionForRemoteHostAccess;
}

CompanyAccountNameIdentity Inquiry::companyNameIdentity() const
{
    return CompanyAccountNameIdentity(get(cCompanyNameIdentity));
}

void Inquiry::set(const CompanyAccountNameIdentity& company)
{
    if (company == get(cCompanyNameIdentity))
        return;
    setPersistantKey(cCompanyNameIdentity, company);
    writeLastModified();
}

// Description and chats -----------------------------------------------------------------------

std::string Inquiry::descriptionTitle() const
{
    return get(cDescriptionTitle);
}

void Inquiry::descriptionTitle(const std::string& title)
{
    if (title == descriptionTitle())
        return;
    setPersistantKey(cDescriptionTitle, title);
    writeLastModified();
}

std::string Inquiry::descriptionIdentity() const
{
    return get(cDescription);
}

void Inquiry::set(const SmartPtr<InquiryDescription>& description)
{
    if (!description || description->getIdentity() == descriptionIdentity())
        return;
    setPersistantKey(cDescription, description->getIdentity());
    writeLastModified();
}

std::string Inquiry::chatIdentity() const
{
    return get(cAssignedChat);
}

std::string Inquiry::historyIdentity() const
{
    return get(cAssignedHistory);
}

std::string Inquiry::notesIdentity() const
{
    return get(cSupportNotes);
}

void Inquiry::chatIdentity(const SmartPtr<Chat>& chat)
{
    writeChatIdentity(cAssignedChat, chat);
}

void Inquiry::historyIdentity(const SmartPtr<Chat>& chat)
{
    writeChatIdentity(cAssignedHistory, chat);
}

void Inquiry::notesIdentity(const SmartPtr<Chat>& chat)
{
    writeChatIdentity(cSupportNotes, chat);
}

void Inquiry::writeChatIdentity(const std::string& key, const SmartPtr<Chat>& chat)
{
    // An empty chat leaves the key alone, so a link can be replaced here but not removed. Writing
    // the same identity again still renews lastmodified.
    if (!chat)
        return;
    setPersistantKey(key, chat->getIdentity());
    writeLastModified();
}

// Explicit state and stamp ----------------------------------------------------------------------

ExplicitInquiryState Inquiry::explicitState() const
{
    ExplicitInquiryState state = OpenInquiry;
    return getAsValue(&state, cExplicitState);
}

bool Inquiry::isOpen() const
{
    return explicitState() == OpenInquiry;
}

bool Inquiry::isErased() const
{
    return explicitState() == ErasedInquiry;
}

// Only an open case is closed; an erased one stays erased. cFormerSupporter survives, so a case
// reopened later has no assigned or reserving supporter but still names its first one.
void Inquiry::close()
{
    if (!isOpen())
        return;
    unassignSupporter();
    unreserveSupporter();
    writeState(ClosedInquiry);
}

// Works from every state, so it also brings back an erased case. The supporters removed by close
// are not restored.
void Inquiry::reOpen()
{
    writeState(OpenInquiry);
}

// Unlike close, this leaves the supporter keys in place.
void Inquiry::erase()
{
    if (!isErased())
        writeState(ErasedInquiry);
}

void Inquiry::writeState(ExplicitInquiryState state)
{
    setPersistantKeyAsValue(cExplicitState, state);
    writeLastModified();
}

DateTime Inquiry::lastModified() const
{
    DateTime time;
    return getAsValue(&time, cLastModified);
}

void Inquiry::writeLastModified()
{
    // Local time with its zone offset and whole seconds, as the other modules write the stamp.
    setPersistantKeyAsValue(cLastModified, serverTime());
}

hx::time::DateTime Inquiry::serverTime() const
{
    return serverTimeOf(serviceRepository());
}

// Archive support ---------------------------------------------------------------------------------

ServerDO::Values Inquiry::getPersistantValuesExceptIdentities() const
{
    // With the identities included, a copy would point to the same chats and description as this
    // case. Of InquiryId, AssignedChat and cAssignedTo, for example, only InquiryId is returned.
    Values values;
    for (const auto& [key, value] : getPersistantValues())
        if (!isIdentityKey(key) && !isExpiringByNature(key))
            values.emplace(key, value);
    return values;
}

void Inquiry::setPersistantValues(const Values& values)
{
    // Identity keys pass here, so values that contain them bring back the links to chats and
    // description.
    Values kept;
    for (const auto& [key, value] : values)
        if (!isExpiringByNature(key))
            kept.emplace(key, value);
    ServerDO::setPersistantValues(kept);
}

// Supporters ------------------------------------------------------------------------------------

void Inquiry::updateSupporterCache()
{
    // The checks below treat an empty field as a role nobody holds.
    mLastAssigned = readRecord<OwnerOfInquiryDescription>(cLastAssignedTo);
    mAssigned = readRecord<OwnerOfInquiryDescription>(cAssignedTo);
    mVeryFirst = readRecord<OwnerOfInquiryDescription>(cFormerSupporter);
    mReserving = readRecord<OwnerOfInquiryDescription>(cReservedBy);
}

void Inquiry::overtakeInquiryBySupporter(const SmartPtr<Supporter>& supporter)
{
    if (!supporter || isAssignedTo(supporter))
        return;
    // Reserving comes first because a change of the reserving user runs unassignSupporter, which
    // would erase the two keys written below. If B takes over a case held by A, A's assignment
    // goes, B gets all three roles, and a cFormerSupporter naming A stays.
    reserveForSupporter(OwnerOfInquiryDescription::createBySupporter(supporter));
    const std::string assigned = ownerText(OwnerOfInquiryDescription::createBySupporter(supporter));
    setExpiringKey(cAssignedTo, assigned);
    setPersistantKey(cLastAssignedTo, assigned);
    updateSupporterCache();
    writeLastModified();
}

void Inquiry::reserveForSupporter(const Owner& owner)
{
    // Reserving again for the same user changes nothing and so keeps his current assignment.
    if (!owner || (mReserving && mReserving->isSameUser(owner)))
        return;
    // Also refreshes the cache, so trySetVeryFirstSupporter tests a current mVeryFirst.
    unassignSupporter();
    setPersistantKey(cReservedBy, ownerText(owner));
    trySetVeryFirstSupporter(owner);
    updateSupporterCache();
    writeLastModified();
}

void Inquiry::reserveForSupporter(const SmartPtr<Supporter>& supporter)
{
    if (supporter)
        reserveForSupporter(OwnerOfInquiryDescription::createBySupporter(supporter));
}

void Inquiry::reserveForSupporter(const std::string& displayName, const std::string& accountName,
                                  const CompanyAccountIdentity& company)
{
    reserveForSupporter(OwnerOfInquiryDescription::createByRegisteredSupporter(displayName, accountName, company));
}

void Inquiry::unassignSupporter()
{
    eraseKey(cAssignedTo);
    // The persistent copy goes too, so that a deliberate release does not look like a supporter
    // who dropped out.
    eraseKey(cLastAssignedTo);
    updateSupporterCache();
    writeLastModified();
}

void Inquiry::unreserveSupporter()
{
    unassignSupporter();
    eraseKey(cReservedBy);
    updateSupporterCache();
    writeLastModified();
}

void Inquiry::updateAssignedSupporter(const SmartPtr<Supporter>& supporter)
{
    if (!supporter)
        return;
    // No test for the same user here: reserveForSupporter returns early for one, so a changed
    // display name would not get through it.
    const Owner owner = OwnerOfInquiryDescription::createBySupporter(supporter);
    // The reserving role now holds this text, and the other two take it over.
    const std::string reserving = ownerText(owner);
    setPersistantKey(cReservedBy, reserving);
    setExpiringKey(cAssignedTo, reserving);
    setPersistantKey(cLastAssignedTo, reserving);
    trySetVeryFirstSupporter(owner);
    updateSupporterCache();
    writeLastModified();
}

void Inquiry::trySetVeryFirstSupporter(const Owner& owner)
{
    // The first supporter is never replaced here. The test uses the cached role, so callers run
    // updateSupporterCache after this call.
    if (!owner || mVeryFirst)
        return;
    setPersistantKey(cFormerSupporter, ownerText(owner));
    writeLastModified();
}

bool Inquiry::isAssignedTo(const SmartPtr<Supporter>& supporter) const
{
    return mAssigned && mAssigned->isSameUser(SmartPtr<User>(supporter.get()));
}

bool Inquiry::isReservedFor(const SmartPtr<Supporter>& supporter) const
{
    return mReserving && mReserving->isSameUser(SmartPtr<User>(supporter.get()));
}

bool Inquiry::isReservedFor(const UserIdentity& user) const
{
    return mReserving && mReserving->isSameUser(user);
}

bool Inquiry::isReservedFor(const std::string& accountName) const
{
    return mReserving && mReserving->isSameUser(accountName);
}

bool Inquiry::lostAssignedSupporter() const
{
    // If B took the case over and his expiring cAssignedTo has gone, the persistent cReservedBy
    // and cLastAssignedTo still name him and the answer is true, once the cache has been
    // refreshed.
    return !mAssigned && mReserving && mReserving->isSameUser(mLastAssigned);
}

} // namespace application::dm
