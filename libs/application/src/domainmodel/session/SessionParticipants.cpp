// The session's participants, the owning copy's reaction to every change of its support case,
// and the way user events reach the session's chats and log.

#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/User.h"
#include "middleware/common/Addr.h"
#include "rpc/RpcService.h"

#include <algorithm>
#include <utility>

namespace application::dm {

namespace {

// Every log event of the session is posted under this sender.
const char* const cSystemSender = "System";

std::string roleWord(const LastingUserDescription& description)
{
    return description.isSupporter() ? "ROLE_SUPPORTER" : "ROLE_CLIENT";
}

LastingUserDescriptions descriptionsOf(const std::vector<Inquiry::Entry>& clients)
{
    LastingUserDescriptions descriptions;
    for (const Inquiry::Entry& client : clients)
        descriptions.list.push_back(client->lastingUserDescription());
    return descriptions;
}

} // namespace

ClientInInquiryDescriptions SessionImpl::participants() const
{
    return mInquiry ? mInquiry->clientsWithinInquiry() : ClientInInquiryDescriptions();
}

LastingUserDescriptions SessionImpl::participantsWithOwner() const
{
    LastingUserDescriptions descriptions = descriptionsOf(participants().entries());
    if (mInquiry && mInquiry->isAssigned())
        descriptions.list.push_back(getLastingUserDescription(mInquiry->assignedSupporter()));
    return descriptions;
}

LastingUserDescriptions SessionImpl::participantsEverWithOwner() const
{
    if (!mInquiry)
        return {};
    LastingUserDescriptions descriptions = descriptionsOf(mInquiry->getClients());
    if (mInquiry->isAssigned())
        descriptions.list.push_back(getLastingUserDescription(mInquiry->assignedSupporter()));
    return descriptions;
}

// A colleague whom the owner pulled into the case is a participant, but no client: the clients
// are the customers, whose time the meter counts and whose leaving may end the session.
ClientInInquiryDescriptions SessionImpl::clients() const
{
    const ClientInInquiryDescriptions within = participants();
    std::vector<ClientInInquiryDescriptions::Ptr> customers;
    for (const auto& entry : within.entries())
        if (!entry->isSupporter())
            customers.push_back(entry);
    return ClientInInquiryDescriptions(customers);
}

SessionImpl::Description SessionImpl::mainParticipant() const
{
    return getLastingUserDescription(clients().oldestEntry());
}

UserIdentity SessionImpl::mainParticipantIdentity() const
{
    return getIdentity(mainParticipant());
}

bool SessionImpl::hasOneClient() const
{
    return clients().entries().size() == 1;
}

bool SessionImpl::hasClient() const
{
    return !clients().entries().empty();
}

bool SessionImpl::sessionHadAtLeastOneClient() const
{
    return mFirstClientTime != DateTime();
}

bool SessionImpl::lastGuestHasLeftSession() const
{
    return sessionHadAtLeastOneClient() && !hasClient();
}

bool SessionImpl::isSessionOwner(const SmartPtr<User>& user) const
{
    return mSessionOwner && mSessionOwner->isSameUser(user);
}

bool SessionImpl::isSessionParticipant(const SmartPtr<User>& user) const
{
    return participantsWithOwner().contains(user);
}

bool SessionImpl::wasSessionParticipant(const SmartPtr<User>& user) const
{
    return participantsEverWithOwner().contains(user);
}

bool SessionImpl::isInSession(const UserIdentity& identity) const
{
    return isOpen() && participantsWithOwner().contains(identity);
}

bool SessionImpl::hasParticipantInThisProcess() const
{
    const std::string here = rpcService() ? rpcService()->home() : std::string();
    if (here.empty())
        return false;
    const LastingUserDescriptions taking = participantsWithOwner();
    return std::any_of(taking.list.begin(), taking.list.end(), [&here](const Description& participant) {
        return participant && ::service::middleware::Addr(participant->userIdentity()).location() == here;
    });
}

SessionImpl::Description SessionImpl::getLastingUserDescription(const SmartPtr<ClientInInquiryDescription>& client)
{
    return client ? client->lastingUserDescription() : Description();
}

SessionImpl::Description SessionImpl::getLastingUserDescription(const SmartPtr<OwnerOfInquiryDescription>& owner)
{
    return owner ? owner->lastingUserDescription() : Description();
}

UserIdentity SessionImpl::getIdentity(const Description& description)
{
    return description ? UserIdentity(description->userIdentity()) : UserIdentity();
}

std::string SessionImpl::displayName(const Description& description)
{
    return description ? description->displayName() : std::string();
}

void SessionImpl::logUserEvent(const Description& participant, LogID id)
{
    if (!participant)
        return;
    onLogEvent(LogEvent{id, {participant->displayName(), roleWord(*participant)}});
}

void SessionImpl::logUserEvent(const SmartPtr<OwnerOfInquiryDescription>& participant, LogID id)
{
    logUserEvent(getLastingUserDescription(participant), id);
}

void SessionImpl::logUserEvent(const SmartPtr<ClientInInquiryDescription>& participant, LogID id)
{
    logUserEvent(getLastingUserDescription(participant), id);
}

void SessionImpl::onLogEvent(const LogEvent& event)
{
    if (!isForeignCopy())
        return logToSession(event, ResultCallback(), FailureCallback());
    // Every copy in this process hears every event of the process, also the copies of sessions
    // that were left or only looked up, which stay until shutdown; only the sessions that a
    // user here takes part in are told.
    if (!hasParticipantInThisProcess())
        return;
    // The owner may be gone or refuse a closed session; the event is lost then, by design.
    const boost::function<void()> ignored = [] {};
    invoke("logToSession", &SessionImpl::logToSession, event, ignored,
           DO_Binder::bindLogWarning(Identity(getAddr()), "Session::logToSession", FailureCallback()));
}

SessionImpl::CallerGuard SessionImpl::notingCallerGuard(std::string SessionImpl::*slot)
{
    const hx::AliveCheck alive(mGuardAlive);
    SessionImpl* self = this;
    // Admits every caller; it only notes who is calling, because the call itself runs right
    // after the guard and decides by that caller.
    return [alive, self, slot](const std::string& caller) {
        if (alive.isAlive())
            self->*slot = caller;
        return true;
    };
}

SessionImpl::CallerGuard SessionImpl::logCallerGuard()
{
    return notingCallerGuard(&SessionImpl::mLogCaller);
}

SessionImpl::CallerGuard SessionImpl::emergencyStopCallerGuard()
{
    return notingCallerGuard(&SessionImpl::mEmergencyStopCaller);
}

SessionImpl::CallerGuard SessionImpl::presentCallerGuard()
{
    return notingCallerGuard(&SessionImpl::mPresentCaller);
}

void SessionImpl::logToSessionOfCaller(const LogEvent& event, const ResultCallback& result,
                                       const FailureCallback& failure)
{
    // An empty caller is this process itself, whose own rules are never limited.
    const std::string caller = std::exchange(mLogCaller, std::string());
    if (!caller.empty() && !mLogRate.admit(caller))
        return notifyFailure(failure, hx::sl_WrongState);
    logToSession(event, result, failure);
}

void SessionImpl::logToSession(const LogEvent& event, const ResultCallback& result, const FailureCallback& failure)
{
    if (isClosed())
        return notifyFailure(failure, hx::sl_WrongState);
    if (mLogEventWriter)
        mLogEventWriter->log(event);
    notifySuccess(result);
}

void SessionImpl::writeToChatOrDirectToFile(const LogEvent& event)
{
    if (isRecordingHidden())
        return writeDirectToFileLog(event);
    onLogEvent(event);
}

void SessionImpl::writeDirectToFileLog(const LogEvent& event)
{
    for (const SmartPtr<Chat>& chat : {mInquiryChat, mSessionChat}) {
        if (chat)
            chat->postToLocalOnly(cSystemSender, event);
    }
}

void SessionImpl::onInquiryOfLocalSessionChanged()
{
    forgetPresentQuestionsOfLeftParticipants();
    updatePresentingParticipant();
    updateControlingParticipant();
    updateFileTransfers();
    updateSysInfoGatherer();
    tryStartTaxameter();
    pauseTaxameterIfNoMoreGuest();
    checkIfFirstGuestTriggersComments();
    setPresenterAndControlerWhenFirstJoiner();
    if (mainParticipant() && !sessionHadAtLeastOneClient())
        mFirstClientTime = DateTime::Current();
    if (lastGuestHasLeftSession() && mConfiguration && mConfiguration->closeSessionIfLastClientHasLeft && mInquiry)
        mInquiry->finishSession(Inquiry::Done(), Inquiry::Failure());
    notifyChange();
}

} // namespace application::dm
