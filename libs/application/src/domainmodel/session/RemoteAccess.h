#pragma once
// The remote-access object of one session for one user of this process (its own user): who
// presents his screen and who controls it, whether that is the own user, the viewer endpoint
// kept connected to the presented screen, and the remote commands for the presenter's OS
// session. A named local object of the repository, configured with the session and then the
// own user before its creation completes; never written to the server nor called remotely.
// The session's owner, the in-session view and the viewer window hold it and follow its
// change announcements. Owner thread (the main thread) only.

#include "ErrorID.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/user/LifeSignOfUser.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace service {
class IRemoteAccessEndpoint;
}

namespace application::dm {

class LastingUserDescription;
class Session;
class User;

class RemoteAccess : public DomainObjectTraits<2> {
public:
    using Success = boost::function<void()>;
    using Failure = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "RemoteAccess"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    // The same endpoint for the object's whole life.
    virtual boost::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const = 0;
    // The presenter's display name, else the name part of the session's name identity.
    virtual std::string info() const = 0;
    // The session's address.
    virtual std::string session() const = 0;
    virtual bool iAmShower() const = 0;
    virtual bool iAmControler() const = 0;
    // Empty while the own user is not in the session.
    virtual SmartPtr<LastingUserDescription> currentPresenter() const = 0;
    // NotPublished alone while no presenter is known.
    virtual LifeSignOfUser lifeSignOfCurrentPresenter() const = 0;
    virtual bool presenterHasAccessToSecureScreen() const = 0;
    virtual bool presenterIsAvailable() const = 0;

    // Commands for the presenter's OS session; without presenter and resource the failure gets
    // sl_ConnectionClosed at the caller's next turn.
    virtual void reboot(const std::string& text, uint32_t number, const Success& success, const Failure& failure) = 0;
    virtual void logoff(const Success& success, const Failure& failure) = 0;
    virtual void ctrlAltDel(const Success& success, const Failure& failure) = 0;
    virtual void enableTLX_forConsole(const Success& success, const Failure& failure) = 0;
    virtual void enableTLX_afterReboot(const Success& success, const Failure& failure) = 0;

    // For the creating repository, before onCreationDone; stored and nothing else.
    virtual void set(const SmartPtr<Session>& session) = 0;
    virtual void set(const SmartPtr<User>& user) = 0;
};

} // namespace application::dm
