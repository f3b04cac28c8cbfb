// The support case's link to its remote-access session and the archive of the last session.
#include "domainmodel/inquiry/Inquiry.h"

#include "domainmodel/DO_Binder.h"
#include "domainmodel/DistributedDO.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionArchive.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"
#include "tools/TextConversion.h"

namespace application::dm {

namespace {

const char* const cAssignedRemoteAccess = "AssignedRemoteAccess";
const char* const cHasRemoteAccessOpen = "cHasRemoteAccessOpen";
const char* const cSessionArchive = "SessionArchive";
const char* const cIODevicesPolicy = "cIODevicesPolicy";
const char* const cShowingUserEndPolicy = "cShowingUserEndPolicy";
const char* const cEndTimeOfLastAssignedSession = "cEndTimeOfLastAssignedSession";

// Default devices with the wallpaper switched off.
const int32_t cDefaultIoDevicePolicy = IODevicesDefault | DisableWallpaper;

void post(const boost::function<void()>& call)
{
    if (!call.empty())
        hx::threading::post2current(hx::delegate::makeFunctorBox(call));
}

// A remote answer must never call an empty callback.
Inquiry::Done orNothing(const Inquiry::Done& done)
{
    return [done] {
        if (!done.empty())
            done();
    };
}

} // namespace

void Inquiry::startSession(const SmartPtr<RemoteAccessConfigurationValue>& config, const SmartPtr<Supporter>& supporter,
                           const Done& done, const Failure& failure)
{
    service::DO_Repository* repository = objectRepository();
    if (!repository)
        return DistributedDO::postFailure(failure, hx::sl_ObjectIsFinishing);
    const auto created = service::threadAffineCall(this, &Inquiry::onSessionCreated);
    const service::DO_Repository::Found handler = [created, done](const SmartPtr<DomainObject>& object) {
        created(SmartPtr<Session>(dynamic_cast<Session*>(object.get())), done);
    };
    const SmartPtr<Inquiry> self(this);
    if (const SmartPtr<SessionArchive> archive = sessionArchive())
        repository->createSessionWithName(archive->configuration(), self, archive->sessionNameIdentity(),
                                          archive->sessionNameLockCode(), archive->sessionChatIdentity(),
                                          archive->sessionCreationTime(), supporter, handler, failure);
    else
        repository->createSession(config, self, supporter, handler, failure);
}

void Inquiry::onSessionCreated(SmartPtr<Session> session, Done done)
{
    if (session)
        assignSession(session);
    post(done);
}

void Inquiry::assignSession(const SmartPtr<Session>& session)
{
    if (assignedSession() == session->getAddr())
        return;
    setExpiringKey(cAssignedRemoteAccess, SmartPtr<DistributedDO_Base>(session.get()));
    setPersistantKeyAsValue(cHasRemoteAccessOpen, true);
    setPersistantKeyAsValue(cSessionArchive, *SessionArchive::create(session));
    writeLastModified();
}

void Inquiry::finishSession(const Done& done, const Failure& failure)
{
    const SessionIdentity session(assignedSession());
    // Without a noted session there is nothing to close or destroy: the leftovers of one
    // that vanished are cleared, and that is success.
    if (session.empty()) {
        unlinkSession(session);
        return post(done);
    }
    service::DO_Repository* repository = objectRepository();
    if (!repository)
        return DistributedDO::postFailure(failure, hx::sl_ObjectIsFinishing);
    const auto found = service::threadAffineCall(this, &Inquiry::onSessionFoundForClosing);
    const auto notFound = service::threadAffineCall(this, &Inquiry::onSessionLookUpFailed);
    repository->findSessionByInquiry(
        SmartPtr<Inquiry>(this),
        [found, done, failure](const SmartPtr<Session>& object) { found(object, done, failure); },
        [notFound, session, done, failure](hx::ErrorID error) { notFound(error, session, done, failure); });
}

// Only a store that answers the session as missing lets it go: a time-out or a lost connection
// says nothing about a session that may still run, and its supporter and customer keep it.
void Inquiry::onSessionLookUpFailed(hx::ErrorID error, SessionIdentity session, Done done, Failure failure)
{
    if (service::ServerDO_Repository::answersMissing(error))
        return eraseSession(error, session, done, failure);
    DistributedDO::postFailure(failure, error);
}

void Inquiry::onSessionFoundForClosing(SmartPtr<Session> session, Done done, Failure failure)
{
    // The link may name an object of another type (any program of the company can write the
    // case record); it is no session to close, nor one to destroy.
    if (!session)
        return DistributedDO::postFailure(failure, hx::sl_WrongType);
    const Failure failed = [failure](hx::ErrorID error) {
        if (!failure.empty())
            failure(error);
    };
    session->invoke("close", &Session::close, orNothing(done), failed);
}

void Inquiry::eraseSession(hx::ErrorID, const SessionIdentity& session, const Done& done, const Failure& failure)
{
    // The link may have emptied while the store looked the session up: what it leaves goes as it
    // would for a link found empty.
    unlinkSession(assignedSession().empty() ? SessionIdentity() : session);
    service::DO_Repository* repository = objectRepository();
    if (!repository)
        return DistributedDO::postFailure(failure, hx::sl_ObjectIsFinishing);
    repository->destroySessionByIdentity(session, orNothing(done),
                                         DO_Binder::bindLogWarning(session, "destroySessionByIdentity", failure));
}

void Inquiry::unlinkSession(const SessionIdentity& session)
{
    // An absent link reads as "", which names the empty identity.
    if (assignedSession() == session) {
        eraseKey(cAssignedRemoteAccess);
        if (endsUnrecordedSession(session))
            lastAssignedSessionTime(DateTime(serverTime()));
        eraseKey(cHasRemoteAccessOpen);
        eraseKey(cSessionArchive);
        writeLastModified();
    }
    if (!reasonOfCreationIsAnSupportCase())
        erase();
}

// A session that cleared the case's link itself wrote its end time as it did, and that time
// stays. An empty link with the tag left is one that expired with its writer, and nobody wrote
// when that session ended; a case that never had a session has no end time yet, and one whose
// stored end does not read as a time would answer the moving now for good. A text that is no
// date reads as the zero time, which is no session's end either.
bool Inquiry::endsUnrecordedSession(const SessionIdentity& session) const
{
    DateTime written;
    return !session.empty() || isTaggedForHavingRemoteAccess() ||
           !readValue(get(cEndTimeOfLastAssignedSession), &written) || written.empty();
}

SmartPtr<SessionArchive> Inquiry::sessionArchive() const
{
    return readRecord<SessionArchive>(cSessionArchive);
}

bool Inquiry::isTaggedForHavingRemoteAccess() const
{
    bool open = false;
    return getAsValue(&open, cHasRemoteAccessOpen);
}

// A stored text that is no date reads as the zero time, which no session ended at: it answers as
// a missing end does, not as 1970-01-01.
DateTime Inquiry::lastAssignedSessionTime() const
{
    const DateTime now(serverTime());
    DateTime time = now;
    getAsValue(&time, cEndTimeOfLastAssignedSession);
    return time.empty() ? now : time;
}

void Inquiry::lastAssignedSessionTime(const DateTime& time)
{
    setPersistantKeyAsValue(cEndTimeOfLastAssignedSession, time);
}

void Inquiry::setComputerIoDevicePolicyOfShowingUser(ComputerIODevicesPolicy policy)
{
    setPersistantKey(cIODevicesPolicy, std::to_string(static_cast<int32_t>(policy)));
}

ComputerIODevicesPolicy Inquiry::computerIoDevicePolicyOfShowingUser() const
{
    return static_cast<ComputerIODevicesPolicy>(
        hx::fromString<int32_t>(get(cIODevicesPolicy), cDefaultIoDevicePolicy, cDefaultIoDevicePolicy));
}

void Inquiry::setSessionEndPolicyOfShowingUser(PostSessionBehaviorPolicy policy)
{
    setPersistantKey(cShowingUserEndPolicy, std::to_string(static_cast<int32_t>(policy)));
}

PostSessionBehaviorPolicy Inquiry::sessionEndPolicyOfShowingUser() const
{
    return static_cast<PostSessionBehaviorPolicy>(
        hx::fromString<int32_t>(get(cShowingUserEndPolicy), NoAction, NoAction));
}

} // namespace application::dm
