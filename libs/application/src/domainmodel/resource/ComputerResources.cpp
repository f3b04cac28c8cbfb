#include "domainmodel/resource/ComputerResources.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/resource/ComputerResourcesFactory.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"
#include "service/private/ComputerFactory.h"
#include "threading/Posting.h"

namespace application::dm {

namespace {

std::string identityText(const SmartPtr<Computer>& computer)
{
    return computer ? std::string(computer->computerIdentity()) : std::string();
}

bool sameObjects(const ComputerResources::Pairs& held, const ComputerResources::Pairs& list)
{
    if (held.size() != list.size())
        return false;
    for (size_t i = 0; i < held.size(); ++i)
        if (held[i].first.get() != list[i].first.get() || held[i].second.get() != list[i].second.get())
            return false;
    return true;
}

bool holds(const ComputerResources::Pairs& list, const WindowsSessionResource* resource)
{
    for (const auto& pair : list)
        if (pair.second.get() == resource)
            return true;
    return false;
}

} // namespace

ComputerResources::ComputerResources() = default;

ComputerResources::~ComputerResources()
{
    disconnect_all();
}

void ComputerResources::onCreationDone()
{
    CurrentResource::onCreationDone();
    // Bound to this thread: the handler reads the repository, which belongs to it.
    if (objectRepository())
        objectRepository()->changedConnectionEvent().connect(this, &ComputerResources::onNetworkConnectionChanged,
                                                             hx::threading::currentThreadInfo());
    onNetworkConnectionChanged();
}

void ComputerResources::onShutdownBegin()
{
    mRefetchRetry.stop();
    disconnect_all();
    CurrentResource::onShutdownBegin();
}

SmartPtr<WindowsSessionResource> ComputerResources::findResource(Session session, ResourceRights rights) const
{
    return findResource(mResources, session, rights);
}

bool ComputerResources::resourcesAreLocal() const
{
    return !mOwnComputerIdentity.empty() && mOwnComputerIdentity == identityText(mComputer);
}

void ComputerResources::set(const SmartPtr<Computer>& computer)
{
    mComputer = computer;
    if (!mComputer)
        return;
    mComputer->getChangeEvent().connect(this, &ComputerResources::onComputerChanged,
                                        hx::threading::currentThreadInfo());
    mComputer->notifyChange();
}

void ComputerResources::onComputerChanged()
{
    mRefetchRetry.stopAndResetPause();
    refetch();
}

void ComputerResources::refetch()
{
    if (!objectRepository() || !mComputer)
        return;
    const uint64_t fetch = ++mFetches;
    const auto take = service::threadAffineCall(this, &ComputerResources::takeRefetched);
    objectRepository()->findUserWithResourcesByComputerWithFailures(
        mComputer,
        [take, fetch](const SmartPtr<ResourceList>& list, const service::FailedKeys& failed) {
            take(list, failed, fetch);
        },
        service::threadAffineCall(this, &ComputerResources::clearAndUnsubscribeComputerWideResources));
}

// A retry that a change of the computer overtook has nothing to do: the change fetched itself.
void ComputerResources::retryRefetch()
{
    if (mRefetchRetry.fired())
        refetch();
}

// The retry's fetch, asking for a member the store was slow on, often answers after a newer
// fetch that knows the computer's record better: its list would put back a user who signed off.
void ComputerResources::takeRefetched(const SmartPtr<ResourceList>& list, const service::FailedKeys& failed,
                                      uint64_t fetch)
{
    if (fetch != mFetches)
        return;
    subscribeResources(list);
    if (service::anyMayAnswerLater(failed))
        mRefetchRetry.arm(service::threadAffineCall(this, &ComputerResources::retryRefetch));
}

void ComputerResources::subscribeResources(const SmartPtr<ResourceList>& list)
{
    const Pairs incoming = list ? Pairs(*list) : Pairs();
    if (sameObjects(mResources, incoming))
        return;
    // Resources that left the list no longer reach this object.
    for (const auto& pair : mResources)
        if (!holds(incoming, pair.second.get()))
            disconnectResource(pair.second);
    mResources = incoming;
    for (const auto& pair : mResources)
        connectResource(pair.second);
    notifyChange();
}

void ComputerResources::connectResource(const SmartPtr<WindowsSessionResource>& resource)
{
    if (!resource)
        return;
    const SmartPtr<hx::threading::ThreadInfo> home = hx::threading::currentThreadInfo();
    auto& changed = resource->getChangeEvent();
    changed.connect(this, &ComputerResources::postNotifyChange, home);
    changed.connect(this, &ComputerResources::updatePsList, home);
    // Every observer catches up, this object included, at a later turn.
    resource->notifyChange();
}

void ComputerResources::disconnectResource(const SmartPtr<WindowsSessionResource>& resource)
{
    if (resource)
        resource->getChangeEvent().disconnect(this);
}

void ComputerResources::updatePsList()
{
    mPsUrls.clear();
    const bool local = resourcesAreLocal();
    for (const auto& pair : mResources) {
        if (!inSync(SmartPtr<DistributedDO_Base>(pair.second.get())))
            continue;
        for (const PsUrl& url : pair.second->processUrls())
            mPsUrls.emplace(url.psUid(), Url(url.reachable(local)));
    }
}

void ComputerResources::clearAndUnsubscribeComputerWideResources(hx::ErrorID)
{
    for (const auto& pair : mResources)
        disconnectResource(pair.second);
    const bool hadResources = !mResources.empty();
    mResources.clear();
    if (hadResources)
        notifyChange();
}

void ComputerResources::setOwnComputer(const SmartPtr<Computer>& computer)
{
    mOwnComputerIdentity = identityText(computer);
}

void ComputerResources::onNetworkConnectionChanged()
{
    if (!mOwnComputerIdentity.empty() || !objectRepository() || !objectRepository()->isConnectedToServer())
        return;
    const auto factory = objectRepository()->instance<service::ComputerFactory>();
    const Failure logged = bindLogError(Identity(), " ComputerResources while createOrFindComputer", Failure());
    if (!factory) {
        logged(hx::melko_NotImplemented);
        return;
    }
    factory->createOrFindComputer(
        service::DO_Repository::typed<Computer>(service::threadAffineCall(this, &ComputerResources::onComputerFound)),
        logged);
}

SmartPtr<WindowsSessionResource> ComputerResources::findResource(const Pairs& list, Session session,
                                                                 ResourceRights rights)
{
    return select(findResInSync(findResWithSession(list, session)), rights);
}

ComputerResources::Pairs ComputerResources::findResWithSession(const Pairs& list, Session session)
{
    Pairs kept;
    for (const auto& pair : list)
        if (pair.second && pair.second->ownWindowsSessionId() == session)
            kept.push_back(pair);
    return kept;
}

ComputerResources::Pairs ComputerResources::findResInSync(const Pairs& list)
{
    Pairs kept;
    for (const auto& pair : list)
        if (inSync(SmartPtr<DistributedDO_Base>(pair.second.get())))
            kept.push_back(pair);
    return kept;
}

SmartPtr<WindowsSessionResource> ComputerResources::select(const Pairs& list, ResourceRights rights)
{
    SmartPtr<WindowsSessionResource> first, second;
    for (const auto& pair : list)
        select(first, second, pair, rights);
    return first ? first : second;
}

void ComputerResources::select(SmartPtr<WindowsSessionResource>& first, SmartPtr<WindowsSessionResource>& second,
                               const UserAndResource& pair, ResourceRights rights)
{
    const SmartPtr<WindowsSessionResource>& resource = pair.second;
    if (!resource)
        return;
    const bool system = resource->hasSystemPrivileges();
    switch (rights) {
    case OnlySystemRights:
        if (system)
            merge(first, resource);
        break;
    case OnlyUserRights:
        if (!system)
            merge(first, resource);
        break;
    case PreferSystemRights:
        merge(system ? first : second, resource);
        break;
    case PreferUserRights:
        merge(system ? second : first, resource);
        break;
    default:
        break;
    }
}

void ComputerResources::merge(SmartPtr<WindowsSessionResource>& target, const SmartPtr<WindowsSessionResource>& candidate)
{
    if (candidate)
        target = candidate;
}

void ComputerResources::createByIdentity(const ComputerIdentity& identity, service::DO_Repository* repository,
                                         const Found& success, const Failure& failure)
{
    ComputerResourcesFactory::createByIdentity(identity, repository, success, failure);
}

void ComputerResources::createByComputer(const SmartPtr<Computer>& computer, service::DO_Repository* repository,
                                         const Found& success, const Failure& failure)
{
    ComputerResourcesFactory::createByComputer(computer, repository, success, failure);
}

void ComputerResources::createByUser(const SmartPtr<User>& user, service::DO_Repository* repository,
                                     const Found& success, const Failure& failure)
{
    ComputerResourcesFactory::createByUser(user, repository, success, failure);
}

} // namespace application::dm
