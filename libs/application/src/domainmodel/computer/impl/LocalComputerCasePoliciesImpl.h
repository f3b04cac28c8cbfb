#pragma once
// The local computer's half that follows the support case this computer takes part in, as the
// local support-case watcher names it:
// - while this computer's own participant presents in the case's session, the case's device
//   policy is applied (again on every check) and its session-end policy kept;
// - when that session goes away, the devices are restored and the session-end policy applied;
//   when the session stays out of the open state for the deadline's duration, the next
//   deadline check applies the session-end policy once;
// - when the computer leaves the case, the support tools started in this login session end.
// The session-end policy kept last stays until another session under policy replaces it.
// Main thread only; the case's events are connected without a delivery thread and arrive on
// the main thread, where the read model raises them.

#include "delegate/CallBack.h"
#include "domainmodel/LocalComputerInquiry.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/ComputerIODevices.h"
#include "domainmodel/computer/impl/SessionEndDeadline.h"
#include "remote_process/PsServerService.h"
#include "service/private/SessionCommandRunner.h"
#include "smart_ptr/SmartPtr.h"

namespace application::dm {

class InquiryRdModelProjection;
class Session;

class LocalComputerCasePoliciesImpl : public hx::delegate::CallBack {
public:
    // -2 names the calling process's own login session to the process server.
    static constexpr int32_t cOwnLoginSession = -2;

    struct Parts {
        SmartPtr<LocalComputerInquiry> watcher;
        SmartPtr<ComputerIODevices> devices;
        // Locks the login session or ends it.
        SmartPtr<::service::SessionCommandRunner> sessionCommands;
        SmartPtr<::service::PsServerService> processes;
    };

    explicit LocalComputerCasePoliciesImpl(const Parts& parts);
    ~LocalComputerCasePoliciesImpl() override;

    // Connects onInquiriesChanged to the watcher's change announcement on the calling thread.
    void followWatcher();

    void onInquiriesChanged();
    void onSessionChanged(const SmartPtr<Session>& session);
    void onInquiryChanged(const SmartPtr<InquiryRdModelProjection>& inquiry);
    // The deadline check of the local computer's periodic tick.
    void tryToApplySecurityPolicy();

    SmartPtr<InquiryRdModelProjection> currentInquiry() const { return mCurrentInquiry; }
    SmartPtr<Session> policySession() const { return mPolicySession; }
    PostSessionBehaviorPolicy sessionEndPolicy() const { return mSessionEndPolicy; }
    bool isSessionEndDeadlineRunning() const { return mDeadline.isRunning(); }

private:
    void tryApplySessionPolicies(const SmartPtr<Session>& session);
    void applyPostSessionPolicies();
    void applySecurityPoliciy();
    void killPsInstancesFromInquiry();
    void verifySessionState(const SmartPtr<Session>& session);
    bool isLocalParticipantPresenting(const SmartPtr<Session>& session) const;

    Parts mParts;
    SmartPtr<InquiryRdModelProjection> mCurrentInquiry;
    SmartPtr<Session> mPolicySession;
    SessionEndDeadline mDeadline;
    PostSessionBehaviorPolicy mSessionEndPolicy = NoAction;
};

} // namespace application::dm
