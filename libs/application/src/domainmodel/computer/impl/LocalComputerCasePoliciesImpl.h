#pragma once
// The local computer's half that follows the support case this computer takes part in, as the
// local support-case watcher names it:
// - while this computer's own participant presents in the case's session, the case's device
//   policy is applied (again on every check) and its session-end policy kept;
// - when that session goes away, the devices are restored and the session-end policy applied;
//   when the session stays out of the open state for the deadline's duration, the next
//   deadline check applies the session-end policy once;
// - when the computer leaves the case, the support tools started in this login session end;
// - the SFTP server's transfers become session-log events and are counted.
// The session-end policy kept last stays until another session under policy replaces it.
// Main thread only; the case's events are connected without a delivery thread and arrive on
// the main thread, where the read model raises them.

#include "delegate/CallBack.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/ComputerIODevices.h"
#include "domainmodel/computer/impl/FileTransferReports.h"
#include "domainmodel/computer/impl/LocalComputerCasePolicies.h"
#include "domainmodel/computer/impl/SessionEndDeadline.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/session/LogEventService.h"
#include "file_transfer/SFTP_ServerService.h"
#include "remote_process/PsServerService.h"
#include "service/private/SessionCommandRunner.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <memory>

namespace application::dm {

class InquiryRdModelProjection;
class LocalComputerImpl;
class Session;

class LocalComputerCasePoliciesImpl : public LocalComputerCasePolicies, public hx::delegate::CallBack {
public:
    // -2 names the calling process's own login session to the process server.
    static constexpr int32_t cOwnLoginSession = -2;

    struct Parts {
        // The local computer's support-case watcher; it may come after this object.
        boost::function<SmartPtr<LocalComputerInquiry>()> watcher;
        // The name of this computer's user for the session log.
        FileTransferReports::DisplayName displayName;
        // The local computer announces a change of its transfer count.
        FileTransferReports::Changed transfersChanged;
        SmartPtr<ComputerIODevices> devices;
        // Locks the login session or ends it.
        SmartPtr<::service::SessionCommandRunner> sessionCommands;
        SmartPtr<::service::PsServerService> processes;
        SmartPtr<LogEventService> log;
        SmartPtr<::service::SFTP_ServerService> sftp;
    };

    explicit LocalComputerCasePoliciesImpl(const Parts& parts);
    // With the computer's watcher, display name and change announcement and the services of
    // its repositories; the computer owns the result and outlives it.
    static std::unique_ptr<LocalComputerCasePoliciesImpl> createFor(LocalComputerImpl& computer);
    ~LocalComputerCasePoliciesImpl() override;

    void configureLogging() override { mTransfers.configureLogging(mParts.log, mParts.sftp); }
    void onInquiriesChanged() override;
    void checkSessionEndDeadline() override { tryToApplySecurityPolicy(); }
    void resetActiveFileTransfers() override { mTransfers.clearTransfers(); }
    bool hasActiveFileTransfers() const override { return mTransfers.hasActiveFileTransfers(); }

    void onSessionChanged(const SmartPtr<Session>& session);
    void onInquiryChanged(const SmartPtr<InquiryRdModelProjection>& inquiry);
    void tryToApplySecurityPolicy();

    SmartPtr<InquiryRdModelProjection> currentInquiry() const { return mCurrentInquiry; }
    SmartPtr<Session> policySession() const { return mPolicySession; }
    PostSessionBehaviorPolicy sessionEndPolicy() const { return mSessionEndPolicy; }
    bool isSessionEndDeadlineRunning() const { return mDeadline.isRunning(); }
    const FileTransferReports& transfers() const { return mTransfers; }

private:
    void tryApplySessionPolicies(const SmartPtr<Session>& session);
    void applyPostSessionPolicies();
    void applySecurityPoliciy();
    void killPsInstancesFromInquiry();
    void verifySessionState(const SmartPtr<Session>& session);
    bool isLocalParticipantPresenting(const SmartPtr<Session>& session) const;
    SmartPtr<LocalComputerInquiry> watcher() const;

    Parts mParts;
    SmartPtr<InquiryRdModelProjection> mCurrentInquiry;
    SmartPtr<Session> mPolicySession;
    SessionEndDeadline mDeadline;
    PostSessionBehaviorPolicy mSessionEndPolicy = NoAction;
    FileTransferReports mTransfers;
};

} // namespace application::dm
