#include "domainmodel/computer/impl/LocalComputerCasePoliciesImpl.h"

#include "domainmodel/computer/impl/LocalComputerImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/User.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

namespace application::dm {

namespace {

// The answer comes on any thread and is not waited for; only a failure is worth a line.
::service::SessionCommandRunner::Done logFailureOf(const char* what)
{
    return [what](hx::ErrorID error) {
        if (error != hx::NoError)
            hx::FullLog(hx::LogWarning) << "the session-end policy could not " << what << ": " << error;
    };
}

} // namespace

LocalComputerCasePoliciesImpl::LocalComputerCasePoliciesImpl(const Parts& parts)
    : mParts(parts), mTransfers(parts.displayName, parts.transfersChanged)
{
}

std::unique_ptr<LocalComputerCasePoliciesImpl> LocalComputerCasePoliciesImpl::createFor(LocalComputerImpl& computer)
{
    Parts parts;
    parts.watcher = [&computer] { return computer.localComputerInquiry(); };
    parts.displayName = [&computer] { return computer.validDisplayName(); };
    parts.transfersChanged = [&computer] { computer.notifyChange(); };
    if (service::DO_Repository* objects = computer.objectRepository()) {
        parts.devices = objects->instance<ComputerIODevices>();
        parts.log = objects->instance<LogEventService>();
    }
    if (::service::ServiceRepository* services = computer.serviceRepository()) {
        parts.sessionCommands = services->instance<::service::SessionCommandRunner>();
        parts.processes = services->instance<::service::PsServerService>();
        parts.sftp = services->instance<::service::SFTP_ServerService>();
    }
    return std::make_unique<LocalComputerCasePoliciesImpl>(parts);
}

LocalComputerCasePoliciesImpl::~LocalComputerCasePoliciesImpl()
{
    disconnect_all();
}

void LocalComputerCasePoliciesImpl::onInquiriesChanged()
{
    const SmartPtr<LocalComputerInquiry> cases = watcher();
    const SmartPtr<InquiryRdModelProjection> now = cases ? cases->currentInquiry() : SmartPtr<InquiryRdModelProjection>();
    const SmartPtr<InquiryRdModelProjection> old = mCurrentInquiry;
    const bool left = old && now != old;
    const bool entered = now && now != old;
    if (left) {
        old->sessionChangedEvent().disconnect(this);
        old->inquiryModelChangedEvent().disconnect(this);
        killPsInstancesFromInquiry();
    }
    if (entered) {
        mCurrentInquiry = now;
        if (now->sessionChangedEvent().connect(this, &LocalComputerCasePoliciesImpl::onSessionChanged))
            onSessionChanged(now->assignedSession());
        now->subscribeInquiryModelChange(this, &LocalComputerCasePoliciesImpl::onInquiryChanged);
    } else if (left) {
        mCurrentInquiry.reset();
        onSessionChanged(SmartPtr<Session>());
    }
}

void LocalComputerCasePoliciesImpl::onSessionChanged(const SmartPtr<Session>& session)
{
    tryApplySessionPolicies(session);
    verifySessionState(session);
}

void LocalComputerCasePoliciesImpl::onInquiryChanged(const SmartPtr<InquiryRdModelProjection>& inquiry)
{
    tryApplySessionPolicies(inquiry ? inquiry->assignedSession() : SmartPtr<Session>());
}

void LocalComputerCasePoliciesImpl::tryToApplySecurityPolicy()
{
    if (mDeadline.checkExpiry())
        applySecurityPoliciy();
}

void LocalComputerCasePoliciesImpl::tryApplySessionPolicies(const SmartPtr<Session>& session)
{
    if (mPolicySession && !session) {
        applyPostSessionPolicies();
        mPolicySession.reset();
    }
    if (!session || !isLocalParticipantPresenting(session))
        return;
    mPolicySession = session;
    const SmartPtr<Inquiry> record = mCurrentInquiry ? mCurrentInquiry->inquiry() : SmartPtr<Inquiry>();
    if (!record)
        return;
    if (mParts.devices)
        mParts.devices->apply(record->computerIoDevicePolicyOfShowingUser());
    mSessionEndPolicy = record->sessionEndPolicyOfShowingUser();
}

void LocalComputerCasePoliciesImpl::applyPostSessionPolicies()
{
    if (mParts.devices)
        mParts.devices->tryRestore();
    applySecurityPoliciy();
}

void LocalComputerCasePoliciesImpl::applySecurityPoliciy()
{
    if (!mParts.sessionCommands)
        return;
    if (mSessionEndPolicy == LogOffUser)
        mParts.sessionCommands->logOffUserAtSessionEnd(logFailureOf("log the user off"));
    else if (mSessionEndPolicy == LockUser)
        mParts.sessionCommands->lockSession(logFailureOf("lock the session"));
}

void LocalComputerCasePoliciesImpl::killPsInstancesFromInquiry()
{
    if (mParts.processes)
        mParts.processes->terminateAllPsOf(cOwnLoginSession);
}

void LocalComputerCasePoliciesImpl::verifySessionState(const SmartPtr<Session>& session)
{
    if (!session || session->isOpen())
        mDeadline.clear();
    else
        mDeadline.start();
}

bool LocalComputerCasePoliciesImpl::isLocalParticipantPresenting(const SmartPtr<Session>& session) const
{
    const SmartPtr<LocalComputerInquiry> cases = watcher();
    const SmartPtr<User> myself = cases ? cases->myselfWithinInquiry() : SmartPtr<User>();
    if (!myself)
        return false;
    const UserIdentity presenter = session->currentPresentingParticipantIdentity();
    return !presenter.empty() && presenter == myself->userIdentity();
}

SmartPtr<LocalComputerInquiry> LocalComputerCasePoliciesImpl::watcher() const
{
    return mParts.watcher.empty() ? SmartPtr<LocalComputerInquiry>() : mParts.watcher();
}

} // namespace application::dm
