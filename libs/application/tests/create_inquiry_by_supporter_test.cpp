// The supporter's creation service over a connected repository on a worker. The support-case
// factory and the session factory are doubles that hold every request until the test answers
// it; the list read model is the real one over a local list, its read models come at once from
// a factory double. Creating jobs answer once the list read model holds the new case, session
// jobs once the case or its read model shows the session; refusals, failures, the bounded wait
// and the repository's shutdown end a job with every connection cut and the service let go.
#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterServiceImpl.h"

#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "service/DomainModelBuilder.h"
#include "service/private/InquiryFactory.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "service/private/SessionFactory.h"
#include "support/ConsoleLog.h"
#include "support/DistributedFixture.h"
#include "support/InquiryDouble.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "threading/Posting.h"
#include "time/TestClock.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace application::dm;
using application::service::InquiryFactory;
using application::service::SessionFactory;
using test_support::InquiryRdModelProjectionDouble;

namespace {

using Service = CreateAndAddInquiryBySupporterService;
using Config = SmartPtr<RemoteAccessConfigurationValue>;
using Texts = std::vector<std::string>;

// A request that reached one of the factory doubles, with what it was given.
struct Request {
    std::string operation;
    SmartPtr<Supporter> supporter;
    SmartPtr<Inquiry> inquiry;
    Config configuration;
    boost::function<void(const SmartPtr<DomainObject>&)> success;
    boost::function<void(hx::ErrorID)> failure;
};

std::deque<Request>& requests()
{
    static std::deque<Request> held;
    return held;
}

class InquiryFactoryDouble : public InquiryFactory {
public:
    void createAndAddBySupporterWithSession(const SmartPtr<Supporter>& supporter, const Configuration& configuration,
                                            const Found& success, const Failure& failure) override
    {
        requests().push_back({"withSession", supporter, {}, configuration, success, failure});
    }
    void createAndAddBySupporterForRH_Access(const SmartPtr<Supporter>& supporter, const Configuration& configuration,
                                             const Found& success, const Failure& failure) override
    {
        requests().push_back({"forRH_Access", supporter, {}, configuration, success, failure});
    }
    void createAndAddBySupporterWoSession(const SmartPtr<Supporter>& supporter, const Found& success,
                                          const Failure& failure) override
    {
        requests().push_back({"woSession", supporter, {}, {}, success, failure});
    }
    void createByClient(const CompanyAccountNameIdentity&, const SmartPtr<LoggedOnUser>&, const std::string&,
                        const std::string&, const std::string&, const std::string&, const std::string&, const Found&,
                        const Failure&) override
    {
    }
    void createAndAddFromInquiryArchive(const SmartPtr<InquiryArchived>&, const SmartPtr<Inquiries>&, const Found&,
                                        const Failure&) override
    {
    }
    void destroy(const SmartPtr<Inquiry>&, const Done&, const Failure&) override {}
};

class SessionFactoryDouble : public SessionFactory {
public:
    void createSession(const SmartPtr<Inquiry>& inquiry, const SmartPtr<RemoteAccessConfigurationValue>& configuration,
                       const SmartPtr<Supporter>& supporter, const Found& success, const Failure& failure) override
    {
        requests().push_back({"createSession", supporter, inquiry, configuration, success, failure});
    }
    void createSessionWithName(const SmartPtr<Inquiry>&, const SmartPtr<RemoteAccessConfigurationValue>&,
                               const SessionNameIdentity&, const std::string&, const ChatIdentity&, const DateTime&,
                               const SmartPtr<Supporter>&, const Found&, const Failure&) override
    {
    }
    void destroy(const SmartPtr<Session>&, const Done&, const Failure&) override {}
};

// Every live read model the list read model asks for, on the next turn.
class ReadModelFactoryDouble : public application::service::InquiryRdModelProjectionFactory {
public:
    void create(const InquiryIdentity& identity, const Found& success, const Failure&) override
    {
        SmartPtr<InquiryRdModelProjectionDouble> model(new InquiryRdModelProjectionDouble);
        model->answers.identity = identity;
        hx::threading::post2current(
            hx::delegate::makeFunctorBox([success, model] { success(SmartPtr<DomainObject>(model.get())); }));
    }
    void create(const SmartPtr<Inquiry>&, const Found&, const Failure&) override {}
    void create(const SmartPtr<InquiryArchived>&, const Found&, const Failure&) override {}
};

class SessionDouble : public Session {
public:
    static std::string type() { return "SessionDouble"; }
    std::string getType() const override { return type(); }
    void serialize(sl::Message&) const override {}
};

// What reached the caller: "model <identity>" or "case <identity>" for a success, "failure
// <code>" for a failure.
struct Answers {
    Service::Success success()
    {
        return [this](const SmartPtr<DomainObject>& result) {
            if (const auto* model = dynamic_cast<const InquiryRdModelProjection*>(result.get()))
                seen.push_back("model " + model->identity());
            else
                seen.push_back("case " + (result ? result->getIdentity() : std::string("none")));
        };
    }
    Service::Failure failure()
    {
        return [this](hx::ErrorID error) { seen.push_back("failure " + std::to_string(error)); };
    }
    Texts seen;
};

// How each creating operation is started, and the factory call it makes.
struct CreatingOperation {
    const char* factoryCall;
    bool withConfiguration;
    std::function<void(Service&, const Config&, const Service::Success&, const Service::Failure&)> start;
};

const std::vector<CreatingOperation>& creatingOperations()
{
    static const std::vector<CreatingOperation> operations{
        {"woSession", false,
         [](Service& service, const Config&, const Service::Success& success, const Service::Failure& failure) {
             service.createAndAddInquiry(success, failure);
         }},
        {"withSession", true,
         [](Service& service, const Config& configuration, const Service::Success& success,
            const Service::Failure& failure) {
             service.createAndAddInquiryWithRemoteAccess(configuration, success, failure);
         }},
        {"forRH_Access", true,
         [](Service& service, const Config& configuration, const Service::Success& success,
            const Service::Failure& failure) {
             service.createAndAddInquiryForRH_Access(configuration, success, failure);
         }},
    };
    return operations;
}

class SupporterCreationService : public ::testing::Test, protected test_support::DistributedFixture {
protected:
    SupporterCreationService()
    {
        run([this] {
            requests().clear();
            auto& local = objects->localRepository().creator();
            local.registerType<InquiryFactoryDouble>();
            local.registerType<SessionFactoryDouble>();
            local.registerType<ReadModelFactoryDouble>();
            local.registerType<InquiriesRdModelProjection>();
            local.registerType<CreateAndAddInquiryBySupporterServiceImpl>();
            repository().creator().registerType<Supporter>();
            repository().creator().registerType<SessionDouble>();
            supporter = objects->createDistributed<Supporter>();
            list = new InquiriesImpl;
            archive = new InquiriesArchive;
            listModel = objects->createInquiriesRdModelProjection(list, archive);
            configuration = RemoteAccessConfigurationValue::createWithDefaults();
        });
        settle();
    }
    ~SupporterCreationService() override
    {
        run([this] {
            requests().clear();
            service.reset();
            if (listModel)
                listModel->disconnect_all();
            listModel.reset();
            list.reset();
            archive.reset();
            supporter.reset();
            inquiry.reset();
        });
    }

