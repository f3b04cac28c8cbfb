#pragma once
// A remote-support session between two clients of the test connection server, each with the
// client module's domain model. Client A is the supporter: he logs in with an account of the
// server, prepares a support case with its three chats, assigned to him, and starts its session
// through the case and the session factory, so A holds the owning copy. Client B is the
// customer: a published logged-on user whose confirmation hook answers what the test sets; he
// follows the session he finds by its session name, so B holds a foreign copy, and joins the
// case through the case's first attendance. The session logs go to a folder of the test.
//
// The owner's remote access is the recording endpoint double (see RecordedRemoteAccess), unless
// the client sets recordsRemoteAccess off.

#include "doubles/PresenterRemoteAccess.h"
#include "doubles/RecordingRemoteAccessEndpoint.h"
#include "doubles/RecordingSessionCommandRunner.h"
#include "support/TempFolder.h"

#include "auth/AuthService.h"
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/resource/LocalWindowsSessionResource.h"
#include "domainmodel/session/RecorderEntity.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "middleware/common/Addr.h"
#include "support/SFTP_ServerServiceDouble.h"
#include "doubles/UnavailablePsServerService.h"
#include "service/DistributedDO_Repository.h"
#include "service/DomainModelBuilder.h"
#include "service/LocalDO_Repository.h"
#include "service/private/ExecuteServiceImpl.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"
#include "system_info/SystemInfoServerServiceImpl.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

// The remote access the owning copy makes for itself, on a recording endpoint double of its
// own. The newest one is reachable through `newestEndpoint`, so a test sets what the recorder
// sees and reads what it was told.
class RecordedRemoteAccess : public PresenterRemoteAccess {
public:
    RecordedRemoteAccess() : PresenterRemoteAccess(madeEndpoint()) {}

    static boost::shared_ptr<RecordingRemoteAccessEndpoint> newestEndpoint() { return newest().lock(); }
    // What the newest endpoint was told, in order.
    static std::vector<std::string> newestCalls() { return *newestCallList(); }

private:
    static boost::shared_ptr<::service::IRemoteAccessEndpoint> madeEndpoint()
    {
        newestCallList() = std::make_shared<std::vector<std::string>>();
        boost::shared_ptr<RecordingRemoteAccessEndpoint> endpoint(new RecordingRemoteAccessEndpoint(newestCallList()));
        newest() = endpoint;
        return endpoint;
    }
    static boost::weak_ptr<RecordingRemoteAccessEndpoint>& newest()
    {
        static boost::weak_ptr<RecordingRemoteAccessEndpoint> endpoint;
        return endpoint;
    }
    static std::shared_ptr<std::vector<std::string>>& newestCallList()
    {
        static std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
        return calls;
    }
};

// The session class, with what the tests read of it that it keeps to itself; both clients
// make their sessions of it.
class ObservedSession : public application::dm::SessionImpl {
public:
    application::dm::DateTime firstClientTime() const { return mFirstClientTime; }
    SmartPtr<application::dm::AccessControlService> accessControl() const { return mAccessControl; }
    SmartPtr<application::dm::RecorderEntity> recorder() const { return mRecorder; }
};

// What the customer's confirmation hook answers and what it was asked; B's worker only.
struct CustomerHook {
    application::dm::LoggedOnUser::UserAnswer answer = application::dm::LoggedOnUser::Yes;
    std::vector<application::dm::UserIdentity> requesters;
};

// One client with the whole client domain model, in the role the test gives it.
class SessionClient : public ObjectClient {
public:
    using ObjectClient::ObjectClient;

    static constexpr const char* cAccount = "ann@example.org";
    static constexpr const char* cPassword = "ann-Pa55";

