#pragma once
// The resources of one supporter behind the common resource interface: his one OS-session
// resource, the process addresses it publishes, and whether the supporter works on this very
// computer. It follows the resource (each change rebuilds the process addresses first, and is
// announced as a change of this object one turn later) and the supporter (each change is
// announced as a change of this object).
//
// Made only by SupporterResourcesFactory, which sets the resource, the supporter and the own
// user before anything can ask it; belongs to the thread that creates it (the main thread).
// Not cached by the repository: it lives as long as a SmartPtr holds it.

#include "delegate/CallBack.h"
#include "domainmodel/resource/CurrentResource.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class Supporter;
class User;

class SupporterResources : public hx::delegate::CallBack, public CurrentResource {
public:
    using Found = boost::function<void(const SmartPtr<DomainObject>&)>;

    SupporterResources();
    ~SupporterResources() override;

    static std::string type() { return "SupporterResources"; }
    std::string getType() const override { return type(); }
    void onShutdownBegin() override;

    const PsUrlMap& findPsUrls() const override { return mPsUrls; }
    // The resource when it is in sync, serves the session and has the privileges the rights ask
    // for; a supporter has only one, so the preferring rights take it whatever its privileges.
    SmartPtr<WindowsSessionResource> findResource(Session session, ResourceRights rights) const override;
    // The own user and the supporter name the same computer (both unknown counts as the same).
    bool resourcesAreLocal() const override;

    void set(const SmartPtr<WindowsSessionResource>& resource);
    void set(const SmartPtr<Supporter>& supporter);
    void setOwnUser(const SmartPtr<User>& user) { mOwnUser = user; }
    // Rebuilds the process addresses: the first address of each uid, the nearest part.
    void updatePsList();

    const SmartPtr<Supporter>& supporter() const { return mSupporter; }
    const SmartPtr<WindowsSessionResource>& resource() const { return mResource; }

    // Hand over to SupporterResourcesFactory.
    static void createBySupporter(const SmartPtr<Supporter>& supporter, const SmartPtr<User>& ownUser,
                                  service::DO_Repository* repository, const Found& success, const Failure& failure);
    static void createByIdentity(const UserIdentity& supporter, const SmartPtr<User>& ownUser,
                                 service::DO_Repository* repository, const Found& success, const Failure& failure);

private:
    SmartPtr<Supporter> mSupporter;
    SmartPtr<User> mOwnUser;
    SmartPtr<WindowsSessionResource> mResource;
    PsUrlMap mPsUrls;
};

} // namespace application::dm