    // A service made as the repository makes it, with the supporter and the list read model.
    void makeService(const SmartPtr<Supporter>& with, const SmartPtr<InquiriesRdModelProjection>& model)
    {
        run([&] { service = objects->createLocalSingleton<Service>(with, model); });
        ASSERT_TRUE(service);
    }
    // A service for sessions of a case the repository can reach.
    void makeSessionService(const std::string& identity)
    {
        run([&] {
            inquiry = new test_support::InquiryDouble;
            inquiry->bind(services, objects, identity);
            service = objects->createLocalSingleton<Service>(supporter, inquiry);
        });
        ASSERT_TRUE(service);
    }
    void listCase(const std::string& identity)
    {
        run([&] { list->setPersistantKey(InquiriesImpl::keyOf(Identity(identity)), identity); });
        settle();
        settle();
    }
    Request take()
    {
        Request request;
        run([&] {
            if (requests().empty())
                return;
            request = requests().front();
            requests().pop_front();
        });
        return request;
    }
    void answerCase(Request& request, const std::string& identity)
    {
        run([&] {
            const SmartPtr<Inquiry> created(new test_support::InquiryDouble);
            created->bind(services, objects, identity);
            request.success(SmartPtr<DomainObject>(created.get()));
        });
        settle();
    }
    void answerSession(Request& request)
    {
        run([&] { request.success(SmartPtr<DomainObject>(objects->createDistributed<SessionDouble>().get())); });
        settle();
    }
    Texts seen()
    {
        Texts answers;
        run([&] { answers = said.seen; });
        return answers;
    }
    // The job has ended: nothing is followed any more and only the test holds the service.
    void expectReleased(const char* why)
    {
        run([&] {
            EXPECT_EQ(service->hasConnectedSlots(), 0u) << why;
            EXPECT_EQ(service->refCount(), 1) << why;
            EXPECT_TRUE(dynamic_cast<CreateAndAddInquiryBySupporterServiceImpl&>(*service).awaitedIdentity().empty());
        });
    }

