#pragma once
// Offers the SFTP address (with its SSH authentication) of one user's OS session and that
// user's desktop folder for exactly as long as the user takes part in one remote-support
// session and his OS-session resource is in sync; at every other time the offer is empty.
// Every change of the offer is announced once. Without a held resource there is no logon name
// either: a built-in name must never reach an SFTP login.
//
// Made by the repository's createObserveUsersSFTP_AsLongAsInSession, which sets the user and
// the session before the creation completes; no component of the module makes one. Bound to
// the main thread: the session's and the resource's announcements are delivered there.

#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace application::dm {

class LastingUserDescription;
class Session;
class WindowsSessionResource;

class ObserveUsersSFTP_AsLongAsInSession : public hx::delegate::CallBack, public DomainObjectTraits<1> {
public:
    ObserveUsersSFTP_AsLongAsInSession();
    ~ObserveUsersSFTP_AsLongAsInSession() override;

    static std::string type() { return "ObserveUsersSFTP_AsLongAsInSession"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;

    // Follows the user and looks up his OS-session resource, which it then follows.
    void set(const SmartPtr<LastingUserDescription>& user);
    // Follows the session as well.
    void set(const SmartPtr<Session>& session);

    // Takes the offer from the resource or empties it; announces a change of the address part
    // or of the desktop folder (a change of the SSH authentication alone is taken silently).
    void reevaluateResult();

    const Url_w_SSH_Auth& target() const { return mTarget; }
    const std::string& desktopDirectory() const { return mDesktopDirectory; }
    bool isTargetAvailable() const { return !mTarget.url().getServer().empty(); }
    // The logon name of the user's OS session; empty while no resource is held.
    std::string loginNameOfUser() const;

private:
    Url_w_SSH_Auth mTarget;
    std::string mDesktopDirectory;
    SmartPtr<LastingUserDescription> mUser;
    SmartPtr<Session> mSession;
    SmartPtr<WindowsSessionResource> mResource;
};

} // namespace application::dm
