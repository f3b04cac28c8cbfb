#include "service/DO_Repository.h"

#include "delegate/QueuedCalls.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "rpc/RpcService.h"
#include "service/ChainStep.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/private/PeriodicUpdaterFactory.h"
#include "service/ServiceRepository.h"
#include "threading/Posting.h"

namespace application::service {

DO_Repository::DO_Repository(::service::ServiceRepository* services, SetupProperties setup)
    : mServices(services)
{
    mLocal.reset(new LocalDO_Repository(this, services));
    if (setup != 0) {
        mDistributed.reset(new DistributedDO_Repository(this, services));
        mServerObjects.reset(new ServerDO_Repository(this, services));
        mPeriodicUpdaters = SmartPtr<PeriodicUpdaterFactory>(new PeriodicUpdaterFactory(this));
    }
    mReady = true;
}

DO_Repository::~DO_Repository()
{
    mShuttingDown = true;
    shutdownEvent();
    // Ends every pending chain and every queued refusal.
    disconnect_all();
    mServerObjects.reset();
    mDistributed.reset();
    mLocal.reset();
    mLifesign.release();
}

DO_Repository* DO_Repository::createConnected_Repository(::service::ServiceRepository* services)
{
    return new DO_Repository(services, 1);
}

DO_Repository* DO_Repository::createIsolated_Repository(::service::ServiceRepository* services)
{
    return new DO_Repository(services, 0);
}

bool DO_Repository::isConnectedToServer() const
{
    SmartPtr<::service::RpcService> rpc = mServices ? mServices->instance<::service::RpcService>() : nullptr;
    return rpc && rpc->isConnected();
}

hx::delegate::signal<void()>& DO_Repository::changedConnectionEvent()
{
    SmartPtr<::service::RpcService> rpc = mServices ? mServices->instance<::service::RpcService>() : nullptr;
    // The service repository keeps the service, and with it the signal, alive.
    return rpc ? rpc->getChangeEvent() : mNoConnectionEvent;
}

void DO_Repository::findOnServer(const dm::Identity& identity, const Found& success, const Failure& failure)
{
    if (refusesServerFinds())
        return postFailure(failure, hx::sl_ObjectIsFinishing);
    if (!identity.empty() && !identity.hasTypeAndName())
        return postFailure(failure, hx::hx_WrongParameter);
    mServerObjects->find(identity, success, failure);
}

void DO_Repository::findOnServer(const dm::Identity& identity, const std::string& lockCode, const Found& success,
                                 const Failure& failure)
{
    if (refusesServerFinds())
        return postFailure(failure, hx::sl_ObjectIsFinishing);
    mServerObjects->find_w_lockCode(identity, lockCode, success, failure);
}

void DO_Repository::findOnServer(const Identities& identities, const FoundList& success)
{
    if (refusesServerFinds())
        return postEmptyList(success);
    mServerObjects->find(identities, success);
}

template <class Answer, class Find>
void DO_Repository::findListOnServer(const Identities& identities, const Answer& success, Find find)
{
    if (refusesServerFinds())
        return postEmptyAnswer(success);
    (mServerObjects.get()->*find)(identities, success);
}

void DO_Repository::findOnServerWithMissing(const Identities& identities, const FoundListAndMissing& success)
{
    findListOnServer(identities, success, &ServerDO_Repository::findWithMissing);
}

void DO_Repository::findOnServerWithFailures(const Identities& identities, const FoundListAndFailed& success)
{
    findListOnServer(identities, success, &ServerDO_Repository::findWithFailures);
}

void DO_Repository::findOrCreateOnServer(const dm::Identity& identity, const Found& success, const Failure& failure)
{
    hx::delegate::signal<void(const hx::ErrorID&, const dm::Identity&, const Found&, const Failure&)> slot;
    slot.connect(this, &DO_Repository::createOnServer);
    findOnServer(identity, success, hx::delegate::makeABind(slot, identity, success, failure));
}

void DO_Repository::createOnServer(const hx::ErrorID&, const dm::Identity& identity, const Found& success,
                                   const Failure& failure)
{
    if (!mServerObjects)
        return postFailure(failure, hx::sl_ObjectIsFinishing);
    mServerObjects->create(identity, std::string(), success, failure);
}

void DO_Repository::incrementOnServer(const dm::Identity& identity, const std::string& key, int step,
                                      const Incremented& success, const Failure& failure)
{
    if (!mServerObjects)
        return postFailure(failure, hx::sl_ObjectIsFinishing);
    mServerObjects->increment(identity, key, step, success, failure);
}

void DO_Repository::removeServerDOs(const Identities& identities, const Done& done, const Failure& failure)
{
    if (!mServerObjects)
        return postFailure(failure, hx::sl_ObjectIsFinishing);
    mServerObjects->remove(identities, done, failure);
}

void DO_Repository::removeDistributedDO(const SmartPtr<dm::DistributedDO_Base>& object, const Done& done,
                                        const Failure& failure)
{
    if (!mDistributed)
        return postFailure(failure, hx::sl_ObjectIsFinishing);
    mDistributed->remove(object, done, failure);
}

void DO_Repository::findDistributed(const std::string& identity, const Found& success, const Failure& failure)
{
    if (!mDistributed)
        return postFailure(failure, hx::sl_ObjectIsFinishing);
    mDistributed->find(identity, success, failure);
}

void DO_Repository::cleanUpCaches()
{
    mLocal->cleanUpCache();
}

SmartPtr<dm::ProductVersion> DO_Repository::instanceOfProductVersion()
{
    if (SmartPtr<dm::ProductVersion> known = findLocal<dm::ProductVersion>())
        return known;
    melko::VersionInfo version;
    version.initMin(hx::io::getModuleVersion(hx::io::Path::mProcessPathWithName));
    SmartPtr<dm::ProductVersion> created = createLocalSingleton<dm::ProductVersion>(version);
    mLocal->add(created);
    return created;
}

void DO_Repository::findOrCreateListOfAccount(const SmartPtr<dm::CompanyAccount>& account, ListOfAccount list,
                                              CreateListStep create, const Found& success, const Failure& failure)
{
    if (refusesEmpty(account, failure))
        return;
    hx::delegate::signal<void(const hx::ErrorID&, const SmartPtr<dm::CompanyAccount>&, const Found&, const Failure&)>
        slot;
    slot.connect(this, create);
    findOnServer(((*account).*list)(), success, hx::delegate::makeABind(slot, account, success, failure));
}

void DO_Repository::createListOfAccount(const SmartPtr<dm::CompanyAccount>& account, ListOfAccount list,
                                        const Found& success, const Failure& failure)
{
    if (!refusesEmpty(account, failure))
        createOnServer(hx::ErrorID(0), ((*account).*list)(), success, failure);
}

void DO_Repository::findOrCreateInquiriesFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                            const Found& success, const Failure& failure)
{
    findOrCreateListOfAccount(account, &dm::CompanyAccount::inquiriesIdentity,
                              &DO_Repository::createInquiriesFromCompanyAccount, success, failure);
}

