#include "domainmodel/resource/SupporterResources.h"

#include "domainmodel/resource/ComputerResources.h"
#include "domainmodel/resource/SupporterResourcesFactory.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/user/Supporter.h"
#include "threading/Posting.h"

namespace application::dm {

SupporterResources::SupporterResources() = default;

SupporterResources::~SupporterResources()
{
    disconnect_all();
}

void SupporterResources::onShutdownBegin()
{
    disconnect_all();
    CurrentResource::onShutdownBegin();
}

SmartPtr<WindowsSessionResource> SupporterResources::findResource(Session session, ResourceRights rights) const
{
    // The same choice as among a computer's resources, over the supporter's only one.
    ComputerResources::Pairs one;
    if (mResource)
        one.emplace_back(SmartPtr<User>(mSupporter.get()), mResource);
    return ComputerResources::findResource(one, session, rights);
}

bool SupporterResources::resourcesAreLocal() const
{
    const std::string own = mOwnUser ? std::string(mOwnUser->computerUUID()) : std::string();
    const std::string his = mSupporter ? std::string(mSupporter->computerUUID()) : std::string();
    return own == his;
}

void SupporterResources::set(const SmartPtr<WindowsSessionResource>& resource)
{
    mResource = resource;
    if (!mResource)
        return;
    const SmartPtr<hx::threading::ThreadInfo> home = hx::threading::currentThreadInfo();
    // Connected in this order, the process addresses are rebuilt before the one-turn-later
    // announcement tells the observers of this object.
    mResource->getChangeEvent().connect(this, &SupporterResources::postNotifyChange, home);
    mResource->notifyChange();
    mResource->getChangeEvent().connect(this, &SupporterResources::updatePsList, home);
    mResource->notifyChange();
}

void SupporterResources::set(const SmartPtr<Supporter>& supporter)
{
    mSupporter = supporter;
    if (!mSupporter)
        return;
    mSupporter->getChangeEvent().connect(this, &SupporterResources::notifyChange, hx::threading::currentThreadInfo());
    mSupporter->notifyChange();
}

void SupporterResources::updatePsList()
{
    mPsUrls.clear();
    if (!mResource || !inSync(SmartPtr<DistributedDO_Base>(mResource.get())))
        return;
    const bool local = resourcesAreLocal();
    // emplace keeps the first address of a uid.
    for (const PsUrl& url : mResource->processUrls())
        mPsUrls.emplace(url.psUid(), Url(url.reachable(local)));
}

void SupporterResources::createBySupporter(const SmartPtr<Supporter>& supporter, const SmartPtr<User>& ownUser,
                                           service::DO_Repository* repository, const Found& success,
                                           const Failure& failure)
{
    SupporterResourcesFactory::createBySupporter(supporter, ownUser, repository, success, failure);
}

void SupporterResources::createByIdentity(const UserIdentity& supporter, const SmartPtr<User>& ownUser,
                                          service::DO_Repository* repository, const Found& success,
                                          const Failure& failure)
{
    SupporterResourcesFactory::createByIdentity(supporter, ownUser, repository, success, failure);
}

} // namespace application::dm