    SmartPtr<Supporter> supporter;
    SmartPtr<InquiriesImpl> list;
    SmartPtr<InquiriesArchive> archive;
    SmartPtr<InquiriesRdModelProjection> listModel;
    Config configuration;
    SmartPtr<test_support::InquiryDouble> inquiry;
    SmartPtr<Service> service;
    Answers said;
};

TEST_F(SupporterCreationService, TheClientModelMakesTheServiceWithTheGivenValuesUnderItsTypeWord)
{
    run([&] {
        application::dm::addDefaultClientDM_Objects(objects);
        inquiry = new test_support::InquiryDouble;
        service = objects->createLocalSingleton<Service>(supporter, SmartPtr<Inquiry>(inquiry.get()));
        ASSERT_TRUE(dynamic_cast<CreateAndAddInquiryBySupporterServiceImpl*>(service.get()));
        EXPECT_EQ(service->getIdentity(), "CreateAndAddInquiryBySupporterService");
        EXPECT_EQ(service->getVersion(), "1.0");
        EXPECT_EQ(service->getBehaviour(), DomainObjectBehaviour(1));
        EXPECT_EQ(service->inquiry(), inquiry);
    });
}

TEST_F(SupporterCreationService, EachCreatingJobAnswersOnceTheListReadModelHoldsTheNewCase)
{
    int number = 0;
    for (const CreatingOperation& operation : creatingOperations()) {
        SCOPED_TRACE(operation.factoryCall);
        said.seen.clear();
        const std::string created = "Inquiry~new" + std::to_string(++number);
        const std::string other = "Inquiry~other" + std::to_string(number);
        makeService(supporter, listModel);
        run([&] { operation.start(*service, configuration, said.success(), said.failure()); });
        settle();
        Request request = take();
        EXPECT_EQ(request.operation, operation.factoryCall);
        EXPECT_EQ(request.supporter, supporter);
        EXPECT_EQ(request.configuration, operation.withConfiguration ? configuration : Config());
        ASSERT_TRUE(request.success);

        answerCase(request, created);
        EXPECT_EQ(seen(), Texts{}) << "the list read model does not hold the case yet";
        listCase(other);
        run([&] { EXPECT_TRUE(listModel->has(InquiryIdentity(other))); });
        EXPECT_EQ(seen(), Texts{}) << "another case's arrival answers nothing";

        listCase(created);
        EXPECT_EQ(seen(), Texts{"model " + created});
        expectReleased("after the success");
        listCase("Inquiry~later" + std::to_string(number));
        run([&] { listModel->notifyChange(); });
        settle();
        EXPECT_EQ(seen(), Texts{"model " + created}) << "answered once";
    }
}

TEST_F(SupporterCreationService, ACaseTheListAlreadyHoldsIsAnsweredByTheFirstQueuedCheck)
{
    listCase("Inquiry~early");
    makeService(supporter, listModel);
    run([&] { service->createAndAddInquiry(said.success(), said.failure()); });
    settle();
    Request request = take();
    answerCase(request, "Inquiry~early");
    EXPECT_EQ(seen(), Texts{"model Inquiry~early"}) << "no further change of the list was needed";
    expectReleased("after the success");
}

// Refused jobs answer inside the call and ask nobody; a failed or unusable creation answers its
// code once.
TEST_F(SupporterCreationService, RefusedAndFailedCreationsAnswerOneFailureAndLetTheServiceGo)
{
    struct Case {
        const char* what;
        bool withSupporter;
        bool withListModel;
        std::function<void(Request&)> answer; // empty: no request may reach the factory
        Texts expected;
    };
    const std::vector<Case> cases{
        {"without list read model", true, false, {}, {"failure 60"}},
        {"without supporter", false, true, {}, {"failure 60"}},
        {"the factory fails", true, true, [](Request& request) { request.failure(hx::sl_ConnectionClosed); },
         {"failure 100200"}},
        {"the factory answers no case", true, true,
         [this](Request& request) { request.success(SmartPtr<DomainObject>(supporter.get())); },
         {"failure " + std::to_string(hx::sl_WrongType)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        said.seen.clear();
        makeService(c.withSupporter ? supporter : SmartPtr<Supporter>(), c.withListModel ? listModel : nullptr);
        run([&] { service->createAndAddInquiry(said.success(), said.failure()); });
        if (!c.answer) {
            EXPECT_EQ(seen(), c.expected) << "answered inside the call";
            settle();
            run([&] { EXPECT_TRUE(requests().empty()) << "the repository was not asked"; });
        } else {
            settle();
            Request request = take();
            run([&] { c.answer(request); });
            settle();
            EXPECT_EQ(seen(), c.expected);
        }
        expectReleased(c.what);
    }
}

TEST_F(SupporterCreationService, ASessionJobAnswersTheCaseFromTheFirstCheckWhenItShowsTheSessionAlready)
{
    makeSessionService("Inquiry~s1");
    run([&] {
        EXPECT_EQ(service->inquiry(), inquiry);
        service->createSessionForInquiry(configuration, said.success(), said.failure());
    });
    settle();
    Request request = take();
    EXPECT_EQ(request.operation, "createSession");
    EXPECT_EQ(request.inquiry, inquiry);
    EXPECT_EQ(request.supporter, supporter);
    EXPECT_EQ(request.configuration, configuration);
    // The case notes the session before its own answer, so it shows it when the wait begins.
    answerSession(request);
    EXPECT_EQ(seen(), Texts{"case Inquiry~s1"});
    expectReleased("after the success");
    run([&] { inquiry->notifyChange(); });
    settle();
    EXPECT_EQ(seen(), Texts{"case Inquiry~s1"}) << "later changes answer nothing";
}

TEST_F(SupporterCreationService, ASessionJobWithACaseModelAnswersTheModelAtItsFirstChangeShowingTheSession)
{
    makeSessionService("Inquiry~s2");
    SmartPtr<InquiryRdModelProjectionDouble> model;
    run([&] {
        model = new InquiryRdModelProjectionDouble;
        model->answers.identity = "Inquiry~s2";
        model->mInquiry = inquiry;
        service->set(SmartPtr<InquiryRdModelProjection>(model.get()));
        service->createSessionForInquiry(configuration, said.success(), said.failure());
    });
    settle();
    Request request = take();
    answerSession(request);
    run([&] { model->notifyChange(); });
    settle();
    EXPECT_EQ(seen(), Texts{}) << "the model does not show the session yet";

    run([&] {
        model->mAssignedSession = SmartPtr<Session>(objects->createDistributed<SessionDouble>().get());
        model->notifyChange();
    });
    settle();
    EXPECT_EQ(seen(), Texts{"model Inquiry~s2"});
    expectReleased("after the success");
    run([&] { model->notifyChange(); });
    settle();
    EXPECT_EQ(seen(), Texts{"model Inquiry~s2"}) << "later changes answer nothing";
    run([&] { model.reset(); });
}

TEST_F(SupporterCreationService, AFailedSessionStartIsLoggedOnceAndAnsweredOnce)
{
    makeSessionService("Inquiry~s3");
    std::string written;
    {
        test_support::ConsoleLog log;
        run([&] { service->createSessionForInquiry(configuration, said.success(), said.failure()); });
        settle();
        Request request = take();
        run([&] { request.failure(hx::sl_ConnectionClosed); });
        settle();
        written = log.stop();
    }
    EXPECT_EQ(seen(), Texts{"failure 100200"});
    const std::string line =
        "Zugriff auf Object 'Inquiry~s3' mit der Methode 'startSession' im Repository schlug fehl: sl_ConnectionClosed";
    const size_t first = written.find(line);
    EXPECT_NE(first, std::string::npos) << written;
    EXPECT_EQ(written.find("startSession", first + line.size()), std::string::npos) << written;
    expectReleased("after the failure");

    // Without a case there is nothing to start a session for.
    said.seen.clear();
    makeService(supporter, listModel);
    run([&] { service->createSessionForInquiry(configuration, said.success(), said.failure()); });
    EXPECT_EQ(seen(), Texts{"failure 60"});
    expectReleased("after the refusal");
}

TEST_F(SupporterCreationService, TheRepositorysShutdownReleasesAWaitingJobWithoutAnAnswer)
{
    makeService(supporter, listModel);
    size_t timeOuts = 0;
    run([&] {
        timeOuts = hx::time::TimeOutTimer::waiting();
        service->createAndAddInquiry(said.success(), said.failure());
    });
    settle();
    Request request = take();
    answerCase(request, "Inquiry~late");
    run([&] {
        EXPECT_EQ(hx::time::TimeOutTimer::waiting(), timeOuts + 1) << "the wait is bounded";
        EXPECT_GT(service->refCount(), 1) << "the waiting job keeps the service";
        delete objects;
        objects = nullptr;
    });
    settle();
    expectReleased("after the shutdown");
    hx::time::test_clock::advance(uint64_t(CreateAndAddInquiryBySupporterServiceImpl::cResultWaitMs + 1000) * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    settle();
    EXPECT_EQ(seen(), Texts{}) << "neither the shutdown nor the ended wait answers";

    run([&] { service->createAndAddInquiry(said.success(), said.failure()); });
    EXPECT_EQ(seen(), Texts{"failure " + std::to_string(hx::sl_ObjectIsFinishing)})
        << "a service that outlives its repository takes no job";
    expectReleased("after the refusal");
}

TEST_F(SupporterCreationService, ACaseThatNeverShowsEndsTheJobWithTimeOutAfter60000MsOfTheProcessClock)
{
    makeService(supporter, listModel);
    run([&] { service->createAndAddInquiry(said.success(), said.failure()); });
    settle();
    Request request = take();
    answerCase(request, "Inquiry~lost");
    run([&] { service->createAndAddInquiry(said.success(), said.failure()); });
    EXPECT_EQ(seen(), Texts{"failure " + std::to_string(hx::sl_WrongState)}) << "one job at a time";
    run([&] { EXPECT_TRUE(requests().empty()); });
    said.seen.clear();

    hx::time::test_clock::advance(uint64_t(CreateAndAddInquiryBySupporterServiceImpl::cResultWaitMs - 1000) * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    settle();
    EXPECT_EQ(seen(), Texts{}) << "still within the wait";

    hx::time::test_clock::advance(2000ull * 1000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    settle();
    EXPECT_EQ(seen(), Texts{"failure " + std::to_string(hx::sl_TimeOut)});
    expectReleased("after the time-out");
    listCase("Inquiry~lost");
    EXPECT_EQ(seen(), Texts{"failure " + std::to_string(hx::sl_TimeOut)}) << "a late arrival answers nothing";
}

} // namespace
