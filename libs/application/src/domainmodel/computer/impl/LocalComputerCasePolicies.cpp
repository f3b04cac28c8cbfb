#include "domainmodel/computer/impl/LocalComputerCasePolicies.h"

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

LocalComputerCasePolicies::LocalComputerCasePolicies(const Parts& parts) : mParts(parts) {}

LocalComputerCasePolicies::~LocalComputerCasePolicies()
{
    disconnect_all();
}

void LocalComputerCasePolicies::followWatcher()
{
    if (mParts.watcher)
        mParts.watcher->getChangeEvent().connect(this, &LocalComputerCasePolicies::onInquiriesChanged,
                                                 hx::threading::currentThreadInfo());
}

void LocalComputerCasePolicies::onInquiriesChanged()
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
        if (now->sessionChangedEvent().connect(this, &LocalComputerCasePolicies::onSessionChanged))
            onSessionChanged(now->assignedSession());
        now->subscribeInquiryModelChange(this, &LocalComputerCasePolicies::onInquiryChanged);
    } else if (left) {
        mCurrentInquiry.reset();
        onSessionChanged(SmartPtr<Session>());
    }
}

void LocalComputerCasePolicies::onSessionChanged(const SmartPtr<Session>& session)
{
    tryApplySessionPolicies(session);
    verifySessionState(session);
}

void LocalComputerCasePolicies::onInquiryChanged(const SmartPtr<InquiryRdModelProjection>& inquiry)
{
    tryApplySessionPolicies(inquiry ? inquiry->assignedSession() : SmartPtr<Session>());
}

void LocalComputerCasePolicies::tryToApplySecurityPolicy()
{
    if (mDeadline.checkExpiry())
        applySecurityPoliciy();
}

void LocalComputerCasePolicies::tryApplySessionPolicies(const SmartPtr<Session>& session)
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

void LocalComputerCasePolicies::applyPostSessionPolicies()
{
    if (mParts.devices)
        mParts.devices->tryRestore();
    applySecurityPoliciy();
}

void LocalComputerCasePolicies::applySecurityPoliciy()
{
    if (!mParts.sessionCommands)
        return;
    if (mSessionEndPolicy == LogOffUser)
        mParts.sessionCommands->logOffUserAtSessionEnd(logFailureOf("log the user off"));
    else if (mSessionEndPolicy == LockUser)
        mParts.sessionCommands->lockSession(logFailureOf("lock the session"));
}

void LocalComputerCasePolicies::killPsInstancesFromInquiry()
{
    if (mParts.processes)
        mParts.processes->terminateAllPsOf(cOwnLoginSession);
}

void LocalComputerCasePolicies::verifySessionState(const SmartPtr<Session>& session)
{
    // The session's own synchronised state is what this computer knows of "open".
    if (!session || session->isOpenAndInSync())
        mDeadline.clear();
    else
        mDeadline.start();
}

bool LocalComputerCasePolicies::isLocalParticipantPresenting(const SmartPtr<Session>& session) const
{
    const SmartPtr<User> myself = mParts.watcher ? mParts.watcher->myselfWithinInquiry() : SmartPtr<User>();
    if (!myself)
        return false;
    const UserIdentity presenter = session->currentPresentingParticipantIdentity();
    return !presenter.empty() && presenter == myself->userIdentity();
}

} // namespace application::dm
