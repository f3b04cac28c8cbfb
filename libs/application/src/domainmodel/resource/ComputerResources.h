#pragma once
// The resources of one computer: the OS sessions of the users signed on at it, each with its
// session resource. It follows the computer (a change of its record fetches the users with
// their resources again) and the resources (a change rebuilds the process URL map and is
// announced as a change of this object). Resources that leave the list are disconnected. A user
// or resource that the store timed out on, or sent unreadably, is fetched again after a pause,
// as the computer's record may not change for hours.
//
// Made only by ComputerResourcesFactory; belongs to the thread that creates it (the main
// thread), which receives the repository's answers and the announcements it follows. Not
// cached by the repository: it lives as long as a SmartPtr holds it.

#include "delegate/CallBack.h"
#include "domainmodel/resource/CurrentResource.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "service/FailedKeys.h"
#include "smart_ptr/SmartPtr.h"
#include "time/RetryBackOff.h"

#include <cstdint>
#include <deque>
#include <utility>

namespace application::dm {

class Computer;
class User;

class ComputerResources : public hx::delegate::CallBack, public CurrentResource {
public:
    using UserAndResource = std::pair<SmartPtr<User>, SmartPtr<WindowsSessionResource>>;
    using Pairs = std::deque<UserAndResource>;
    using ResourceList = hx::smart_ptr::CreatePtrType<Pairs>;
    using Found = boost::function<void(const SmartPtr<DomainObject>&)>;

    ComputerResources();
    ~ComputerResources() override;

    static std::string type() { return "ComputerResources"; }
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;

    const PsUrlMap& findPsUrls() const override { return mPsUrls; }
    SmartPtr<WindowsSessionResource> findResource(Session session, ResourceRights rights) const override;
    // The own computer is known and is this computer.
    bool resourcesAreLocal() const override;

    // Takes the computer and follows its record; the first refetch comes at a later turn.
    void set(const SmartPtr<Computer>& computer);
    // Takes a new list when it differs from the held one (by objects, in order).
    void subscribeResources(const SmartPtr<ResourceList>& list);
    void set(const SmartPtr<ResourceList>& list) { subscribeResources(list); }
    // The identity of the computer this process runs on; no change is announced.
    void setOwnComputer(const SmartPtr<Computer>& computer);
    void onComputerFound(const SmartPtr<Computer>& computer) { setOwnComputer(computer); }
    const std::string& ownComputerIdentity() const { return mOwnComputerIdentity; }
    const SmartPtr<Computer>& computer() const { return mComputer; }
    const Pairs& resources() const { return mResources; }

    // A change of the computer's record fetches at once and starts the retry pause anew.
    void onComputerChanged();
    void clearAndUnsubscribeComputerWideResources(hx::ErrorID error);
    void updatePsList();
    void onNetworkConnectionChanged();

    // The choice of a session resource from a list: the in-sync resources of the session, the
    // last of each kind, the kind that the rights ask for first.
    static SmartPtr<WindowsSessionResource> findResource(const Pairs& list, Session session,
                                                         ResourceRights rights);
    static Pairs findResWithSession(const Pairs& list, Session session);
    static Pairs findResInSync(const Pairs& list);
    static SmartPtr<WindowsSessionResource> select(const Pairs& list, ResourceRights rights);
    static void select(SmartPtr<WindowsSessionResource>& first, SmartPtr<WindowsSessionResource>& second,
                       const UserAndResource& pair, ResourceRights rights);
    static void merge(SmartPtr<WindowsSessionResource>& target, const SmartPtr<WindowsSessionResource>& candidate);

    // Hand over to ComputerResourcesFactory.
    static void createByIdentity(const ComputerIdentity& identity, service::DO_Repository* repository,
                                 const Found& success, const Failure& failure);
    static void createByComputer(const SmartPtr<Computer>& computer, service::DO_Repository* repository,
                                 const Found& success, const Failure& failure);
    static void createByUser(const SmartPtr<User>& user, service::DO_Repository* repository, const Found& success,
                             const Failure& failure);

private:
    void refetch();
    void retryRefetch();
    // Takes the list of the latest fetch, and fetches again after the pause while a member may
    // still come; the answer of an older fetch is dropped.
    void takeRefetched(const SmartPtr<ResourceList>& list, const service::FailedKeys& failed, uint64_t fetch);
    void connectResource(const SmartPtr<WindowsSessionResource>& resource);
    void disconnectResource(const SmartPtr<WindowsSessionResource>& resource);

    SmartPtr<Computer> mComputer;
    std::string mOwnComputerIdentity;
    PsUrlMap mPsUrls;
    Pairs mResources;
    // The refetch after a user or resource was left out in a way the store may answer
    // differently a moment later; the pause starts anew with each change of the computer.
    hx::time::RetryBackOff mRefetchRetry{"computer resources refetch retry"};
    // Counts the fetches, so that only the latest one's answer is taken.
    uint64_t mFetches = 0;
};

} // namespace application::dm