    void start()
    {
        ObjectClient::start([this](::service::ServiceRepository& services) {
            static int clients = 0;
            // each client a home of its own on the server
            os->host = host.empty() ? "pc" + std::to_string(++clients) : host;
            services.registerType(::service::OS_AbstractionService::cTypeName, SmartPtr<::service::Service>(os.get()));
            services.registerType<::service::ExternalToolDeployImpl>();
            services.registerType<::service::AuthService>();
            // The OS-session resource of the process: its session commands only recorded.
            services.registerType(RecordingSessionCommandRunner::cTypeName,
                                  SmartPtr<::service::Service>(runner.get()));
            services.registerType(::service::SFTP_ServerService::cTypeName,
                                  SmartPtr<::service::Service>(new ::service::SFTP_ServerServiceDouble));
            services.registerType<::service::ExecuteServiceImpl>();
            services.registerType<::service::SystemInfoServerServiceImpl>();
            services.registerType<::service::UnavailablePsServerService>();
            if (moreServices)
                moreServices(services);
        });
        run([&] {
            application::dm::addDefaultClientDM_Objects(objects);
            auto& local = objects->localRepository().creator();
            local.registerType<application::dm::AuthenticationImpl>();
            if (recordsRemoteAccess)
                local.registerType<RecordedRemoteAccess>();
            auto& distributed = objects->distributedRepository()->creator();
            distributed.registerType<TestLoggedOnUser>();
            distributed.registerType<ObservedSession>();
        });
    }
    ~SessionClient()
    {
        run([&] {
            session.reset();
            inquiry.reset();
            customer.reset();
            supporter.reset();
        });
    }

    // ---- The supporter's side (client A) ----

    // The supporter logged in with the server's account; false when the login failed.
    bool logIn()
    {
        auto result = std::make_shared<std::pair<bool, hx::ErrorID>>(false, hx::NoError);
        run([&] {
            supporter = objects->createDistributed<application::dm::Supporter>();
            supporter->loginAsTeamAdmin(cAccount, cPassword, [result](hx::ErrorID code) { *result = {true, code}; });
        });
        return eventually([result] { return result->first; }) && result->second == hx::NoError;
    }
    // A case on the server with its three chats, assigned to the logged-in supporter.
    bool prepareCase(const std::string& name)
    {
        const std::string chat = newChat(), history = newChat(), notes = newChat();
        auto answer = this->answer();
        run([&] { repository().create(std::string("Inquiry"), name, "", onSuccess(answer), onFailure(answer)); });
        if (!answered(answer))
            return false;
        run([&] {
            inquiry = ::dynamic_pointer_cast<application::dm::Inquiry>(answer->object);
            if (!inquiry)
                return;
            inquiry->setPersistantValues(
                {{"AssignedChat", chat}, {"AssignedHistory", history}, {"SupportNotes", notes}});
            inquiry->updateAssignedSupporter(supporter);
        });
        return bool(inquiry);
    }
    // Starts the case's session through the case; the owning copy is then `session`. Answers
    // the failure the start reported, or NoError.
    hx::ErrorID startSession(const SmartPtr<application::dm::RemoteAccessConfigurationValue>& configuration)
    {
        auto result = std::make_shared<std::pair<bool, hx::ErrorID>>(false, hx::NoError);
        run([&] {
            inquiry->startSession(
                configuration, supporter, [result] { *result = {true, hx::NoError}; },
                [result](hx::ErrorID code) { *result = {true, code}; });
        });
        if (!eventually([result] { return result->first; }))
            return hx::sl_TimeOut;
        if (result->second != hx::NoError)
            return result->second;
        return findSession([this](const auto& found, const auto& failed) {
            objects->findSessionByInquiry(inquiry, found, failed);
        });
    }

    // ---- The customer's side (client B) ----

