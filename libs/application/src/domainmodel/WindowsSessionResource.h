#pragma once
// The distributed object through which peers reach the screen of one OS login session; the
// local computer's implementation registers its creator under this type word. Owner thread
// only, like every distributed object.
//
// It registers the remote functions that start processes and act on the session. Their
// members and the feature addresses are virtual: the process of the session that owns the
// resource answers them. This base answers the commands with melko_NotImplemented and tells
// empty addresses.

#include "domainmodel/DistributedDO.h"
#include "domainmodel/LocalAndServerUrl.h"
#include "domainmodel/Url_w_SSH_Auth.h"
#include "domainmodel/resource/AttachOptions.h"
#include "domainmodel/resource/ExecutableOptionsEx.h"
#include "domainmodel/resource/PsUrl.h"

namespace application::dm {

class WindowsSessionResource : public DistributedDO {
public:
    static std::string type() { return "WindowsSessionResource"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.5"; }
    void onCreationDone() override;

    // The remote functions; each answers a JSON text or a failure code.
    virtual void runAs(const ExecutableOptions& options, const unsigned int& waitTime, const ResultCallback& success,
                       const FailureCallback& failure);
    // Answers the name of the started process endpoint as the first value.
    virtual void runAsAttached(const ExecutableOptionsEx& options, const AttachOptions& attach,
                               const ResultCallback& success, const FailureCallback& failure);
    virtual void reboot(const std::string& text, const unsigned int& number, const ResultCallback& success,
                        const FailureCallback& failure);
    virtual void logoff(const ResultCallback& success, const FailureCallback& failure);
    virtual void ctrlAltDel(const ResultCallback& success, const FailureCallback& failure);
    virtual void enableTLX_afterReboot(const ResultCallback& success, const FailureCallback& failure);
    virtual void enableTLX_forConsole(const ResultCallback& success, const FailureCallback& failure);

    virtual LocalAndServerUrl systemClipboardUrl() const { return {}; }
    virtual LocalAndServerUrl appSharingUrl() const { return {}; }
    virtual LocalAndServerUrl remoteControlUrl() const { return {}; }
    virtual LocalAndServerUrl pointerMouseUrl() const { return {}; }
    virtual Url_w_SSH_Auth sftpServerUrl() const { return {}; }
    // True when the owning process runs with system privileges, false for the session user's.
    virtual bool hasSystemPrivileges() const { return false; }
    virtual hx::threading::LOGON_SESSION_ID ownWindowsSessionId() const { return hx::threading::InvalidSessionId; }
    virtual PsUrls processUrls() const { return {}; }
};

} // namespace application::dm
