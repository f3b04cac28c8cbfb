// The customer side of a support case: participant keys, presence keys, the participant cache,
// joining and leaving with the computer's case list, the customer information and the session
// password.
#include "domainmodel/inquiry/Inquiry.h"

#include "domainmodel/computer/ComputerInquiries.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/user/User.h"
#include "presentation/JsonMessage.h"
#include "presentation/Message.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Posting.h"

namespace application::dm {

namespace {

const char* const cParticipant = "ClientInInquiryDescription";
const char* const cPresence = "UserIdentity";
const char* const cClientInformation = "cClientInformation";
const char* const cPassword = "cPswd";

std::string participantKey(const Inquiry::Entry& entry)
{
    return ServerDO::createKey(cParticipant, entry->uuid());
}

std::string presenceKey(const Inquiry::Entry& entry)
{
    return ServerDO::createKey(cPresence, entry->uuid());
}

// Answers are never given inside the call that asked.
void later(const boost::function<void()>& call)
{
    if (call)
        hx::threading::post2current(hx::delegate::makeFunctorBox(call));
}

void answerDone(const Inquiry::Done& done)
{
    later(done);
}

void answerMissing(const Inquiry::Failure& failure)
{
    if (failure)
        later([failure] { failure(hx::hx_DoesNotExists); });
}

} // namespace

// Queries -----------------------------------------------------------------------------------------

ClientInInquiryDescriptions Inquiry::clientsWithinInquiry() const
{
    Entries within;
    for (const Entry& entry : getClients())
        if (entry->isWithinInquiry())
            within.push_back(entry);
    return ClientInInquiryDescriptions(within);
}

Inquiry::Entry Inquiry::find(const SmartPtr<User>& user) const
{
    return ClientInInquiryDescriptions(getClients()).find(user);
}

Inquiry::Entry Inquiry::find(const UserIdentity& identity) const
{
    return ClientInInquiryDescriptions(getClients()).find(identity);
}

bool Inquiry::isClientOfInquiry(const SmartPtr<User>& user) const
{
    return static_cast<bool>(clientsWithinInquiry().find(user));
}

bool Inquiry::isClientOfInquiry(const UserIdentity& identity) const
{
    return clientsWithinInquiry().contains(identity);
}

bool Inquiry::isAvailable(const Entry& entry) const
{
    return entry && values().count(presenceKey(entry)) != 0;
}

UserIdentity Inquiry::assignedClient() const
{
    const Entry oldest = ClientInInquiryDescriptions(getClients()).oldestEntry();
    return oldest && oldest->isAvailable() ? oldest->userIdentity() : UserIdentity();
}

// An unreadable participant key counts as absent, as any unreadable value does. The keys
// matching "ClientInInquiryDescription~*" are one run of the ordered record.
void Inquiry::updateClientCache()
{
    const std::string prefix = std::string(cParticipant) + "~";
    Entries entries;
    std::map<std::string, std::pair<std::string, Entry>> read;
    for (auto at = values().lower_bound(prefix); at != values().end() && at->first.compare(0, prefix.size(), prefix) == 0;
         ++at) {
        const Entry original = readEntry(at->first, at->second);
        if (!original)
            continue;
        read.emplace(at->first, std::make_pair(at->second, original));
        Entry entry = original->copy();
        if (isAvailable(entry))
            entry->setAvailable();
        entries.push_back(entry);
    }
    mReadEntries.swap(read);
    mClients.swap(entries);
}

Inquiry::Entry Inquiry::readEntry(const std::string& key, const std::string& text) const
{
    const auto known = mReadEntries.find(key);
    if (known != mReadEntries.end() && known->second.first == text)
        return known->second.second;
    Entry entry(new ClientInInquiryDescription);
    return readValue(text, entry.get()) ? entry : Entry();
}

// Joining and leaving -----------------------------------------------------------------------------

void Inquiry::attendVeryFirstTime(const SmartPtr<User>& user, const Done& done, const Failure& failure)
{
    Entry entry = find(user);
    if (!entry)
        entry = ClientInInquiryDescription::createByUser(user);
    entry->joinReason(JoinByClientVeryFirstTime);
    entry->leaveReason(UnknownLeaveReason);
    entry->userIdentity(UserIdentity(user->getAddr()));
    entry->initialJoinDateTime(DateTime(serverTime()));
    attend(entry, done, failure);
}

void Inquiry::renewAttendance(const SmartPtr<User>& user, const Done& done, const Failure& failure)
{
    const Entry entry = find(user);
    if (!entry)
        return answerMissing(failure);
    entry->joinReason(JoinByClientAgain);
    entry->leaveReason(UnknownLeaveReason);
    entry->userIdentity(UserIdentity(user->getAddr()));
    attend(entry, done, failure);
}

void Inquiry::pauseAttendance(const SmartPtr<User>& user, LeaveInquiryReason reason, const Done& done,
                              const Failure& failure)
{
    const Entry entry = find(user);
    if (!entry)
        return answerMissing(failure);
    entry->leaveReason(reason);
    attend(entry, done, failure);
}

void Inquiry::leaveByClientItself(const SmartPtr<User>& user, const Done& done, const Failure& failure)
{
    const Entry entry = find(user);
    if (!entry)
        return answerMissing(failure);
    entry->leaveReason(LeavedByUser);
    leave(entry, done, failure);
}

void Inquiry::kickedBySupporter(const Entry& entry, const Done& done, const Failure& failure)
{
    if (!entry)
        return answerMissing(failure);
    entry->leaveReason(KickedBySupporter);
    leave(entry, done, failure);
}

void Inquiry::hasToLeaveBecauseOfConsole(const SmartPtr<User>& user, const Done& done, const Failure& failure)
{
    const Entry entry = user ? find(user->userIdentity()) : Entry();
    if (!entry)
        return answerMissing(failure);
    entry->leaveReason(SomebodyLoggedInLocally);
    leave(entry, done, failure);
}

void Inquiry::attend(const Entry& entry, const Done& done, const Failure& failure)
{
    updateUserDescription(entry);
    updateUserIdentity(entry);
    if (entry->isSupporter())
        return answerDone(done);
    // The object stays alive until the list has been found.
    SmartPtr<Inquiry> self(this);
    findComputerInquiries(
        ComputerIdentity(entry->computerIdentity()),
        [self, done, failure](const SmartPtr<ComputerInquiries>& list) {
            self->addThisToComputerInquiries(list, done, failure);
        },
        failure);
}

void Inquiry::leave(const Entry& entry, const Done& done, const Failure& failure)
{
    updateUserDescription(entry);
    if (entry->isSupporter())
        return answerDone(done);
    SmartPtr<Inquiry> self(this);
    findComputerInquiries(
        ComputerIdentity(entry->computerIdentity()),
        [self, done](const SmartPtr<ComputerInquiries>& list) { self->removeThisFromComputerInquiries(list, done); },
        failure);
}

void Inquiry::addThisToComputerInquiries(const SmartPtr<ComputerInquiries>& list, const Done& done, const Failure&)
{
    if (list)
        list->addInquiryPersistant(SmartPtr<Inquiry>(this));
    answerDone(done);
}

void Inquiry::removeThisFromComputerInquiries(const SmartPtr<ComputerInquiries>& list, const Done& done)
{
    if (list)
        list->eraseFromList(InquiryIdentity(getIdentity()));
    answerDone(done);
}

// A case whose repository is gone (it shuts down) answers its caller all the same.
void Inquiry::findComputerInquiriesByUser(const SmartPtr<User>& user, const FoundList& found, const Failure& failure)
{
    if (!objectRepository())
        return DistributedDO::postFailure(failure, hx::sl_ObjectIsFinishing);
    objectRepository()->findComputerInquiriesByUser(user, found, failure);
}

void Inquiry::findComputerInquiries(const ComputerIdentity& computer, const FoundList& found, const Failure& failure)
{
    if (!objectRepository())
        return DistributedDO::postFailure(failure, hx::sl_ObjectIsFinishing);
    objectRepository()->findComputerInquiriesByComputerIdentity(computer, found, failure);
}

// Key writers -------------------------------------------------------------------------------------

void Inquiry::updateUserDescription(const Entry& entry)
{
    setPersistantKey(participantKey(entry), valueText(*entry));
}

void Inquiry::updateUserIdentity(const Entry& entry)
{
    const std::string identity = entry->userIdentity();
    if (identity.empty())
        eraseKey(presenceKey(entry));
    else
        setExpiringKey(presenceKey(entry), identity);
    writeLastModified();
}

void Inquiry::eraseUserIdentity(const Entry& entry)
{
    eraseKey(presenceKey(entry));
    writeLastModified();
}

// Customer information and password ---------------------------------------------------------------

SmartPtr<Inquiry::InquiryClientInformation> Inquiry::clientInformation() const
{
    return readRecord<InquiryClientInformation>(cClientInformation);
}

void Inquiry::clientInformation(const SmartPtr<InquiryClientInformation>& information)
{
    if (!information)
        return;
    setPersistantKey(cClientInformation, valueText(*information));
    writeLastModified();
}

void Inquiry::setDescriptionValues(const SmartPtr<InquiryDescription>& description, const std::string& text,
                                   const SmartPtr<InquiryClientInformation>& information)
{
    clientInformation(information);
    if (!description)
        return;
    description->description(text);
    description->updateContentToServerIfChanged();
    set(description);
}

std::string Inquiry::descriptionClientCompanyName() const
{
    const auto information = clientInformation();
    return information ? information->companyName : std::string();
}

std::string Inquiry::descriptionClientName() const
{
    const auto information = clientInformation();
    return information ? information->name : std::string();
}

std::string Inquiry::descriptionClientPhone() const
{
    const auto information = clientInformation();
    return information ? information->phone : std::string();
}

std::string Inquiry::descriptionClientId() const
{
    const auto information = clientInformation();
    return information ? information->customerNumber : std::string();
}

std::string Inquiry::password() const
{
    return get(cPassword);
}

void Inquiry::password(const std::string& text)
{
    setPersistantKey(cPassword, text);
}

// Immediate answers -------------------------------------------------------------------------------

void Inquiry::notifyFailure(const Failure& failure, hx::ErrorID error)
{
    if (failure)
        failure(error);
}

void Inquiry::notifySuccess(const boost::function<void(const std::string&)>& success)
{
    if (success)
        success(sl::JsonMessage().asCompactString());
}

// Customer information record ---------------------------------------------------------------------

SmartPtr<Inquiry::InquiryClientInformation> Inquiry::InquiryClientInformation::create(
    const std::string& companyName, const std::string& name, const std::string& phone,
    const std::string& customerNumber)
{
    SmartPtr<InquiryClientInformation> made(new InquiryClientInformation);
    made->companyName = companyName;
    made->name = name;
    made->phone = phone;
    made->customerNumber = customerNumber;
    return made;
}

void Inquiry::InquiryClientInformation::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "InquiryClientInformation");
    message.WriteString(getVersion());
    message.WriteString(companyName);
    message.WriteString(name);
    message.WriteString(phone);
    message.WriteString(customerNumber);
}

void Inquiry::InquiryClientInformation::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    std::string version;
    message.ReadString(version);
    message.ReadString(companyName);
    message.ReadString(name);
    message.ReadString(phone);
    message.ReadString(customerNumber);
}

} // namespace application::dm
