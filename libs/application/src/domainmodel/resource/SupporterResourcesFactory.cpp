#include "domainmodel/resource/SupporterResourcesFactory.h"

#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/DistributedDO.h"
#include "service/DO_Repository.h"
#include "threading/Posting.h"

namespace application::dm {

void SupporterResourcesFactory::createByIdentity(const UserIdentity& supporter, const SmartPtr<User>& ownUser,
                                                 service::DO_Repository* repository, const Found& success,
                                                 const Failure& failure)
{
    if (!repository) {
        DistributedDO::postFailure(failure, hx::hx_WrongParameter);
        return;
    }
    repository->findSupporter(
        supporter,
        [ownUser, repository, success, failure](const SmartPtr<Supporter>& found) {
            createBySupporter(found, ownUser, repository, success, failure);
        },
        failure);
}

void SupporterResourcesFactory::createBySupporter(const SmartPtr<Supporter>& supporter, const SmartPtr<User>& ownUser,
                                                  service::DO_Repository* repository, const Found& success,
                                                  const Failure& failure)
{
    if (!repository) {
        DistributedDO::postFailure(failure, hx::hx_WrongParameter);
        return;
    }
    repository->findWindowsResourceOfUser(
        SmartPtr<User>(supporter.get()),
        [ownUser, repository, supporter, success, failure](const SmartPtr<WindowsSessionResource>& resource) {
            onDeliver(resource, ownUser, repository, supporter, success, failure);
        },
        failure);
}

void SupporterResourcesFactory::onDeliver(const SmartPtr<WindowsSessionResource>& resource,
                                          const SmartPtr<User>& ownUser, service::DO_Repository* repository,
                                          const SmartPtr<Supporter>& supporter, const Found& success,
                                          const Failure& failure)
{
    const std::string name =
        Identity::createIdentifier(SupporterResources::type(), supporter->userIdentity().name());
    // The repository sets the resource, then the supporter, then completes the creation; the
    // own user follows before any of their queued announcements runs.
    const SmartPtr<SupporterResources> resources =
        repository->createLocal_w_Name<SupporterResources>(name, resource, supporter);
    if (!resources) {
        if (!failure.empty())
            failure(hx::melko_NotImplemented);
        return;
    }
    resources->setOwnUser(ownUser);
    if (!success.empty())
        success(SmartPtr<DomainObject>(resources.get()));
}

} // namespace application::dm
