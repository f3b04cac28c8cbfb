#pragma once
// The resources of one computer or one supporter as the rest of the domain model addresses
// them: the OS-session resources running there. A subclass supplies the lookup (which session
// resource fits a login session and a kind of rights); on top of it this class sends the
// remote commands to the fitting session resource and reads the feature addresses from it.
//
// Owner thread: the thread that creates the object. Commands answer later through exactly one
// of their callbacks; a success is delivered on the owner thread, a failure where the session
// resource's call reports it (an answer that cannot be decoded as sl_DataContentError), and an
// answer that never comes ends as sl_TimeOut on the owner thread after cAnswerWaitMs. No state
// of its own beyond the owner thread; held by SmartPtr.

#include "domainmodel/DomainObject.h"
#include "domainmodel/resource/AttachOptions.h"
#include "domainmodel/resource/ExecutableOptionsEx.h"
#include "domainmodel/values/LocalAndServerUrl.h"
#include "domainmodel/values/Url.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "threading/LoginSessions.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace hx::threading {
class ThreadInfo;
}

namespace application::dm {

class WindowsSessionResource;

class CurrentResource : public DomainObjectTraits<2> {
public:
    // Which session resource a lookup chooses, by its privileges.
    enum ResourceRights : uint32_t {
        OnlySystemRights = 0,
        OnlyUserRights = 1,
        PreferSystemRights = 2,
        PreferUserRights = 3,
    };
    using Session = hx::threading::LOGON_SESSION_ID;
    using Done = boost::function<void()>;
    using NameDone = boost::function<void(const std::string&)>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using PsUrlMap = std::map<std::string, Url>;

    // How long a command waits for its answer before the failure gets sl_TimeOut.
    static constexpr int cAnswerWaitMs = 30000;

    CurrentResource();
    ~CurrentResource() override;

    static std::string type() { return "CurrentResource"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    // Commands, sent to the session's resource with PreferSystemRights. Without one the
    // failure gets sl_ConnectionClosed at the caller's next turn.
    virtual void reboot(Session session, const std::string& text, uint32_t number, const Done& success,
                        const Failure& failure);
    virtual void logoff(Session session, const Done& success, const Failure& failure);
    virtual void ctrlAltDel(Session session, const Done& success, const Failure& failure);
    virtual void enableTLX_forConsole(Session session, const Done& success, const Failure& failure);
    virtual void enableTLX_afterReboot(Session session, const Done& success, const Failure& failure);
    // Both starts use the login session named in the options.
    virtual void runAsDetached(const ExecutableOptions& options, uint32_t number, const Done& success,
                               const Failure& failure);
    // The success receives the name of the started process endpoint.
    virtual void runAsAttached(const ExecutableOptionsEx& options, const AttachOptions& attach,
                               const NameDone& success, const Failure& failure);

    // Feature addresses of the session's fitting resource, the nearest part; empty without one.
    virtual sl::Url findSystemClipboardUrl(Session session) const;
    virtual sl::Url findAppSharingUrl(Session session) const;
    virtual sl::Url findRemoteControlUrl(Session session) const;
    virtual sl::Url findPointerMouseUrl(Session session) const;
    // The user-rights resource's SFTP address unchanged; empty without a resource.
    virtual Url_w_SSH_Auth findSftpServerUrl(Session session) const;

    // The local part when the resources are local, else the server-side part; never a fallback.
    sl::Url selectNearestUrl(const LocalAndServerUrl& pair) const;

    // Supplied by the subclass.
    virtual const PsUrlMap& findPsUrls() const = 0;
    virtual SmartPtr<WindowsSessionResource> findResource(Session session, ResourceRights rights) const = 0;
    virtual bool resourcesAreLocal() const = 0;

private:
    // The fitting resource, or the failure posted to the calling thread and empty.
    SmartPtr<WindowsSessionResource> resourceForCommand(Session session, const Failure& failure) const;
    sl::Url nearestFeatureUrl(Session session, ResourceRights rights,
                              LocalAndServerUrl (WindowsSessionResource::*feature)() const) const;
    template <class Member, class... A>
    void command(Session session, const std::string& name, Member member, const Done& success,
                 const Failure& failure, const A&... args);

    SmartPtr<hx::threading::ThreadInfo> mOwner;
};

// Answer delivery (names spelled so): call the callback, nothing when it is empty.
void forewardSuccess(const boost::function<void()>& success);
void forewardPsCreated(const std::string& name, const boost::function<void(const std::string&)>& success);

} // namespace application::dm
