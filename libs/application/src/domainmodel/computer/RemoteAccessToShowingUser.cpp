#include "domainmodel/computer/RemoteAccessToShowingUser.h"

#include "domainmodel/resource/ComputerResources.h"
#include "domainmodel/resource/SupporterResources.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "domainmodel/values/Identity.h"
#include "domainmodel/values/TypedIdentities.h"
#include "log/FullLog.h"
#include "remote_access/RemoteAccessClientService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"

namespace application::dm {

namespace {

// A command that has nowhere to go fails in the caller's next turn, never inside the call.
void failLater(const RemoteAccess::Failure& failure)
{
    hx::threading::post2current(hx::delegate::makeFunctorBox([failure] {
        if (failure)
            failure(hx::sl_ConnectionClosed);
    }));
}

} // namespace

RemoteAccessToShowingUser::~RemoteAccessToShowingUser()
{
    disconnect_all();
    RemoteAccess::onShutdownBegin();
}

void RemoteAccessToShowingUser::onCreationDone()
{
    RemoteAccess::onCreationDone();
    const auto service = serviceRepository()
                             ? serviceRepository()->instance<::service::RemoteAccessClientService>()
                             : SmartPtr<::service::RemoteAccessClientService>();
    if (service)
        mEndpoint = service->createRemoteAccessEndpoint();
    else
        hx::FullLog(hx::LogError) << "RemoteAccessClientService is not available: the remote-access object of "
                                  << getIdentity() << " has no endpoint";
    const SmartPtr<hx::threading::ThreadInfo> owner = hx::threading::currentThreadInfo();
    if (mSession) {
        mSession->getChangeEvent().connect(this, &RemoteAccessToShowingUser::onSessionContentChanged, owner);
        mSession->notifyChange();
    }
    getChangeEvent().connect(this, &RemoteAccessToShowingUser::onPresenterWindowsResourceChanged, owner);
    notifyChange();
}

void RemoteAccessToShowingUser::onShutdownBegin()
{
    disconnect_all();
    RemoteAccess::onShutdownBegin();
}

void RemoteAccessToShowingUser::notifyChange()
{
    RemoteAccess::notifyChange();
}

std::string RemoteAccessToShowingUser::info() const
{
    if (presenterIsAvailable())
        return mPresenter->displayName();
    return mSession ? Identity(mSession->sessionNameIdentity()).name() : std::string();
}

std::string RemoteAccessToShowingUser::session() const
{
    return mSession ? mSession->getAddr() : std::string();
}

bool RemoteAccessToShowingUser::iAmShower() const
{
    return presenterIsAvailable() && mPresenter->isSameUser(mOwnUser);
}

bool RemoteAccessToShowingUser::iAmControler() const
{
    return presenterIsAvailable() && mControler && mControler->isMyself();
}

SmartPtr<LastingUserDescription> RemoteAccessToShowingUser::currentPresenter() const
{
    return myselfInSession() ? mSession->currentPresentingParticipant() : SmartPtr<LastingUserDescription>();
}

SmartPtr<LastingUserDescription> RemoteAccessToShowingUser::currentControler() const
{
    return myselfInSession() ? mSession->currentControlingParticipant() : SmartPtr<LastingUserDescription>();
}

LifeSignOfUser RemoteAccessToShowingUser::lifeSignOfCurrentPresenter() const
{
    return mPresenter ? mPresenter->lifeSign() : life_sign::NotPublished;
}

bool RemoteAccessToShowingUser::myselfInSession() const
{
    return mSession && mOwnUser && mSession->isInSession(UserIdentity(mOwnUser->getAddr()));
}

bool RemoteAccessToShowingUser::iAmSupporter() const
{
    return mOwnUser && mOwnUser->isSupporter();
}

bool RemoteAccessToShowingUser::currentPresenterIsSupporter() const
{
    return mPresenter && mPresenter->isSupporter();
}

hx::threading::LOGON_SESSION_ID RemoteAccessToShowingUser::windowsSessionId() const
{
    return static_cast<hx::threading::LOGON_SESSION_ID>(static_cast<int32_t>(mPresenter->windowsSessionId()));
}

SmartPtr<WindowsSessionResource> RemoteAccessToShowingUser::resourceOfPresenter(
    CurrentResource::ResourceRights rights) const
{
    return resourceAndUserAreValid() ? mResource->findResource(windowsSessionId(), rights)
                                     : SmartPtr<WindowsSessionResource>();
}

SmartPtr<WindowsSessionResource> RemoteAccessToShowingUser::resourceWithSystemRights() const
{
    return resourceOfPresenter(CurrentResource::OnlySystemRights);
}

SmartPtr<WindowsSessionResource> RemoteAccessToShowingUser::resourceWithUserRights() const
{
    return resourceOfPresenter(CurrentResource::OnlyUserRights);
}

bool RemoteAccessToShowingUser::anyResourceIsAvailable() const
{
    return resourceWithSystemRightsIsAvailable() || resourceWithUserRightsIsAvailable();
}

sl::Url RemoteAccessToShowingUser::urlOfPresenter(sl::Url (CurrentResource::*finder)(CurrentResource::Session) const) const
{
    return resourceAndUserAreValid() ? (mResource.get()->*finder)(windowsSessionId()) : sl::Url();
}

sl::Url RemoteAccessToShowingUser::appSharingUrl() const
{
    return urlOfPresenter(&CurrentResource::findAppSharingUrl);
}

sl::Url RemoteAccessToShowingUser::remoteControlUrl() const
{
    return urlOfPresenter(&CurrentResource::findRemoteControlUrl);
}

sl::Url RemoteAccessToShowingUser::systemClipboardUrl() const
{
    return urlOfPresenter(&CurrentResource::findSystemClipboardUrl);
}

sl::Url RemoteAccessToShowingUser::pointerMouseUrl() const
{
    return urlOfPresenter(&CurrentResource::findPointerMouseUrl);
}

Url_w_SSH_Auth RemoteAccessToShowingUser::sftpServerUrl() const
{
    return resourceAndUserAreValid() ? mResource->findSftpServerUrl(windowsSessionId()) : Url_w_SSH_Auth();
}

void RemoteAccessToShowingUser::updateActiveUsers()
{
    service::DO_Repository* objects = objectRepository();
    if (!objects || !myselfInSession() || !mSession->isOpenAndInSync()) {
        clearAndUnsubscribeAllUser();
        clearAndUnsubscribeAllResources();
        return;
    }
    using Self = RemoteAccessToShowingUser;
    forgetReplacedUsers();
    findPresenter(*objects);
    findNamed(*objects, &Session::currentControlingParticipantIdentity, &Self::takeControler, &Self::dropControler);
}

void RemoteAccessToShowingUser::findPresenter(service::DO_Repository& objects)
{
    const UserIdentity named = mSession->currentPresentingParticipantIdentity();
    // The pause that a former presenter's time-outs grew, or his retry, would hold back the
    // lookup of the new one.
    if (named != mPresenterAskedFor) {
        mPresenterAskedFor = named;
        mPresenterRetry.stopAndResetPause();
    }
    using Self = RemoteAccessToShowingUser;
    findNamed(objects, &Session::currentPresentingParticipantIdentity, &Self::takePresenter, &Self::dropPresenter);
}

void RemoteAccessToShowingUser::findNamed(service::DO_Repository& objects, Role role, Take take, Drop drop)
{
    const UserIdentity named = (mSession.get()->*role)();
    const auto taken = hx::delegate::guardedCall(this, &RemoteAccessToShowingUser::takeIfStillNamed);
    const auto dropped = hx::delegate::guardedCall(this, &RemoteAccessToShowingUser::dropIfStillNamed);
    objects.findUser(
        named, [taken, role, named, take](const SmartPtr<User>& found) { taken(found, role, named, take); },
        [dropped, role, named, drop](hx::ErrorID error) { dropped(error, role, named, drop); });
}

// The store answers each lookup in its own time: the record of someone the session named two
// changes ago may come after the one it names now, or come after the session stopped being
// followed, when the viewer would show a screen of a session the own user is no longer in.
bool RemoteAccessToShowingUser::stillNamed(Role role, const UserIdentity& named) const
{
    return myselfInSession() && mSession->isOpenAndInSync() && (mSession.get()->*role)() == named;
}

void RemoteAccessToShowingUser::takeIfStillNamed(const SmartPtr<User>& found, Role role, const UserIdentity& named,
                                                 Take take)
{
    if (stillNamed(role, named))
        (this->*take)(found);
}

void RemoteAccessToShowingUser::dropIfStillNamed(hx::ErrorID error, Role role, const UserIdentity& named, Drop drop)
{
    if (stillNamed(role, named))
        (this->*drop)(error);
}

void RemoteAccessToShowingUser::takePresenter(const SmartPtr<User>& found)
{
    using Self = RemoteAccessToShowingUser;
    mPresenterRetry.resetPause();
    setDO(found, &mPresenter, this, &Self::onShowingUsersIdentityChanged);
    exchangeAndSubscribeDO(found, &mObservedPresenter, this, &Self::notifyChange);
}

// A store that timed the lookup out, or answered it with a record it could not read, may answer
// a moment later, and nothing else asks again before the session's next change: nobody would be
// followed, and the viewer would show no screen, while he presents.
void RemoteAccessToShowingUser::dropPresenter(hx::ErrorID error)
{
    using Self = RemoteAccessToShowingUser;
    clearDO(error, &mPresenter, this, &Self::onShowingUsersIdentityChanged);
    clearAndUnsubscribeDO(error, &mObservedPresenter, this, &Self::notifyChange);
    if (service::storeMayAnswerLater(error))
        mPresenterRetry.arm(service::threadAffineCall(this, &Self::retryPresenter));
}

// A retry stopped after its timer fired comes late: the session has changed, and its change
// has asked anew.
void RemoteAccessToShowingUser::retryPresenter()
{
    service::DO_Repository* objects = objectRepository();
    if (mPresenterRetry.fired() && objects && !mPresenter)
        findPresenter(*objects);
}

void RemoteAccessToShowingUser::takeControler(const SmartPtr<User>& found)
{
    setDO(found, &mControler, this, &RemoteAccessToShowingUser::notifyChange);
}

void RemoteAccessToShowingUser::dropControler(hx::ErrorID error)
{
    clearDO(error, &mControler, this, &RemoteAccessToShowingUser::notifyChange);
}

// The new presenter's or controller's record may come from the store a good while later: until
// then the former presenter, and his resource, would keep the viewer, the commands and the file
// target, and the own user who handed the control on would keep controlling.
void RemoteAccessToShowingUser::forgetReplacedUsers()
{
    if (mControler && mControler->userIdentity() != mSession->currentControlingParticipantIdentity())
        dropControler(hx::NoError);
    if (!mPresenter || mPresenter->userIdentity() == mSession->currentPresentingParticipantIdentity())
        return;
    mPresenter.reset();
    clearAndUnsubscribeDO(hx::NoError, &mObservedPresenter, this, &RemoteAccessToShowingUser::notifyChange);
    onShowingUsersIdentityChanged();
}

void RemoteAccessToShowingUser::clearAndUnsubscribeAllUser()
{
    using Self = RemoteAccessToShowingUser;
    clearDO(hx::NoError, &mPresenter, this, &Self::notifyChange);
    clearDO(hx::NoError, &mControler, this, &Self::notifyChange);
    clearAndUnsubscribeDO(hx::NoError, &mObservedPresenter, this, &Self::notifyChange);
    mPreviousPresenter.reset();
    ++mPresenterChanges;
    mPresenterAskedFor = UserIdentity();
    mPresenterRetry.stopAndResetPause();
}

void RemoteAccessToShowingUser::clearAndUnsubscribeAllResources()
{
    clearAndUnsubscribeDO(hx::NoError, &mResource, this, &RemoteAccessToShowingUser::notifyChange);
}

void RemoteAccessToShowingUser::clearAndUnsubscribeComputerWideResources(hx::ErrorID)
{
    clearAndUnsubscribeAllResources();
}

void RemoteAccessToShowingUser::onShowingUsersIdentityChanged()
{
    if (!hasCurrentPresenterReallyChanged())
        return;
    mPreviousPresenter = mPresenter;
    ++mPresenterChanges;
    // A retry armed for the former presenter, or the pause his time-outs grew, would hold back
    // the lookup of the new one, or of the same one after a new connection.
    mResourceRetry.stopAndResetPause();
    // The former presenter's resource would else serve the new one until his own arrives: the
    // viewer, the commands and the file target would reach the former presenter's computer.
    clearAndUnsubscribeAllResources();
    if (!mPresenter || (iAmShower() && !iAmSupporter()))
        return;
    requestResourceOfPresenter();
}

void RemoteAccessToShowingUser::requestResourceOfPresenter()
{
    const uint64_t askedIn = mPresenterChanges;
    const auto take = hx::delegate::guardedCall(this, &RemoteAccessToShowingUser::takeResource);
    const auto drop = hx::delegate::guardedCall(this, &RemoteAccessToShowingUser::dropResource);
    const FoundResource success = [take, askedIn](const SmartPtr<DomainObject>& found) { take(found, askedIn); };
    const Failure failure = [drop, askedIn](hx::ErrorID error) { drop(error, askedIn); };
    if (mPresenter->isSupporter())
        createSupporterResources(mPresenter, success, failure);
    else
        createComputerResources(mPresenter, success, failure);
}

void RemoteAccessToShowingUser::takeResource(const SmartPtr<DomainObject>& found, uint64_t askedIn)
{
    if (askedIn != mPresenterChanges)
        return;
    mResourceRetry.resetPause();
    exchangeAndSubscribeDO(SmartPtr<CurrentResource>(dynamic_cast<CurrentResource*>(found.get())), &mResource, this,
                           &RemoteAccessToShowingUser::notifyChange);
}

// A store that timed the lookup out, or answered it with a record it could not read, may answer
// a moment later, and nothing else asks again while the same presenter presents: the viewer
// would stay without his screen for the session.
void RemoteAccessToShowingUser::dropResource(hx::ErrorID error, uint64_t askedIn)
{
    if (askedIn != mPresenterChanges)
        return;
    clearAndUnsubscribeComputerWideResources(error);
    if (service::storeMayAnswerLater(error))
        mResourceRetry.arm(service::threadAffineCall(this, &RemoteAccessToShowingUser::retryResourceOfPresenter));
}

void RemoteAccessToShowingUser::retryResourceOfPresenter()
{
    mResourceRetry.fired();
    if (mPresenter && mPresenter.get() == mPreviousPresenter.get() && !mResource)
        requestResourceOfPresenter();
}

void RemoteAccessToShowingUser::createSupporterResources(const SmartPtr<User>& presenter, const FoundResource& success,
                                                         const Failure& failure)
{
    SupporterResources::createBySupporter(SmartPtr<Supporter>(dynamic_cast<Supporter*>(presenter.get())), mOwnUser,
                                          objectRepository(), success, failure);
}

void RemoteAccessToShowingUser::createComputerResources(const SmartPtr<User>& presenter, const FoundResource& success,
                                                        const Failure& failure)
{
    ComputerResources::createByUser(presenter, objectRepository(), success, failure);
}

void RemoteAccessToShowingUser::onPresenterWindowsResourceChanged()
{
    if (!mEndpoint)
        return;
    const bool screenKnown = anyResourceIsAvailable() && presenterIsAvailable();
    if (screenKnown)
        mEndpoint->connectAppsharing(appSharingUrl(), remoteControlUrl());
    if (resourceWithUserRightsIsAvailable() && presenterIsAvailable()) {
        mEndpoint->connectClipboard(systemClipboardUrl());
        mEndpoint->connectPointerMouse(pointerMouseUrl());
    }
    if (!screenKnown)
        mEndpoint->disconnectAll();
}

bool RemoteAccessToShowingUser::canForward(const Failure& failure) const
{
    if (resourceAndUserAreValid())
        return true;
    failLater(failure);
    return false;
}

void RemoteAccessToShowingUser::reboot(const std::string& text, uint32_t number, const Success& success,
                                       const Failure& failure)
{
    if (canForward(failure))
        mResource->reboot(windowsSessionId(), text, number, success, failure);
}

void RemoteAccessToShowingUser::logoff(const Success& success, const Failure& failure)
{
    if (canForward(failure))
        mResource->logoff(windowsSessionId(), success, failure);
}

void RemoteAccessToShowingUser::ctrlAltDel(const Success& success, const Failure& failure)
{
    if (canForward(failure))
        mResource->ctrlAltDel(windowsSessionId(), success, failure);
}

void RemoteAccessToShowingUser::enableTLX_forConsole(const Success& success, const Failure& failure)
{
    if (canForward(failure))
        mResource->enableTLX_forConsole(windowsSessionId(), success, failure);
}

void RemoteAccessToShowingUser::enableTLX_afterReboot(const Success& success, const Failure& failure)
{
    if (canForward(failure))
        mResource->enableTLX_afterReboot(windowsSessionId(), success, failure);
}

void onObjectNotFound(hx::ErrorID error, const std::string& address)
{
    hx::FullLog(hx::LogError).site("libs/application/src/domainmodel/computer/RemoteAccessToShowingUser", 293)
        << "Objekt mit Adresse '" << address << "' konnte nicht gefunden werden, weil " << error << std::endl;
}

} // namespace application::dm