void DO_Repository::createInquiriesFromCompanyAccount(const hx::ErrorID&, const SmartPtr<dm::CompanyAccount>& account,
                                                      const Found& success, const Failure& failure)
{
    createListOfAccount(account, &dm::CompanyAccount::inquiriesIdentity, success, failure);
}

void DO_Repository::findOrCreateInquiriesFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                    const Found& success, const Failure& failure)
{
    findCompanyAccountFromCompanyAccountIdentity(
        account, chainStep(this, &DO_Repository::findOrCreateInquiriesFromCompanyAccount, success, failure), failure);
}

void DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                                   const Found& success, const Failure& failure)
{
    findOrCreateListOfAccount(account, &dm::CompanyAccount::inquiriesArchiveIdentity,
                              &DO_Repository::createInquiriesArchiveFromCompanyAccount, success, failure);
}

void DO_Repository::createInquiriesArchiveFromCompanyAccount(const hx::ErrorID&,
                                                             const SmartPtr<dm::CompanyAccount>& account,
                                                             const Found& success, const Failure& failure)
{
    createListOfAccount(account, &dm::CompanyAccount::inquiriesArchiveIdentity, success, failure);
}

void DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                           const Found& success,
                                                                           const Failure& failure)
{
    findCompanyAccountFromCompanyAccountIdentity(
        account, chainStep(this, &DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccount, success, failure),
        failure);
}

