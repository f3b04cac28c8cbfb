#include "domainmodel/computer/impl/LocalComputerCasePoliciesImpl.h"

#include "domainmodel/Inquiry.h"
#include "domainmodel/InquiryRdModelProjection.h"
#include "domainmodel/Session.h"
#include "domainmodel/user/User.h"
#include "log/FullLog.h"
#include "threading/Posting.h"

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

LocalComputerCasePoliciesImpl::LocalComputerCasePoliciesImpl(const Parts& parts) : mParts(parts) {}

LocalComputerCasePoliciesImpl::~LocalComputerCasePoliciesImpl()
{
    disconnect_all();
}

void LocalComputerCasePoliciesImpl::followWatcher()
{
    if (mParts.watcher)
        mParts.watcher->getChangeEvent().connect(this, &LocalComputerCasePoliciesImpl::onInquiriesChanged,
                                                 hx::threading::currentThreadInfo());
}

void LocalComputerCasePoliciesImpl::onInquiriesChanged()
{
    const SmartPtr<InquiryRdModelProjection> now =
        mParts.watcher ? mParts.watcher->currentInquiry() : SmartPtr<InquiryRdModelProjection>();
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
    // The session's own synchronised state is what this computer knows of "open".
    if (!session || session->isOpenAndInSync())
        mDeadline.clear();
    else
        mDeadline.start();
}

bool LocalComputerCasePoliciesImpl::isLocalParticipantPresenting(const SmartPtr<Session>& session) const
{
    const SmartPtr<User> myself = mParts.watcher ? mParts.watcher->myselfWithinInquiry() : SmartPtr<User>();
    if (!myself)
        return false;
    const UserIdentity presenter = session->currentPresentingParticipantIdentity();
    return !presenter.empty() && presenter == myself->userIdentity();
}

} // namespace application::dm