    // Publishes the customer with the hook answering what `hook` says.
    void publishCustomer(const std::shared_ptr<CustomerHook>& hook)
    {
        run([&] {
            auto& users = *objects->distributedRepository();
            customer = ::dynamic_pointer_cast<TestLoggedOnUser>(users.resolve(TestLoggedOnUser::type()));
            customer->set(application::dm::ComputerIdentity("Computer~e2e"));
            users.onCreationDone(SmartPtr<application::dm::DomainObject>(customer.get()));
            installHook(hook);
        });
    }
    // The customer keeps no computer of his own, so his attendance never puts the case on a
    // computer's list and he is never within a case: his user admits the process of that
    // supporter as it admits the supporter of the case his computer has taken.
    void admitProcessOf(const std::string& supporterAddress)
    {
        const std::string home = ::service::middleware::Addr(supporterAddress).location();
        run([&] { customer->setCallerGuard([home](const std::string& caller) { return caller == home; }); });
    }
    // On the worker: the customer's confirmation hook answers what `hook` says and notes who
    // asked.
    void installHook(const std::shared_ptr<CustomerHook>& hook)
    {
        customer->hookGeneralConfirmationRequestFromMainView(
            [hook](const application::dm::LoggedOnUser::AnswerCallback& answer,
                   const application::dm::UserIdentity& requester, const std::string&, const std::string&) {
                hook->requesters.push_back(requester);
                answer(hook->answer);
            });
    }
    // The customer joins the case named through the case's own first attendance; the answer
    // comes after his participant entry was written (the case list of his computer, which no
    // test here keeps, may answer a failure).
    bool joinCase(const std::string& name)
    {
        auto answer = this->answer();
        run([&] {
            repository().find(application::dm::Identity("Inquiry", name), onSuccess(answer), onFailure(answer));
        });
        if (!answered(answer))
            return false;
        run([&] { inquiry = ::dynamic_pointer_cast<application::dm::Inquiry>(answer->object); });
        return inquiry && customerDoes(&application::dm::Inquiry::attendVeryFirstTime);
    }
    // This computer runs the joined case, whose session is the followed one and whose supporter
    // is at the address given, as its case list would tell it (which no test here keeps); only
    // that session's owner commands this process's OS-session resource.
    void runsTheJoinedCase(const std::string& supporterAddress)
    {
        run([&] {
            const SmartPtr<CaseDouble> running(new CaseDouble(inquiry->getIdentity()));
            running->mAssignedSupporter = new application::dm::Supporter;
            running->mAssignedSupporter->setAddress(::service::middleware::Addr(supporterAddress), true);
            running->mAssignedSession = SmartPtr<application::dm::Session>(session.get());
            running->answers.assignedSessionIdentity = session->getAddr();
            const SmartPtr<LocalCaseDouble> watcher(new LocalCaseDouble);
            watcher->current = running;
            const SmartPtr<LocalComputerDouble> computer(new LocalComputerDouble);
            computer->inquiry = watcher;
            auto& local = objects->localRepository();
            local.configure_w_name(computer, application::dm::LocalComputer::type());
            local.add(computer);
        });
    }
    // The customer leaves the case himself.
    bool leaveCase() { return customerDoes(&application::dm::Inquiry::leaveByClientItself); }
    // The session found by its session name; the foreign copy is then `session`.
    hx::ErrorID followSession(const application::dm::SessionNameIdentity& name)
    {
        return findSession([this, name](const auto& found, const auto& failed) {
            objects->findSessionBySessionNameIdentity(name, found, failed);
        });
    }

    // The text of the call on the worker.
    template <class Result> Result read(const std::function<Result()>& call)
    {
        Result result{};
        run([&] { result = call(); });
        return result;
    }
    std::string customerAddress()
    {
        return read<std::string>([this] { return customer->getAddr(); });
    }
    std::string supporterAddress()
    {
        return read<std::string>([this] { return supporter->getAddr(); });
    }

    // The host name of the client's computer; clients of several processes name theirs, as
    // the numbering starts anew in each process.
    std::string host;
    // Services a test adds or puts in place of the ones above, registered last at the start.
    std::function<void(::service::ServiceRepository&)> moreServices;
    // The owning copy's remote access is the recording double; else the domain model's own,
    // whose viewer endpoint connects to the presenter's screen through the services a caller
    // adds.
    bool recordsRemoteAccess = true;
    SmartPtr<FakeOs> os{new FakeOs};
    SmartPtr<RecordingSessionCommandRunner> runner{new RecordingSessionCommandRunner};
    SmartPtr<application::dm::Supporter> supporter;
    SmartPtr<TestLoggedOnUser> customer;
    SmartPtr<application::dm::Inquiry> inquiry;
    SmartPtr<ObservedSession> session;

protected:
    // Looks the session up, one lookup at a time, until one finds it: the records that lead
    // to it reach the server a little after the session was made. The session of an earlier
    // case is dropped first, so that `session` is always the one just looked up. Answers the
    // last failure.
    template <class Lookup> hx::ErrorID findSession(const Lookup& lookup)
    {
        run([&] { session.reset(); });
        struct Search {
            bool pending = false;
            hx::ErrorID error = hx::sl_TimeOut;
        };
        auto search = std::make_shared<Search>();
        const bool found = eventually([&] {
            if (session)
                return true;
            if (!search->pending) {
                search->pending = true;
                lookup(
                    [this, search](const SmartPtr<application::dm::Session>& object) {
                        session = ::dynamic_pointer_cast<ObservedSession>(object);
                        search->pending = false;
                        search->error = session ? hx::NoError : hx::sl_WrongType;
                    },
                    [search](hx::ErrorID code) {
                        search->pending = false;
                        search->error = code;
                    });
            }
            return false;
        });
        return found ? hx::NoError : search->error;
    }

private:
    using CaseStep = void (application::dm::Inquiry::*)(const SmartPtr<application::dm::User>&,
                                                         const application::dm::Inquiry::Done&,
                                                         const application::dm::Inquiry::Failure&);
    // One step of the customer in the case; true once it answered, either way.
    bool customerDoes(CaseStep step)
    {
        auto answered = std::make_shared<bool>(false);
        run([&] {
            ((*inquiry).*step)(SmartPtr<application::dm::User>(customer.get()), [answered] { *answered = true; },
                               [answered](hx::ErrorID) { *answered = true; });
        });
        return eventually([answered] { return *answered; });
    }
};

