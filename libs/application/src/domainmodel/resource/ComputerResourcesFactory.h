#pragma once
// Builds one ComputerResources for a computer: looks up the computer this process runs on and
// the users signed on at the computer with their session resources at once, joins both
// answers, then creates, names and configures the object in the local repository. Every
// request makes a new object (the repository does not cache it).
//
// Entry points run on the repository's thread (the main thread); the caller receives exactly
// one of its callbacks, later, on that thread (an empty callback is skipped). A lookup that
// never answers ends in one sl_TimeOut failure after cAnswerWaitMs; a repository destroyed
// meanwhile ends the request with sl_ObjectIsFinishing on the next turn. One factory serves
// one request and lives in the joiner's callbacks and the answer watch until it has delivered.

#include "delegate/CallBack.h"
#include "domainmodel/resource/ComputerResources.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "smart_ptr/AliveCheck.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <vector>

namespace hx::threading {
class ThreadInfo;
}

namespace application::dm {

class Computer;
class User;

class ComputerResourcesFactory : public hx::delegate::CallBack {
public:
    using Found = ComputerResources::Found;
    using Failure = ComputerResources::Failure;
    using ResourceList = ComputerResources::ResourceList;
    using Done = boost::function<void(const SmartPtr<DomainObject>&)>;

    // How long the two lookups may take together before the request fails.
    static constexpr int cAnswerWaitMs = 30000;

    ComputerResourcesFactory(service::DO_Repository* repository, const SmartPtr<Computer>& computer);
    ~ComputerResourcesFactory() override;

    static void createByIdentity(const ComputerIdentity& identity, service::DO_Repository* repository,
                                 const Found& success, const Failure& failure);
    static void createByComputer(const SmartPtr<Computer>& computer, service::DO_Repository* repository,
                                 const Found& success, const Failure& failure);
    static void createByUser(const SmartPtr<User>& user, service::DO_Repository* repository, const Found& success,
                             const Failure& failure);

    // The delivery step: the failure for a non-zero error or a repository gone, else the new
    // object. Runs once per factory; later calls do nothing.
    static void onDeliver(hx::ErrorID error, const boost::shared_ptr<ComputerResourcesFactory>& factory,
                          const Found& success, const Failure& failure);

    void setOwnComputer(const SmartPtr<Computer>& computer) { mOwnComputer = computer; }
    // Takes the list, then counts the step as answered.
    void setResourcesOfUsers(const SmartPtr<ResourceList>& list, const Done& done);

private:
    void startLookups(const SmartPtr<class SyncDO_Callbacks>& joiner);
    void onRepositoryFinishing();
    void watchAnswers(const boost::shared_ptr<ComputerResourcesFactory>& self, const Failure& failure);

    service::DO_Repository* mRepository;
    hx::AliveCheck mRepositoryLifesign;
    SmartPtr<ResourceList> mResources;
    SmartPtr<Computer> mComputer;
    SmartPtr<Computer> mOwnComputer;
    // The joiner's counted failures of both lookups.
    std::vector<Failure> mStepFailures;
    std::atomic<bool> mDelivered{false};
    long mWatch = 0;
};

} // namespace application::dm