void DO_Repository::findOrCreateInquiriesArchiveFromSupporter(const SmartPtr<dm::Supporter>& supporter,
                                                              const Found& success, const Failure& failure)
{
    if (!refusesEmpty(supporter, failure))
        findOrCreateInquiriesArchiveFromCompanyAccountIdentity(supporter->companyAccountIdentity(), success, failure);
}

void DO_Repository::findOrCreateAssignedComputersFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                                    const Found& success, const Failure& failure)
{
    findOrCreateListOfAccount(account, &dm::CompanyAccount::assignedComputersIdentity,
                              &DO_Repository::createAssignedComputersFromCompanyAccount, success, failure);
}

void DO_Repository::createAssignedComputersFromCompanyAccount(const hx::ErrorID&,
                                                              const SmartPtr<dm::CompanyAccount>& account,
                                                              const Found& success, const Failure& failure)
{
    createListOfAccount(account, &dm::CompanyAccount::assignedComputersIdentity, success, failure);
}

void DO_Repository::findOrCreateAssignedComputersFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                            const Found& success,
                                                                            const Failure& failure)
{
    findCompanyAccountFromCompanyAccountIdentity(
        account, chainStep(this, &DO_Repository::findOrCreateAssignedComputersFromCompanyAccount, success, failure),
        failure);
}

void DO_Repository::findOrCreateAssignedComputersFromCompanyAccountIdentity(const dm::CompanyAccountNameIdentity& name,
                                                                            const Found& success,
                                                                            const Failure& failure)
{
    findCompanyAccountFromCompanyAccountNameIdentity(
        name, chainStep(this, &DO_Repository::findOrCreateAssignedComputersFromCompanyAccount, success, failure),
        failure);
}

SmartPtr<dm::RemoteAccess> DO_Repository::instanceOfCurrentResource(const SmartPtr<dm::Session>& session,
                                                                     const SmartPtr<dm::User>& user)
{
    if (!session)
        return {};
    const std::string key = session->getAddr();
    if (const SmartPtr<dm::DomainObject> known = mLocal->find(key))
        return SmartPtr<dm::RemoteAccess>(dynamic_cast<dm::RemoteAccess*>(known.get()));
    if (!mLocal->creator().creators.count(dm::RemoteAccess::type()))
        return {};
    SmartPtr<dm::RemoteAccess> created = createLocal_w_Name<dm::RemoteAccess>(key, session, user);
    if (created)
        mLocal->add(created);
    return created;
}

SmartPtr<dm::PeriodicUpdater> DO_Repository::instanceOfPeriodicUpdater(
    const std::pair<melko::VersionInfo, melko::VersionInfo>& range, melko::COMPONENT_ROLE role)
{
    return mPeriodicUpdaters ? mPeriodicUpdaters->instance(range, role) : SmartPtr<dm::PeriodicUpdater>();
}

SmartPtr<dm::PeriodicUpdater> DO_Repository::instanceOfPeriodicUpdaterWithCurrentProperties()
{
    return mPeriodicUpdaters ? mPeriodicUpdaters->instanceWithCurrentProperties() : SmartPtr<dm::PeriodicUpdater>();
}

SmartPtr<dm::DomainObject> DO_Repository::createDistributedOf(const std::string& typeWord)
{
    return mDistributed ? mDistributed->create(typeWord) : SmartPtr<dm::DomainObject>();
}

void DO_Repository::postFailure(const Failure& failure, hx::ErrorID error)
{
    if (failure.empty())
        return;
    hx::delegate::signal<void(const Failure&, const hx::ErrorID&)> slot;
    slot.connect(this, &DO_Repository::deliverFailure);
    hx::threading::post2current(hx::delegate::makeFunctorBox(hx::delegate::makeABind(slot, failure, error)));
}

void DO_Repository::postEmptyList(const FoundList& success)
{
    if (success.empty())
        return;
    hx::delegate::signal<void(const FoundList&, const SmartPtr<ObjectList>&)> slot;
    slot.connect(this, &DO_Repository::deliverList);
    hx::threading::post2current(
        hx::delegate::makeFunctorBox(hx::delegate::makeABind(slot, success, SmartPtr<ObjectList>(new ObjectList))));
}

void DO_Repository::deliverFailure(const Failure& failure, const hx::ErrorID& error)
{
    failure(error);
}

void DO_Repository::deliverList(const FoundList& success, const SmartPtr<ObjectList>& list)
{
    success(list);
}

} // namespace application::service
