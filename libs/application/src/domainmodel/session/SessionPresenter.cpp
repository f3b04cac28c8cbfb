// Who presents his screen in the session and who controls it, the access questions before
// anyone presents, and the emergency stop. Every rule runs on the owning copy.

#include "domainmodel/DO_Binder.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/resource/LocalWindowsSessionResource.h"
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Task.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"

namespace application::dm {

namespace {

// Whether two presenters, or two controllers, are the same participant: nobody is the same as
// nobody, so that a role already empty is not announced or looked up again.
bool sameParticipant(const SessionImpl::Description& a, const SessionImpl::Description& b)
{
    return (!a && !b) || LastingUserDescription::haveEqualUserIdentities(a, b);
}

} // namespace

template <class A> boost::function<void(A)> SessionImpl::boundAccessAnswer(const PresentAnswer<A>& answer)
{
    hx::delegate::signal<void(const PresentAnswer<A>&, A)> target;
    target.connect(this, &SessionImpl::takePresentAnswer<A>);
    return [target, answer](A value) { target(answer, value); };
}

template <class A> void SessionImpl::takePresentAnswer(const PresentAnswer<A>& answer, A value)
{
    if (closePresentQuestion(answer.asked, answer.question))
        (this->*answer.decide)(answer.asked, value);
}

SessionImpl::CallerGuard SessionImpl::ownerProcessGuard() const
{
    // The owning supporter object lives in the owner's process, so its address names that
    // process; a session without supporter admits nobody.
    const std::string home =
        mSupporter ? ::service::middleware::Addr(mSupporter->getAddr()).location() : std::string();
    return [home](const std::string& caller) { return !home.empty() && caller == home; };
}

namespace {

// The copy of the session of this computer's running support case: the one at the address the
// case names as its session. Empty while there is no running case or no copy of its session.
SmartPtr<SessionImpl> sessionOfRunningLocalCase(service::DO_Repository& repository)
{
    const SmartPtr<LocalComputer> computer =
        ::dynamic_pointer_cast<LocalComputer>(repository.localRepository().find(LocalComputer::type()));
    const SmartPtr<LocalComputerInquiry> own = computer ? computer->localComputerInquiry() : nullptr;
    const SmartPtr<InquiryRdModelProjection> running =
        own && own->withinActiveInquiry() ? own->currentInquiry() : SmartPtr<InquiryRdModelProjection>();
    const SmartPtr<Session> session = running ? running->assignedSession() : SmartPtr<Session>();
    if (!session || session->getAddr() != running->assignedSessionIdentity())
        return {};
    return ::dynamic_pointer_cast<SessionImpl>(session);
}

} // namespace

// Every copy's entry is written by whoever owns that session, so only the running case's
// session may decide, whichever copy installed the guard.
SessionImpl::CallerGuard SessionImpl::resourceCommandGuard() const
{
    const auto rpc = serviceRepository() ? serviceRepository()->instance<::service::RpcService>()
                                         : SmartPtr<::service::RpcService>();
    const std::string here = rpc ? rpc->home() : std::string();
    service::DO_Repository* repository = objectRepository();
    if (!repository || here.empty())
        return [](const std::string&) { return false; };
    const hx::AliveCheck alive(repository->lifesign());
    return [alive, repository, here](const std::string& caller) {
        if (!alive.isAlive())
            return false;
        const SmartPtr<SessionImpl> running = sessionOfRunningLocalCase(*repository);
        return running && running->admitsResourceCommandFrom(caller, here);
    };
}

bool SessionImpl::admitsResourceCommandFrom(const std::string& caller, const std::string& here) const
{
    if (!isOpen() || !mPresenter || !mSessionOwner)
        return false;
    const auto homeOf = [](const std::string& address) { return ::service::middleware::Addr(address).location(); };
    const std::string owner = homeOf(mSessionOwner->userIdentity());
    return !owner.empty() && caller == owner && homeOf(mPresenter->userIdentity()) == here;
}

void SessionImpl::installResourceCommandGuard()
{
    service::DO_Repository* repository = objectRepository();
    const auto local = repository ? repository->instance<LocalWindowsSessionResource>()
                                  : SmartPtr<LocalWindowsSessionResource>();
    auto* resource = local ? dynamic_cast<WindowsSessionResourceImpl*>(local->resource().get()) : nullptr;
    if (resource)
        resource->setCallerGuard(resourceCommandGuard());
}

SessionImpl::Description SessionImpl::findParticipant(const UserIdentity& identity) const
{
    return participantsWithOwner().find(identity);
}

bool SessionImpl::isCurrentPresentingParticipant(const SmartPtr<User>& user) const
{
    return mPresenter && mPresenter->isSameUser(user);
}

bool SessionImpl::isCurrentPresentingParticipant(const UserIdentity& identity) const
{
    return mPresenter && mPresenter->isSameUser(identity);
}

bool SessionImpl::isCurrentControlingParticipant(const SmartPtr<User>& user) const
{
    return mControler && mControler->isSameUser(user);
}

void SessionImpl::setPresenter(const Description& description)
{
    if (sameParticipant(description, mPresenter))
        return;
    mPresenter = description;
    notifyChange();
    logUserEvent(mPresenter, LOG_SESSION_PRESENT_START);
    followPresentingUser();
}

// The new presenter's record may come from the store a good while later: until then the former
// presenter's life signs would be logged under the new one's name.
void SessionImpl::followPresentingUser()
{
    DO_Binder::clearAndUnsubscribeDO(hx::NoError, &mPresentingUser, this, &SessionImpl::onCurrentPresentingUserChanged);
    // The pause that a former presenter's time-outs grew, or his retry, would hold back the new one's.
    mPresentingUserRetry.stopAndResetPause();
    askForPresentingUser();
}

void SessionImpl::askForPresentingUser()
{
    service::DO_Repository* repository = objectRepository();
    if (!repository)
        return;
    const UserIdentity asked = getIdentity(mPresenter);
    const auto take = service::threadAffineCall(this, &SessionImpl::takePresentingUser);
    const auto drop = service::threadAffineCall(this, &SessionImpl::dropPresentingUser);
    repository->findUser(
        asked, [take, asked](const SmartPtr<User>& found) { take(found, asked); },
        [drop, asked](hx::ErrorID error) { drop(error, asked); });
}

// The store answers each lookup in its own time: the record of someone who presented before
// may come after the current presenter's, whose life signs would then go unlogged.
void SessionImpl::takePresentingUser(const SmartPtr<User>& found, const UserIdentity& asked)
{
    if (getIdentity(mPresenter) != asked)
        return;
    mPresentingUserRetry.resetPause();
    DO_Binder::exchangeAndSubscribeDO(found, &mPresentingUser, this, &SessionImpl::onCurrentPresentingUserChanged);
}

// A store that timed the lookup out, or answered it with a record it could not read, may answer
// a moment later, and nothing else asks again while he presents: his restarts and lost
// connections would go unlogged.
void SessionImpl::dropPresentingUser(hx::ErrorID error, const UserIdentity& asked)
{
    if (getIdentity(mPresenter) != asked)
        return;
    DO_Binder::clearAndUnsubscribeDO(error, &mPresentingUser, this, &SessionImpl::onCurrentPresentingUserChanged);
    if (mPresenter && service::storeMayAnswerLater(error))
        mPresentingUserRetry.arm(service::threadAffineCall(this, &SessionImpl::retryPresentingUser));
}

// A retry stopped after its timer fired comes late: another presents, and was asked for.
void SessionImpl::retryPresentingUser()
{
    if (mPresentingUserRetry.fired() && mPresenter && !mPresentingUser)
        askForPresentingUser();
}

void SessionImpl::followServerConnection()
{
    service::DO_Repository* repository = objectRepository();
    if (!repository)
        return;
    mServerConnected = repository->isConnectedToServer();
    repository->changedConnectionEvent().connect(this, &SessionImpl::onServerConnectionChanged,
                                                 hx::threading::currentThreadInfo());
}

// The pause that the time-outs of a failing connection grew would hold back the lookup on the
// next one for up to a minute, while the presenter's restarts and lost connections went
// unlogged and missed the chats.
void SessionImpl::onServerConnectionChanged()
{
    service::DO_Repository* repository = objectRepository();
    const bool connected = repository && repository->isConnectedToServer();
    if (connected == mServerConnected)
        return;
    mServerConnected = connected;
    mPresentingUserRetry.stopAndResetPause();
    if (connected && mPresenter && !mPresentingUser)
        askForPresentingUser();
}

void SessionImpl::onCurrentPresentingUserChanged()
{
    logReportAboutPresentingUser();
}

void SessionImpl::logReportAboutPresentingUser()
{
    if (!mPresentingUser)
        return;
    const LifeSignOfUser sign = mPresentingUser->lifeSign();
    const bool noSecureScreen = mRemoteAccess && !mRemoteAccess->presenterHasAccessToSecureScreen();
    if (User::mainLifeSignEquals(sign, life_sign::NotReachable)) {
        if (User::subLifeSignIs(sign, life_sign::Restarting))
            return logUserEvent(mPresenter, LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT);
        if (User::subLifeSignIs(sign, life_sign::LoggedOff))
            return logUserEvent(mPresenter, LOG_SESSION_PRESENTER_DISCONNECTED_LOGGED_OFF);
        return logUserEvent(mPresenter, LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION);
    }
    if (User::mainLifeSignEquals(sign, life_sign::NoActiveDesktop) && noSecureScreen)
        return logUserEvent(mPresenter, LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN);
    if (User::mainLifeSignEquals(sign, life_sign::AtSecureDesktop) && noSecureScreen)
        logUserEvent(mPresenter, LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN);
}

void SessionImpl::requestSetPresenter(const Description& description)
{
    askToPresent(description, &SessionImpl::userAcceptsAccessRequest);
}

// A request that crosses the open question (the supporter asks while the question of the first
// client's arrival waits) would leave the second dialog to run out after his yes to the first,
// and the chats would tell that he did not answer while he presents.
void SessionImpl::askToPresent(const Description& description,
                               void (SessionImpl::*accepted)(const Description&, bool confirmedByUser))
{
    if (!mAccessControl)
        return;
    const UserIdentity asked = getIdentity(description);
    const auto last = mPresentQuestions.find(asked);
    if (!asked.empty() && last != mPresentQuestions.end() && last->second.open)
        return;
    const uint64_t question = ++mLastPresentQuestion;
    if (!asked.empty())
        mPresentQuestions[asked] = PresentQuestion{question, true};
    mAccessControl->requestAccessGranting(
        description, boundAccessAnswer(PresentAnswer<bool>{accepted, description, question}),
        boundAccessAnswer(PresentAnswer<hx::ErrorID>{&SessionImpl::userDeniedAccessRequest, description, question}));
}

bool SessionImpl::closePresentQuestion(const Description& description, uint64_t question)
{
    const auto last = mPresentQuestions.find(getIdentity(description));
    if (last == mPresentQuestions.end())
        return true;
    if (last->second.number != question)
        return false;
    last->second.open = false;
    return true;
}

void SessionImpl::forgetPresentQuestionsOfLeftParticipants()
{
    for (auto& [identity, question] : mPresentQuestions)
        if (!findParticipant(identity))
            question.open = false;
}

// The person may answer a good while after the question was put: a participant who has left
// meanwhile, or one who stays in the case while the session closes (a customer who was in it
// before the session began), would be made presenter, with the owner controlling his screen and
// the chats saying so. The close waits for the recorder with the state still open, hence the flag.
bool SessionImpl::takesPartInTheOpenSession(const Description& description) const
{
    return isOpen() && !mClosing && findParticipant(getIdentity(description));
}

void SessionImpl::userAcceptsAccessRequest(const Description& description, bool confirmedByUser)
{
    if (!takesPartInTheOpenSession(description))
        return;
    if (confirmedByUser)
        logUserEvent(description, LOG_SESSION_PRESENT_ACCEPTED);
    setPresenter(description);
}

void SessionImpl::userDeniedAccessRequest(const Description& description, hx::ErrorID error)
{
    // Other refusals (no such user, no question possible) are no decision of the person.
    if (error == hx::sl_TimeOut)
        logUserEvent(description, LOG_SESSION_PRESENT_TIMEOUT);
    else if (error == hx::hx_UserCanceldAction)
        logUserEvent(description, LOG_SESSION_PRESENT_DENIED);
}

void SessionImpl::firstJoinerAcceptsAccessRequest(const Description& description, bool confirmedByUser)
{
    if (!takesPartInTheOpenSession(description))
        return;
    if (confirmedByUser)
        logUserEvent(description, LOG_SESSION_PRESENT_ACCEPTED);
    setSessionOwnerToControllerAfterSetPresenter(description);
}

void SessionImpl::startPresentScreen(const UserIdentity& identity, const ResultCallback& result,
                                     const FailureCallback&)
{
    requestSetPresenter(findParticipant(identity));
    notifySuccess(result);
}

void SessionImpl::stopPresentScreen(const UserIdentity& identity, const ResultCallback& result, const FailureCallback&)
{
    if (isCurrentPresentingParticipant(identity)) {
        logUserEvent(mPresenter, LOG_SESSION_PRESENT_STOP);
        resetPresenter();
    }
    notifySuccess(result);
}

void SessionImpl::setControler(const Description& description)
{
    if (sameParticipant(description, mControler))
        return;
    mControler = description;
    notifyChange();
    if (mControler)
        onLogEvent(LogEvent{LOG_SESSION_CONTROL_START, {displayName(mControler), displayName(mPresenter)}});
}

void SessionImpl::resetPresenter()
{
    setPresenter(Description());
}

void SessionImpl::resetControler()
{
    setControler(Description());
}

void SessionImpl::startControlingPresenter(const UserIdentity& identity, const ResultCallback& result,
                                           const FailureCallback& failure)
{
    if (isCurrentPresentingParticipant(identity))
        return notifyFailure(failure, hx::sl_WrongState);
    setControler(findParticipant(identity));
    notifySuccess(result);
}

void SessionImpl::stopControlingPresenter(const UserIdentity& identity, const ResultCallback& result,
                                          const FailureCallback&)
{
    if (mControler && mControler->isSameUser(identity)) {
        if (mPresenter)
            onLogEvent(LogEvent{LOG_SESSION_CONTROL_STOP_OF_OTHER, {displayName(mControler), displayName(mPresenter)}});
        else
            logUserEvent(mControler, LOG_SESSION_CONTROL_STOP);
        resetControler();
    }
    notifySuccess(result);
}

bool SessionImpl::refusesNotedCaller(std::string& noted, const UserIdentity& identity, const FailureCallback& failure,
                                     const char* call)
{
    // An empty caller is this process itself.
    const std::string caller = std::exchange(noted, std::string());
    if (caller.empty() || caller == ::service::middleware::Addr(identity).location() || ownerProcessGuard()(caller))
        return false;
    hx::FullLog(hx::LogWarning) << call << " for another process's user refused";
    notifyFailure(failure, hx::hx_AccessDenied);
    return true;
}

void SessionImpl::startPresentScreenOfCaller(const UserIdentity& identity, const ResultCallback& result,
                                             const FailureCallback& failure)
{
    if (!refusesNotedCaller(mPresentCaller, identity, failure, "a present request"))
        startPresentScreen(identity, result, failure);
}

void SessionImpl::stopPresentScreenOfCaller(const UserIdentity& identity, const ResultCallback& result,
                                            const FailureCallback& failure)
{
    if (!refusesNotedCaller(mPresentCaller, identity, failure, "a present stop"))
        stopPresentScreen(identity, result, failure);
}

void SessionImpl::emergencyRemoteAccessStopOfCaller(const UserIdentity& identity, const ResultCallback& result,
                                                    const FailureCallback& failure)
{
    if (!refusesNotedCaller(mEmergencyStopCaller, identity, failure, "an emergency stop"))
        emergencyRemoteAccessStop(identity, result, failure);
}

void SessionImpl::emergencyRemoteAccessStop(const UserIdentity& identity, const ResultCallback& result,
                                            const FailureCallback& failure)
{
    internalRevokeAccessOfUser(identity);
    if (!isCurrentPresentingParticipant(identity))
        return notifyFailure(failure, hx::sl_WrongState);
    if (const SmartPtr<TaskList> list = tasks()) {
        const SessionIdentity self(getAddr());
        list->abortAllFileTransfersOfTarget(self, identity, TaskList::Failure());
        list->abortAllSysInfoGathererOfTarget(self, identity, TaskList::Failure());
    }
    resetPresenter();
    logUserEvent(findParticipant(identity), LOG_SESSION_CONTROL_EMERGENCY_STOP);
    notifySuccess(result);
}

void SessionImpl::grantAccess(const UserIdentity& identity, const ResultCallback& result, const FailureCallback&)
{
    if (mAccessControl)
        mAccessControl->grantAccess(identity);
    notifySuccess(result);
}

void SessionImpl::revokeAccess(const UserIdentity& identity, const ResultCallback& result, const FailureCallback&)
{
    internalRevokeAccessOfUser(identity);
    notifySuccess(result);
}

void SessionImpl::internalRevokeAccessOfUser(const UserIdentity& identity)
{
    if (mAccessControl)
        mAccessControl->revokeAccessOf(identity);
}

void SessionImpl::updatePresentingParticipant()
{
    setPresenter(participantsWithOwner().findSimilar(mPresenter));
}

void SessionImpl::updateControlingParticipant()
{
    setControler(participantsWithOwner().findSimilar(mControler));
}

void SessionImpl::setPresenterAndControlerWhenFirstJoiner()
{
    if (sessionHadAtLeastOneClient() || mPresenter || !mAccessControl)
        return;
    const Description first = mainParticipant();
    if (!first)
        return;
    askToPresent(first, &SessionImpl::firstJoinerAcceptsAccessRequest);
}

void SessionImpl::setSessionOwnerToControllerAfterSetPresenter(const Description& description)
{
    setPresenter(description);
    setControler(getLastingUserDescription(mSessionOwner));
    tryEnableTLX(description);
}

void SessionImpl::tryEnableTLX(const Description& description)
{
    const SmartPtr<TaskList> list = tasks();
    if (!mConfiguration || !mConfiguration->automaticActivateTLX || !list)
        return;
    const SessionIdentity self(getAddr());
    const UserIdentity user = getIdentity(description);
    if (list->hasTasksOf(Task::cTLX_Activation, self, user))
        return;
    list->createAndStartTLX_Activation(user, self);
}

void SessionImpl::forceInitialViewPolicy()
{
    if (startedAsPresentation())
        setPresenter(getLastingUserDescription(mSessionOwner));
}

} // namespace application::dm
