#include "domainmodel/resource/Ps.h"

#include "domainmodel/resource/CurrentResource.h"
#include "domainmodel/resource/SupporterResources.h"
#include "domainmodel/user/Supporter.h"
#include "log/FullLog.h"
#include "remote_process/PsClientService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Posting.h"

namespace application::dm {

namespace {

SmartPtr<CurrentResource> asResources(const SmartPtr<DomainObject>& found)
{
    return SmartPtr<CurrentResource>(dynamic_cast<CurrentResource*>(found.get()));
}

} // namespace

Ps::Ps() = default;

Ps::~Ps()
{
    disconnect_all();
}

void Ps::onCreationDone()
{
    DomainObjectTraits<2>::onCreationDone();
    const SmartPtr<hx::threading::ThreadInfo> home = hx::threading::currentThreadInfo();
    // Both announcements are queued: the address is looked up, and the endpoint's present
    // state told, on a later turn, after the caller has received this object.
    mResource->getChangeEvent().connect(this, &Ps::updateEndpointUrl, home);
    mResource->notifyChange();
    mEndpoint->getChangeEvent().connect(this, &Ps::notifyChange, home);
    mEndpoint->notifyChange();
}

void Ps::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits<2>::onShutdownBegin();
}

void Ps::attach(service::DO_Repository* repository, const ComputerIdentity& computer, const std::string& psUid,
                const Success& success, const Failure& failure)
{
    repository->createComputerResourcesByIdentity(
        computer,
        [repository, psUid, success](const SmartPtr<DomainObject>& found) {
            createAndDeliverPs(asResources(found), repository, psUid, success);
        },
        failure);
}

void Ps::runAsAttached(service::DO_Repository* repository, const ComputerIdentity& computer,
                       const ExecutableOptionsEx& options, const AttachOptions& attachOptions, const Success& success,
                       const Failure& failure)
{
    repository->createComputerResourcesByIdentity(
        computer,
        [repository, options, attachOptions, success, failure](const SmartPtr<DomainObject>& found) {
            executeAndDeliverPs(asResources(found), repository, options, attachOptions, success, failure);
        },
        failure);
}

void Ps::runAsAttached(service::DO_Repository* repository, const SmartPtr<Supporter>& supporter,
                       const ExecutableOptionsEx& options, const AttachOptions& attachOptions, const Success& success,
                       const Failure& failure)
{
    // The supporter starts on his own side, so he is the own user as well.
    SupporterResources::createBySupporter(
        supporter, SmartPtr<User>(supporter.get()), repository,
        [repository, options, attachOptions, success, failure](const SmartPtr<DomainObject>& found) {
            executeAndDeliverPs(asResources(found), repository, options, attachOptions, success, failure);
        },
        failure);
}

void Ps::executeAndDeliverPs(const SmartPtr<CurrentResource>& resources, service::DO_Repository* repository,
                             const ExecutableOptionsEx& options, const AttachOptions& attachOptions,
                             const Success& success, const Failure& failure)
{
    // The start may answer after the repository has gone; the object is then not built.
    const hx::AliveCheck repositoryAlive = repository->lifesign();
    resources->runAsAttached(
        options, attachOptions,
        [resources, repository, repositoryAlive, success](const std::string& psUid) {
            if (repositoryAlive.isAlive())
                deliverPs(psUid, repository, resources, success);
        },
        failure);
}

void Ps::createAndDeliverPs(const SmartPtr<CurrentResource>& resources, service::DO_Repository* repository,
                            const std::string& psUid, const Success& success)
{
    deliverPs(psUid, repository, resources, success);
}

void Ps::deliverPs(const std::string& psUid, service::DO_Repository* repository,
                   const SmartPtr<CurrentResource>& resources, const Success& success)
{
    const auto clients = repository->services()->instance<::service::PsClientService>();
    if (!clients) {
        hx::FullLog(hx::LogError) << "PsClientService is not available: process " << psUid << " is not followed";
        return;
    }
    const boost::shared_ptr<::service::PsEndpoint> endpoint = clients->get(psUid);
    const SmartPtr<Ps> ps =
        repository->createLocal_w_Name<Ps>(Identity::createIdentifier(type(), psUid), resources, endpoint);
    if (!ps) {
        hx::FullLog(hx::LogError) << "no creator for \"Ps\": process " << psUid << " is not followed";
        return;
    }
    if (!success.empty())
        success(ps);
}

void Ps::updateEndpointUrl()
{
    const CurrentResource::PsUrlMap& urls = mResource->findPsUrls();
    const auto entry = urls.find(mEndpoint->psUid());
    mEndpoint->tryReconnect(entry == urls.end() ? sl::Url() : sl::Url(entry->second));
}

} // namespace application::dm
