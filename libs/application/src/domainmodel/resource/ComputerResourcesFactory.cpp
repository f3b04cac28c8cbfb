#include "domainmodel/resource/ComputerResourcesFactory.h"

#include "delegate/QueuedCalls.h"
#include "domainmodel/SyncDO_Callbacks.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/user/User.h"
#include "domainmodel/DistributedDO.h"
#include "service/DO_Repository.h"
#include "service/private/ComputerFactory.h"
#include "threading/Posting.h"
#include "time/TimeOutTimer.h"

namespace application::dm {

ComputerResourcesFactory::ComputerResourcesFactory(service::DO_Repository* repository,
                                                   const SmartPtr<Computer>& computer)
    : mRepository(repository), mRepositoryLifesign(repository->lifesign()), mComputer(computer)
{
}

ComputerResourcesFactory::~ComputerResourcesFactory()
{
    disconnect_all();
}

void ComputerResourcesFactory::createByIdentity(const ComputerIdentity& identity, service::DO_Repository* repository,
                                                const Found& success, const Failure& failure)
{
    repository->findOnServer(
        identity,
        [repository, success, failure](const SmartPtr<DomainObject>& found) {
            createByComputer(SmartPtr<Computer>(dynamic_cast<Computer*>(found.get())), repository, success, failure);
        },
        failure);
}

void ComputerResourcesFactory::createByUser(const SmartPtr<User>& user, service::DO_Repository* repository,
                                            const Found& success, const Failure& failure)
{
    repository->findComputerByUser(
        user,
        [repository, success, failure](const SmartPtr<Computer>& computer) {
            createByComputer(computer, repository, success, failure);
        },
        failure);
}

void ComputerResourcesFactory::createByComputer(const SmartPtr<Computer>& computer, service::DO_Repository* repository,
                                                const Found& success, const Failure& failure)
{
    if (!repository || !computer) {
        DistributedDO::postFailure(failure, hx::hx_WrongParameter);
        return;
    }
    const boost::shared_ptr<ComputerResourcesFactory> factory(new ComputerResourcesFactory(repository, computer));
    SmartPtr<SyncDO_Callbacks> joiner(new SyncDO_Callbacks(
        [factory, success, failure] { onDeliver(hx::ErrorID(0), factory, success, failure); },
        [factory, success, failure](hx::ErrorID error) { onDeliver(error, factory, success, failure); }));
    factory->watchAnswers(factory, failure);
    factory->startLookups(joiner);
    repository->shutdownEvent.connect(factory.get(), &ComputerResourcesFactory::onRepositoryFinishing);
}

void ComputerResourcesFactory::startLookups(const SmartPtr<SyncDO_Callbacks>& joiner)
{
    // Both steps are bound before either can answer.
    const Found ownComputerFound = joiner->bindSuccess(
        [this](const SmartPtr<DomainObject>& found) { setOwnComputer(SmartPtr<Computer>(dynamic_cast<Computer*>(found.get()))); });
    const Failure ownComputerFailed = joiner->bindError();
    const Found listAnswered = joiner->bindSuccess(Found());
    const Failure listFailed = joiner->bindError();
    mStepFailures = {ownComputerFailed, listFailed};

    const auto computers = mRepository->instance<service::ComputerFactory>();
    if (computers)
        computers->createOrFindComputer(ownComputerFound, ownComputerFailed);
    else
        DistributedDO::postFailure(ownComputerFailed, hx::melko_NotImplemented);

    // Reaches nothing once this factory is gone.
    mRepository->findUserWithResourcesByComputer(
        mComputer,
        hx::delegate::makeABind(hx::delegate::guardedCall(this, &ComputerResourcesFactory::setResourcesOfUsers),
                                listAnswered),
        listFailed);
}

// The repository cuts its pending lookups when it goes, so their steps would never answer and
// the joiner would keep itself and this factory for good. Every step is failed instead, on
// the next turn rather than inside the repository's destructor: the joiner counts a step
// that has answered already as done, fires once with the first error and frees itself.
void ComputerResourcesFactory::onRepositoryFinishing()
{
    if (mDelivered)
        return;
    const std::vector<Failure> steps = mStepFailures;
    hx::threading::post2current(hx::delegate::makeFunctorBox([steps] {
        for (const Failure& step : steps)
            step(hx::sl_ObjectIsFinishing);
    }));
}

// A lookup that never answers would keep the caller waiting: after the bounded wait the
// caller gets one failure on its thread, and a late joined answer finds the request delivered.
void ComputerResourcesFactory::watchAnswers(const boost::shared_ptr<ComputerResourcesFactory>& self,
                                            const Failure& failure)
{
    const SmartPtr<hx::threading::ThreadInfo> home = hx::threading::currentThreadInfo();
    mWatch = hx::time::TimeOutTimer::start(
        cAnswerWaitMs,
        [self, home, failure] {
            hx::threading::post2thread(home, hx::delegate::makeFunctorBox([self, failure] {
                onDeliver(hx::sl_TimeOut, self, Found(), failure);
            }));
        },
        "ComputerResourcesFactory");
}

void ComputerResourcesFactory::setResourcesOfUsers(const SmartPtr<ResourceList>& list, const Done& done)
{
    mResources = list;
    if (!done.empty())
        done(SmartPtr<DomainObject>());
}

void ComputerResourcesFactory::onDeliver(hx::ErrorID error, const boost::shared_ptr<ComputerResourcesFactory>& factory,
                                         const Found& success, const Failure& failure)
{
    if (factory->mDelivered.exchange(true))
        return;
    if (factory->mWatch)
        hx::time::TimeOutTimer::stop(factory->mWatch);
    if (!error && !factory->mRepositoryLifesign.isAlive())
        error = hx::sl_ObjectIsFinishing;
    if (error) {
        if (!failure.empty())
            failure(error);
        return;
    }
    const Identity name(ComputerResources::type(), factory->mComputer->computerIdentity().name());
    const SmartPtr<ComputerResources> resources = factory->mRepository->createLocal_w_Name<ComputerResources>(
        name, factory->mComputer, factory->mResources ? factory->mResources : SmartPtr<ResourceList>(new ResourceList));
    if (!resources) {
        if (!failure.empty())
            failure(hx::melko_NotImplemented);
        return;
    }
    resources->setOwnComputer(factory->mOwnComputer);
    if (!success.empty())
        success(SmartPtr<DomainObject>(resources.get()));
}

} // namespace application::dm
