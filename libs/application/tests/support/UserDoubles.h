#pragma once
// Doubles for the user objects' tests: the operating system, the support cases with the local
// computer's current case, user kinds whose configuration is fixed by the test, and a fixture
// that makes users in a connected repository on a worker thread. Every double lives on the
// worker, like the users.

#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/session/LogEventService.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "service/private/ExternalToolDeployImpl.h"
#include "service/LocalDO_Repository.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "support/DistributedFixture.h"
#include "support/InquiryDouble.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "support/LocalComputerDouble.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// What a user's asynchronous call answered: its success texts and its failures, in order.
struct Answers {
    std::vector<std::string> texts;
    std::vector<hx::ErrorID> errors;
    application::dm::User::Success success()
    {
        return [this](const std::string& text) { texts.push_back(text); };
    }
    application::dm::User::Failure failure()
    {
        return [this](hx::ErrorID error) { errors.push_back(error); };
    }
};

class FakeOs : public service::OS_AbstractionService {
public:
    std::string hostName() const override { return host; }
    uint32_t currentProcessId() const override { return 42; }
    std::string userName() const override { return user; }
    uint32_t currentProcessWindowsSessionId() const override { return session; }
    uint32_t currentConsoleWindowsSessionId() const override { return consoleSession; }
    uint32_t activeDesktopsOf(uint32_t) const override { return desktops; }
    uint32_t inputDesktopOfCurrentSession() const override { return inputDesktop; }
    bool systemRightsAreActive() const override { return systemRights; }
    bool adminRightsAreActive() const override { return adminRights; }
    bool isAdminGroupMember() const override { return adminGroup; }

    std::string host = "pc1";
    std::string user = "anna";
    uint32_t session = 5;
    uint32_t consoleSession = 5;
    uint32_t desktops = 3;
    uint32_t inputDesktop = 2;
    bool systemRights = false;
    bool adminRights = false;
    bool adminGroup = true;
};

// The read model of one support case, holding a case whose customer operations the test scripts.
class CaseDouble : public InquiryRdModelProjectionDouble {
public:
    explicit CaseDouble(const std::string& id)
    {
        answers.identity = id;
        mInquiry = theCase;
    }

    SmartPtr<InquiryDouble> theCase{new InquiryDouble};
};

class LocalCaseDouble : public application::dm::LocalComputerInquiry {
public:
    bool hasCurrentInquiry() const override { return current.get() != nullptr; }
    bool withinActiveInquiry() const override { return hasCurrentInquiry() && !finished; }
    // Only the address is kept: the computer holds its watcher.
    void set(const SmartPtr<application::dm::LocalComputer>& given) override { computer = given.get(); }
    SmartPtr<application::dm::InquiryRdModelProjection> currentInquiry() const override
    {
        return SmartPtr<application::dm::InquiryRdModelProjection>(current.get());
    }
    SmartPtr<application::dm::User> myselfWithinInquiry() const override { return participant; }

    SmartPtr<CaseDouble> current;
    // The current case is over but not yet let go of, as a case the supporter finished stays.
    bool finished = false;
    SmartPtr<application::dm::User> participant;
    const application::dm::LocalComputer* computer = nullptr;
};

// The support cases by identity as the repository's read-model factory and the local
// computer's current case hand them out. install() registers both in the local repository,
// and a local computer whose watcher is that current case.
class SupportCasesDouble : public hx::smart_ptr::Obj {
public:
    // A new factory for every operation, as the repository asks; lookups answer on a later turn.
    class Factory : public application::service::InquiryRdModelProjectionFactory {
    public:
        explicit Factory(const SmartPtr<SupportCasesDouble>& cases) : mCases(cases) {}
        void create(const application::dm::InquiryIdentity& identity, const Found& found,
                    const Failure& failure) override
        {
            answer(mCases->find(identity), found, failure);
        }
        void create(const SmartPtr<application::dm::Inquiry>& inquiry, const Found& found,
                    const Failure& failure) override
        {
            answer(inquiry ? mCases->find(inquiry->getIdentity()) : nullptr, found, failure);
        }
        // Archived cases are none of the user objects' business.
        void create(const SmartPtr<application::dm::InquiryArchived>&, const Found& found,
                    const Failure& failure) override
        {
            answer(nullptr, found, failure);
        }

    private:
        static void answer(const SmartPtr<CaseDouble>& hit, const Found& found, const Failure& failure)
        {
            hx::threading::post2current(hx::delegate::makeFunctorBox([hit, found, failure] {
                if (hit)
                    found(SmartPtr<application::dm::DomainObject>(hit.get()));
                else
                    failure(hx::hx_DoesNotExists);
            }));
        }

        SmartPtr<SupportCasesDouble> mCases;
    };

