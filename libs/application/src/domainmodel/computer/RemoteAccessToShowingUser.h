#pragma once
// The remote-access object: follows the session's presenter and controller while the own user
// is in the open, synchronised session, finds the presenter's resource (a supporter's or his
// computer's) and keeps the viewer endpoint connected to the screen, clipboard and pointer of
// the presenter's OS session for as long as a presenter with a resource is known. Made by the
// local repository under "RemoteAccess"; every handler runs in a later turn of the owner
// thread, which alone uses the object. The session and the own user never change after
// creation; the endpoint is made once in onCreationDone and never replaced.

#include "delegate/CallBack.h"
#include "domainmodel/resource/CurrentResource.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/values/TypedIdentities.h"
#include "threading/LoginSessions.h"
#include "time/RetryBackOff.h"
#include "transport/Url.h"

#include <cstdint>

namespace application::dm {

class WindowsSessionResource;

class RemoteAccessToShowingUser : public hx::delegate::CallBack, public RemoteAccess {
public:
    using FoundResource = boost::function<void(const SmartPtr<DomainObject>&)>;

    RemoteAccessToShowingUser() = default;
    ~RemoteAccessToShowingUser() override;

    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;
    void notifyChange() override;

    boost::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override { return mEndpoint; }
    std::string info() const override;
    std::string session() const override;
    bool iAmShower() const override;
    bool iAmControler() const override;
    SmartPtr<LastingUserDescription> currentPresenter() const override;
    LifeSignOfUser lifeSignOfCurrentPresenter() const override;
    bool presenterHasAccessToSecureScreen() const override { return resourceWithSystemRightsIsAvailable(); }
    bool presenterIsAvailable() const override { return static_cast<bool>(mPresenter); }

    void reboot(const std::string& text, uint32_t number, const Success& success, const Failure& failure) override;
    void logoff(const Success& success, const Failure& failure) override;
    void ctrlAltDel(const Success& success, const Failure& failure) override;
    void enableTLX_forConsole(const Success& success, const Failure& failure) override;
    void enableTLX_afterReboot(const Success& success, const Failure& failure) override;

    void set(const SmartPtr<Session>& session) override { mSession = session; }
    void set(const SmartPtr<User>& user) override { mOwnUser = user; }

    bool myselfInSession() const;
    bool iAmSupporter() const;
    SmartPtr<LastingUserDescription> currentControler() const;
    bool currentPresenterIsSupporter() const;
    bool hasCurrentPresenterReallyChanged() const { return mPreviousPresenter.get() != mPresenter.get(); }
    SmartPtr<Session> sessionPtr() const { return mSession; }
    bool resourceAndUserAreValid() const { return mResource && mPresenter; }
    // Only while the presenter is held.
    hx::threading::LOGON_SESSION_ID windowsSessionId() const;

    SmartPtr<WindowsSessionResource> resourceWithSystemRights() const;
    SmartPtr<WindowsSessionResource> resourceWithUserRights() const;
    bool resourceWithSystemRightsIsAvailable() const { return static_cast<bool>(resourceWithSystemRights()); }
    bool resourceWithUserRightsIsAvailable() const { return static_cast<bool>(resourceWithUserRights()); }
    bool anyResourceIsAvailable() const;

    // The presenter's feature addresses; empty without resource and presenter.
    sl::Url appSharingUrl() const;
    sl::Url remoteControlUrl() const;
    sl::Url systemClipboardUrl() const;
    sl::Url pointerMouseUrl() const;
    Url_w_SSH_Auth sftpServerUrl() const;

    void onSessionContentChanged() { updateActiveUsers(); }
    void updateActiveUsers();
    void onShowingUsersIdentityChanged();
    void onPresenterWindowsResourceChanged();
    void clearAndUnsubscribeAllUser();
    void clearAndUnsubscribeAllResources();
    void clearAndUnsubscribeComputerWideResources(hx::ErrorID);

protected:
    // The resource of a presenting supporter and of any other presenter: exactly one of the
    // callbacks answers later on the owner thread.
    virtual void createSupporterResources(const SmartPtr<User>& presenter, const FoundResource& success,
                                          const Failure& failure);
    virtual void createComputerResources(const SmartPtr<User>& presenter, const FoundResource& success,
                                         const Failure& failure);

private:
    SmartPtr<WindowsSessionResource> resourceOfPresenter(CurrentResource::ResourceRights rights) const;
    sl::Url urlOfPresenter(sl::Url (CurrentResource::*finder)(CurrentResource::Session) const) const;
    // Who the session names as presenter or controller.
    using Role = UserIdentity (Session::*)() const;
    using Take = void (RemoteAccessToShowingUser::*)(const SmartPtr<User>&);
    using Drop = void (RemoteAccessToShowingUser::*)(hx::ErrorID);
    // The user record of the one the session names in the role, given to take (a failure to
    // drop); an answer for someone the session no longer names there, or that comes after the
    // session stopped being followed, is dropped unseen.
    void findNamed(service::DO_Repository& objects, Role role, Take take, Drop drop);
    bool stillNamed(Role role, const UserIdentity& named) const;
    void findPresenter(service::DO_Repository& objects);
    // The presenter's user record asked for again after a lookup that timed out or found an
    // unreadable record, while the session still names him.
    void retryPresenter();
    void takeIfStillNamed(const SmartPtr<User>& found, Role role, const UserIdentity& named, Take take);
    void dropIfStillNamed(hx::ErrorID error, Role role, const UserIdentity& named, Drop drop);
    void takePresenter(const SmartPtr<User>& found);
    void dropPresenter(hx::ErrorID error);
    void takeControler(const SmartPtr<User>& found);
    void dropControler(hx::ErrorID error);
    // Drops the presenter with his resource, and the controller, at once when the session names
    // another one.
    void forgetReplacedUsers();
    void requestResourceOfPresenter();
    // True with resource and presenter; otherwise the failure gets sl_ConnectionClosed later.
    bool canForward(const Failure& failure) const;
    // The answers of a resource request; dropped when the presenter changed since it was asked
    // (askedIn), even when the same person presents again and has asked anew.
    void takeResource(const SmartPtr<DomainObject>& found, uint64_t askedIn);
    void dropResource(hx::ErrorID error, uint64_t askedIn);
    // The presenter's resource asked for again after a lookup that timed out or found an
    // unreadable record, while he presents.
    void retryResourceOfPresenter();

    SmartPtr<Session> mSession;
    SmartPtr<User> mOwnUser;
    SmartPtr<User> mPresenter;
    SmartPtr<User> mObservedPresenter;
    SmartPtr<User> mControler;
    SmartPtr<User> mPreviousPresenter;
    // Whom the session named as presenter at the last lookup: another one stops the retry and
    // starts its pause anew.
    UserIdentity mPresenterAskedFor;
    hx::time::RetryBackOff mPresenterRetry{"presenter user retry"};
    // Counts the changes of the followed presenter, a stop and a new start of the same one too.
    uint64_t mPresenterChanges = 0;
    boost::shared_ptr<::service::IRemoteAccessEndpoint> mEndpoint;
    SmartPtr<CurrentResource> mResource;
    hx::time::RetryBackOff mResourceRetry{"presenter resource retry"};
};

// The module's log line for a failed lookup of the object at the address.
void onObjectNotFound(hx::ErrorID error, const std::string& address);

} // namespace application::dm
