#pragma once
// The owning process's OS-session resource: it gathers from the services of its process the
// addresses at which its login session is reached (screen sharing and the features riding on
// it, SFTP, managed processes) and the session's identity (login-session number, process id,
// logon name, desktop folder, rights), keeps the addresses current while those services
// change, and publishes all of it as one record. Every other process builds a copy of the same
// class from that record; a copy binds no service and answers from the record it read.
//
// Every screen-sharing feature address is the VNC server's pair, since this system offers
// neither another screen-sharing server nor RDP; the RDP fields stay empty. The VNC pair keeps
// its pass phrase in the record: the supporter's viewer connects with it and no other channel
// hands it over; the record is readable only by the company account's clients and the VNC
// server listens on loopback behind the forwarding.
//
// Any change of the SFTP address, fingerprint or offered desktop folder, and any change of the
// process list including its creators and pairs, is announced, so peers never keep a stale
// host-key fingerprint or creator.
//
// The commands of peers run in SessionCommands. Those that act on the computer (starts,
// restart, log-off, secure-attention sequence) are refused with hx_AccessDenied unless the
// caller guard admits the caller; none is set until the access control of support sessions
// exists, so nobody is admitted. Main thread only.

#include "domainmodel/computer/impl/SessionCommands.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "file_transfer/SFTP_ServerService.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "remote_access/VncServerService.h"
#include "remote_process/PsServerService.h"
#include "service/ServiceRepository.h"
#include "smart_ptr/AliveCheck.h"
#include "threading/Threads.h"

#include <cstdint>
#include <memory>
#include <string>

namespace application::dm {

class WindowsSessionResourceImpl : public WindowsSessionResource {
public:
    void onCreationDone() override;
    void onShutdownBegin() override;
    void serialize(sl::Message& message) const override;
    // Reads each group of later fields only when the record's version reaches it; a group not
    // read, or a record that breaks off, leaves the held values. Announces nothing.
    void deserialize(sl::Message& message, const melko::VersionInfo& version) override;

    using CallerGuard = ::service::middleware::RpcReceiver::CallerGuard;

    void runAs(const ExecutableOptions& options, const unsigned int& waitTime, const ResultCallback& success,
               const FailureCallback& failure) override;
    void runAsAttached(const ExecutableOptionsEx& options, const AttachOptions& attach, const ResultCallback& success,
                       const FailureCallback& failure) override;
    void gatherSystemInformation(const ResultCallback& success, const FailureCallback& failure) override;
    void reboot(const std::string& text, const unsigned int& number, const ResultCallback& success,
                const FailureCallback& failure) override;
    void logoff(const ResultCallback& success, const FailureCallback& failure) override;
    void ctrlAltDel(const ResultCallback& success, const FailureCallback& failure) override;
    void enableTLX_afterReboot(const ResultCallback& success, const FailureCallback& failure) override;
    void enableTLX_forConsole(const ResultCallback& success, const FailureCallback& failure) override;
    void resolvePathToFTP_Conform(const std::string& path, const ResultCallback& success,
                                  const FailureCallback& failure) override;
    void resolvePath(const std::string& path, const ResultCallback& success, const FailureCallback& failure) override;
    // Ends the system-information gatherings still running; their answers are dropped.
    void stopRunningSysInfoGatherer();

    // Who may call the commands that act on the computer (by the caller's home name); asked at
    // each call, so it may be set at any time. Without a guard nobody may.
    void setCallerGuard(const CallerGuard& guard) { mCallerGuard = guard; }

    bool hasAdminPrivileges() const override { return mValues.admin; }
    bool hasSystemPrivileges() const override { return mValues.system; }
    std::string desktopDirectory() const override { return mValues.desktopDirectory; }
    std::string currentLogonName() const override { return mValues.logonName; }
    hx::threading::LOGON_SESSION_ID ownWindowsSessionId() const override { return mValues.sessionId; }
    int64_t ownProcessId() const override { return mValues.processId; }
    LocalAndServerUrl systemClipboardUrl() const override { return mValues.clipboard; }
    // The application sharing pair only while it is a valid address, else an empty pair.
    LocalAndServerUrl appSharingUrl() const override;
    LocalAndServerUrl remoteControlUrl() const override { return mValues.remoteControl; }
    LocalAndServerUrl pointerMouseUrl() const override { return mValues.pointerMouse; }
    Url_w_SSH_Auth sftpServerUrl() const override { return mValues.sftp; }
    LocalAndServerUrl rdpUrl() const override { return mValues.rdp; }
    LocalAndServerUrl vncUrl() const override { return mValues.vnc; }
    PsUrls processUrls() const override { return mValues.processUrls; }

    // Store the value and announce a change when it differs from the held one.
    void ownWindowsSessionId(hx::threading::LOGON_SESSION_ID session);
    void ownProcessId(int64_t processId);

    // True while this process's login session is the one shown on the console; asked anew,
    // false while the console's session is unknown.
    bool withinConsoleSession() const;
    const SmartPtr<::service::OS_AbstractionService>& osAbstractionService() const { return mOS; }

protected:
    CallerGuard commandGuard() const override;

private:
    // Holds the service, connects its announcement to the handler on this thread and makes it
    // announce once, so that the handler runs with the present values.
    template <class Service> void follow(SmartPtr<Service>& held, void (WindowsSessionResourceImpl::*handler)())
    {
        held = serviceRepository()->instance<Service>();
        if (!held)
            return;
        held->getChangeEvent().connect(this, handler, hx::threading::currentThreadInfo());
        held->notifyChange();
    }
    void bindOperatingSystem();
    void onVncChanged();
    void onSftpChanged();
    void onProcessesChanged();

    // What the record carries.
    struct Values {
        hx::threading::LOGON_SESSION_ID sessionId = hx::threading::SessionId0;
        int64_t processId = 0;
        LocalAndServerUrl clipboard;
        LocalAndServerUrl appSharing;
        LocalAndServerUrl remoteControl;
        LocalAndServerUrl pointerMouse;
        LocalAndServerUrl rdp;
        LocalAndServerUrl vnc;
        PsUrls processUrls;
        std::string rdpText;
        Url_w_SSH_Auth sftp;
        std::string desktopDirectory;
        std::string logonName;
        bool admin = false;
        bool system = false;
    };
    static void readVersionedRecord(sl::Message& message, const melko::VersionInfo& version, Values& values);

    SmartPtr<::service::VncServerService> mVncServer;
    SmartPtr<::service::SFTP_ServerService> mSftpServer;
    SmartPtr<::service::PsServerService> mProcessServer;
    SmartPtr<::service::OS_AbstractionService> mOS;
    Values mValues;
    std::unique_ptr<SessionCommands> mCommands;
    CallerGuard mCallerGuard;
    hx::AliveCheck mAlive;
};

} // namespace application::dm
