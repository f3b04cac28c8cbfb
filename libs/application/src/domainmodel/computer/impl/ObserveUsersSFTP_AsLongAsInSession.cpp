#include "domainmodel/computer/impl/ObserveUsersSFTP_AsLongAsInSession.h"

#include "domainmodel/DO_Binder.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "service/DO_Repository.h"
#include "threading/Posting.h"

namespace application::dm {

ObserveUsersSFTP_AsLongAsInSession::ObserveUsersSFTP_AsLongAsInSession() = default;

ObserveUsersSFTP_AsLongAsInSession::~ObserveUsersSFTP_AsLongAsInSession()
{
    disconnect_all();
}

void ObserveUsersSFTP_AsLongAsInSession::onCreationDone()
{
    DomainObjectTraits<1>::onCreationDone();
    reevaluateResult();
}

void ObserveUsersSFTP_AsLongAsInSession::onShutdownBegin()
{
    DomainObjectTraits<1>::onShutdownBegin();
    disconnect_all();
}

void ObserveUsersSFTP_AsLongAsInSession::set(const SmartPtr<LastingUserDescription>& user)
{
    mUser = user;
    if (!mUser || !objectRepository())
        return;
    // A resource found is held and followed; a failed look-up drops the one held, if any.
    objectRepository()->findWindowsResourceOfUserIdentity(
        UserIdentity(mUser->userIdentity()),
        DO_Binder::bindExchangeAndSubscribeDO(&mResource, this, &ObserveUsersSFTP_AsLongAsInSession::reevaluateResult),
        DO_Binder::bindClearAndUnsubscribeDO(&mResource, this, &ObserveUsersSFTP_AsLongAsInSession::reevaluateResult));
}

void ObserveUsersSFTP_AsLongAsInSession::set(const SmartPtr<Session>& session)
{
    mSession = session;
    if (!mSession)
        return;
    mSession->getChangeEvent().connect(this, &ObserveUsersSFTP_AsLongAsInSession::reevaluateResult,
                                       hx::threading::currentThreadInfo());
    mSession->notifyChange();
}

void ObserveUsersSFTP_AsLongAsInSession::reevaluateResult()
{
    if (!mUser || !mSession)
        return;
    const bool offered = mSession->isInSession(UserIdentity(mUser->userIdentity())) && mResource &&
                         inSync(SmartPtr<DistributedDO_Base>(mResource.get()));
    const Url_w_SSH_Auth target = offered ? mResource->sftpServerUrl() : Url_w_SSH_Auth();
    const std::string desktop = offered ? mResource->desktopDirectory() : std::string();
    const bool changed = !target.url().equals(mTarget.url()) || desktop != mDesktopDirectory;
    mTarget = target;
    mDesktopDirectory = desktop;
    if (changed)
        notifyChange();
}

std::string ObserveUsersSFTP_AsLongAsInSession::loginNameOfUser() const
{
    return mResource ? mResource->currentLogonName() : std::string();
}

} // namespace application::dm