    static SmartPtr<SupportCasesDouble> install(application::service::DO_Repository& objects)
    {
        SmartPtr<SupportCasesDouble> cases(new SupportCasesDouble);
        auto& creator = objects.localRepository().creator();
        creator.registerType(made(application::dm::LocalComputerInquiry::type(),
                                  [local = cases->local] { return SmartPtr<application::dm::DomainObject>(local.get()); }));
        cases->computer->inquiry = cases->local;
        creator.registerType(made(application::dm::LocalComputer::type(), [computer = cases->computer] {
            return SmartPtr<application::dm::DomainObject>(computer.get());
        }));
        creator.registerType(made(Factory::type(), [cases] {
            return SmartPtr<application::dm::DomainObject>(new Factory(cases));
        }));
        return cases;
    }

    SmartPtr<CaseDouble> addCase(const std::string& id)
    {
        SmartPtr<CaseDouble> added(new CaseDouble(id));
        cases.push_back(added);
        return added;
    }
    SmartPtr<CaseDouble> find(const std::string& id) const
    {
        for (const auto& candidate : cases)
            if (candidate->identity() == id)
                return candidate;
        return nullptr;
    }

    SmartPtr<LocalCaseDouble> local{new LocalCaseDouble};
    SmartPtr<LocalComputerDouble> computer{new LocalComputerDouble};
    std::vector<SmartPtr<CaseDouble>> cases;

private:
    using Make = std::function<SmartPtr<application::dm::DomainObject>()>;
    class MadeBy : public application::service::DomainObjectCreator::CreatorBase {
    public:
        MadeBy(const std::string& type, const Make& make) : mType(type), mMake(make) {}
        std::string getVersion() const override { return "1.0"; }
        std::string getType() const override { return mType; }
        SmartPtr<application::dm::DomainObject> create() const override { return mMake(); }

    private:
        std::string mType;
        Make mMake;
    };
    static SmartPtr<application::service::DomainObjectCreator::CreatorBase> made(const std::string& type,
                                                                                const Make& make)
    {
        return SmartPtr<application::service::DomainObjectCreator::CreatorBase>(new MadeBy(type, make));
    }
};

// A user kind whose configuration the test sets.
template <class Kind> class Configured : public Kind {
public:
    application::dm::ComputerIdentity configuredComputerIdentity() const override { return computer(); }
    std::string configuredUserAlias() const override { return aliasText(); }
    std::string configuredFileTransferTarget() const override { return transferTarget(); }

    static std::string& transferTarget()
    {
        static std::string folder;
        return folder;
    }
    static std::string& aliasText()
    {
        static std::string text;
        return text;
    }
    static application::dm::ComputerIdentity& computer()
    {
        static application::dm::ComputerIdentity identity("Computer~ABC");
        return identity;
    }
};

using TestLoggedOnUser = Configured<application::dm::LoggedOnUser>;
using TestConsoleUser = Configured<application::dm::ConsoleUser>;

class EventLog : public hx::delegate::CallBack {
public:
    ~EventLog() override { disconnect_all(); }
    void onEvent(const application::dm::LogEvent& event) { ids.push_back(event.id); }
    std::vector<application::dm::LogID> ids;
};

// The operating system and the tool deployment a process with user objects needs.
inline void registerUserServices(service::ServiceRepository& services)
{
    services.registerType(service::OS_AbstractionService::cTypeName, SmartPtr<service::Service>(new FakeOs));
    services.registerType<service::ExternalToolDeployImpl>();
}

// A connected repository with the doubles and both user kinds registered.
class UserFixture : public DistributedFixture {
public:
    UserFixture()
    {
        run([this] {
            os = new FakeOs;
            services->registerType(service::OS_AbstractionService::cTypeName, SmartPtr<service::Service>(os.get()));
            repository().creator().registerType<TestLoggedOnUser>();
            repository().creator().registerType<TestConsoleUser>();
            auto& local = objects->localRepository().creator();
            local.registerType<application::dm::LogEventService>();
            cases = SupportCasesDouble::install(*objects);
            objects->instance<application::dm::LogEventService>()->logEvent().connect(&events, &EventLog::onEvent);
        });
    }
    ~UserFixture()
    {
        run([this] {
            cases.reset();
        });
    }

    // In a client the local computer makes the users, so it is there before them; a process
    // without one is asked for with `withLocalComputer` false.
    template <class Kind> SmartPtr<Kind> create(bool withLocalComputer = true)
    {
        SmartPtr<Kind> user;
        run([&] {
            if (withLocalComputer)
                objects->instance<application::dm::LocalComputer>();
            user = SmartPtr<Kind>(dynamic_cast<Kind*>(repository().resolve(Kind::type()).get()));
            user->set(application::dm::ComputerIdentity("Computer~ABC"));
            repository().onCreationDone(SmartPtr<application::dm::DomainObject>(user.get()));
        });
        return user;
    }

    SmartPtr<FakeOs> os;
    SmartPtr<SupportCasesDouble> cases;
    EventLog events;
};

} // namespace test_support
