#pragma once
// The distributed object through which peers reach one OS login session: it publishes the
// addresses of the services offered inside that session and answers ten remote commands by
// name. The process of the session owns the one real object; every other process holds a copy
// built from its published record. Owner thread only, like every distributed object.
//
// The commands and the read operations are virtual: the owning process's implementation
// answers them. This base answers the commands with melko_NotImplemented and tells empty
// addresses and identities; it registers the ten names in a fixed order, so that a call under
// any other name fails before anything is sent.

#include "domainmodel/DistributedDO.h"
#include "domainmodel/resource/AttachOptions.h"
#include "domainmodel/resource/ExecutableOptionsEx.h"
#include "domainmodel/resource/PsUrl.h"
#include "domainmodel/values/LocalAndServerUrl.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"

#include <cstdint>
#include <string>

namespace application::dm {

class WindowsSessionResource : public DistributedDO {
public:
    static std::string type() { return "WindowsSessionResource"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.5"; }
    void onCreationDone() override;

    // The remote functions; each answers the JSON text of its result or a failure code.
    // runAs answers the started process's id.
    virtual void runAs(const ExecutableOptions& options, const unsigned int& waitTime, const ResultCallback& success,
                       const FailureCallback& failure);
    // Answers the uid of the started remote process.
    virtual void runAsAttached(const ExecutableOptionsEx& options, const AttachOptions& attach,
                               const ResultCallback& success, const FailureCallback& failure);
    // Answers the collected system information as one byte array.
    virtual void gatherSystemInformation(const ResultCallback& success, const FailureCallback& failure);
    virtual void reboot(const std::string& text, const unsigned int& number, const ResultCallback& success,
                        const FailureCallback& failure);
    virtual void logoff(const ResultCallback& success, const FailureCallback& failure);
    virtual void ctrlAltDel(const ResultCallback& success, const FailureCallback& failure);
    virtual void enableTLX_afterReboot(const ResultCallback& success, const FailureCallback& failure);
    virtual void enableTLX_forConsole(const ResultCallback& success, const FailureCallback& failure);
    // Both answer the path with the product's placeholders expanded; the first as the SFTP
    // server offers it.
    virtual void resolvePathToFTP_Conform(const std::string& path, const ResultCallback& success,
                                          const FailureCallback& failure);
    virtual void resolvePath(const std::string& path, const ResultCallback& success, const FailureCallback& failure);

    // Read on every side from the object held there; never called remotely.
    virtual bool hasAdminPrivileges() const { return false; }
    // True when the owning process runs with system privileges, false for the session user's.
    virtual bool hasSystemPrivileges() const { return false; }
    // The session user's desktop folder as the SFTP server offers it.
    virtual std::string desktopDirectory() const { return std::string(); }
    virtual std::string currentLogonName() const { return std::string(); }
    virtual hx::threading::LOGON_SESSION_ID ownWindowsSessionId() const { return hx::threading::InvalidSessionId; }
    virtual int64_t ownProcessId() const { return 0; }
    virtual LocalAndServerUrl systemClipboardUrl() const { return {}; }
    virtual LocalAndServerUrl appSharingUrl() const { return {}; }
    virtual LocalAndServerUrl remoteControlUrl() const { return {}; }
    virtual LocalAndServerUrl pointerMouseUrl() const { return {}; }
    virtual Url_w_SSH_Auth sftpServerUrl() const { return {}; }
    virtual LocalAndServerUrl rdpUrl() const { return {}; }
    virtual LocalAndServerUrl vncUrl() const { return {}; }
    virtual PsUrls processUrls() const { return {}; }

protected:
    // The guard in front of the functions that act on the computer: "runAs", "runAsAttached",
    // "reboot", "logoff" and "ctrlAltDel". None here; the owning implementation has its own.
    virtual ::service::middleware::RpcReceiver::CallerGuard commandGuard() const { return {}; }
};

} // namespace application::dm