// The folder of the session logs; a base of the fixture, so that it goes only after both
// clients, whose sessions write into it until they end.
struct SessionLogFolder {
    TempFolder logs;
};

// A is the supporter with the owning copy, B the customer with the foreign copy.
class SessionOnTheServer : protected SessionLogFolder, public TwoClientsOnTheServer<SessionClient> {
protected:
    void SetUp() override
    {
        TwoClientsOnTheServer::SetUp();
        // The server's store outlives a test: a case of an earlier test would come with the
        // archive of its session, and the start would restore that session.
        static int cases = 0;
        caseName = "session" + std::to_string(++cases);
        ASSERT_TRUE(a.logIn());
        ASSERT_TRUE(a.prepareCase(caseName));
        b.publishCustomer(hook);
        b.admitProcessOf(a.supporterAddress());
    }

    // The company's settings for the session: the customer is asked, the logs go to the test's
    // folder.
    SmartPtr<application::dm::RemoteAccessConfigurationValue> configuration() const
    {
        auto value = application::dm::RemoteAccessConfigurationValue::createWithDefaults();
        value->askForSupportPermissionByGuest = true;
        value->sessionLogPath = logs.path();
        return value;
    }
    // The supporter starts the session with the configuration; the customer finds it by its
    // name, so his foreign copy is there when he joins the case (and is asked for access,
    // which his user logs through that copy).
    void startAndFollow(const SmartPtr<application::dm::RemoteAccessConfigurationValue>& settings)
    {
        ASSERT_EQ(a.startSession(settings), hx::NoError);
        application::dm::SessionNameIdentity number;
        a.run([&] { number = a.session->sessionNameIdentity(); });
        ASSERT_EQ(b.followSession(number), hx::NoError);
    }
    void startAndJoin(const SmartPtr<application::dm::RemoteAccessConfigurationValue>& settings)
    {
        ASSERT_NO_FATAL_FAILURE(startAndFollow(settings));
        ASSERT_TRUE(b.joinCase(caseName));
    }

    // A's copy of the OS-session resource of the customer's process.
    SmartPtr<application::dm::WindowsSessionResource> followCustomersResource()
    {
        std::string address;
        b.run([&] {
            const auto local = b.objects->instance<application::dm::LocalWindowsSessionResource>();
            address = local && local->resource() ? local->resource()->getAddr() : std::string();
        });
        EXPECT_FALSE(address.empty());
        // One lookup at a time; its answer may come after a later poll.
        auto finding = std::make_shared<std::pair<SmartPtr<application::dm::DomainObject>, bool>>();
        SmartPtr<application::dm::WindowsSessionResource> copy;
        a.eventually([&] {
            if (!finding->first && !finding->second) {
                finding->second = true;
                a.objects->distributedRepository()->find(
                    address, [finding](const SmartPtr<application::dm::DomainObject>& found) { finding->first = found; },
                    [finding](hx::ErrorID) { finding->second = false; });
            }
            copy = ::dynamic_pointer_cast<application::dm::WindowsSessionResource>(finding->first);
            return copy && application::dm::inSync(SmartPtr<application::dm::DistributedDO_Base>(copy.get()));
        });
        a.run([&] { finding->first.reset(); });
        return copy;
    }

    // The name of the test's case, new to the server.
    std::string caseName;
    std::shared_ptr<CustomerHook> hook = std::make_shared<CustomerHook>();
};

} // namespace test_support
