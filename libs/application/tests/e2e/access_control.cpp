// The access question between two processes on the test connection server, run as the
// command of `testing/connection-server run -- …`: client A's logged-on user is a participant
// of a real support case and answers through the confirmation hook the test installs; client
// B's supporter follows the case with an access control. Each refusal, a missing hook and the
// agreement reach B as exactly one answer, only the agreement grants access, and the question
// names B's supporter.
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/user/Supporter.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "middleware/common/Addr.h"
#include "service/DistributedDO_Repository.h"
#include "support/AccessAnswers.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

using TestSupporter = test_support::Configured<Supporter>;

class AccessClient : public test_support::ObjectClient {
public:
    using ObjectClient::ObjectClient;

    void start()
    {
        ObjectClient::start(test_support::registerUserServices);
        run([&] {
            repository().creator()->registerType<Inquiry>();
            objects->localRepository().creator().registerType<AccessControlService>();
            auto& users = objects->distributedRepository()->creator();
            users.registerType<test_support::TestLoggedOnUser>();
            users.registerType<TestSupporter>();
        });
    }
    ~AccessClient()
    {
        run([&] {
            access.reset();
            inquiry.reset();
            user.reset();
        });
    }
    SmartPtr<Inquiry> theCase(bool create)
    {
        auto answer = this->answer();
        run([&] {
            if (create)
                repository().create(std::string("Inquiry"), std::string("access"), std::string(), onSuccess(answer),
                                    onFailure(answer));
            else
                repository().find(Identity("Inquiry", "access"), onSuccess(answer), onFailure(answer));
        });
        EXPECT_TRUE(answered(answer));
        SmartPtr<Inquiry> found;
        run([&] { found = ::dynamic_pointer_cast<Inquiry>(answer->object); });
        return found;
    }
    // A published user of this client.
    template <class Kind> SmartPtr<User> publish()
    {
        SmartPtr<User> made;
        run([&] {
            auto& users = *objects->distributedRepository();
            const SmartPtr<Kind> user = ::dynamic_pointer_cast<Kind>(users.resolve(Kind::type()));
            user->set(ComputerIdentity("Computer~e2e"));
            users.onCreationDone(SmartPtr<DomainObject>(user.get()));
            made = SmartPtr<User>(user.get());
        });
        return made;
    }

    SmartPtr<Inquiry> inquiry;
    SmartPtr<User> user;
    SmartPtr<AccessControlService> access;
};

class ConnectionServerAccessControl : public test_support::TwoClientsOnTheServer<AccessClient> {};

TEST_F(ConnectionServerAccessControl, TheCustomersAnswerReachesTheSupporterOnceAndOnlyHisAgreementGrants)
{
    // A: the customer, a participant of the case, answering what the test says.
    a.inquiry = a.theCase(true);
    ASSERT_TRUE(a.inquiry);
    a.user = a.publish<test_support::TestLoggedOnUser>();
    auto answerGiven = std::make_shared<LoggedOnUser::UserAnswer>(LoggedOnUser::Yes);
    auto requesters = std::make_shared<std::vector<UserIdentity>>();
    const LoggedOnUser::ConfirmationHook hook = [answerGiven, requesters](const LoggedOnUser::AnswerCallback& answer,
                                                                          const UserIdentity& requester,
                                                                          const std::string&, const std::string&) {
        requesters->push_back(requester);
        answer(*answerGiven);
    };
    std::string customer;
    a.run([&] {
        auto* logged = dynamic_cast<LoggedOnUser*>(a.user.get());
        logged->hookGeneralConfirmationRequestFromMainView(hook);
        const Inquiry::Entry entry = ClientInInquiryDescription::createByUser(a.user);
        a.inquiry->updateUserDescription(entry);
        a.inquiry->updateUserIdentity(entry);
        customer = a.user->getAddr();
    });

    // B: the supporter with his access control over his copy of the case.
    b.inquiry = b.theCase(false);
    ASSERT_TRUE(b.inquiry);
    b.user = b.publish<TestSupporter>();
    std::string supporter;
    b.run([&] {
        SmartPtr<RemoteAccessConfigurationValue> configuration(new RemoteAccessConfigurationValue);
        configuration->askForSupportPermissionByGuest = true;
        b.access = b.objects->createLocal_w_Name<AccessControlService>(
            "AccessControlService~access", ::dynamic_pointer_cast<Supporter>(b.user), b.inquiry, configuration);
        supporter = b.user->getAddr();
    });
    ASSERT_TRUE(b.eventually([&] { return bool(b.access->findUserAccessOf(UserIdentity(customer)).description); }));
    // A keeps no local computer and so no case of his own: his user admits B's process as it
    // admits the supporter of the case his computer has taken.
    const std::string supporterHome = ::service::middleware::Addr(supporter).location();
    a.run([&] {
        dynamic_cast<LoggedOnUser*>(a.user.get())->setCallerGuard(
            [supporterHome](const std::string& caller) { return caller == supporterHome; });
    });

    for (const auto& c : test_support::accessAnswers()) {
        a.run([&] {
            *answerGiven = c.answer;
            auto* logged = dynamic_cast<LoggedOnUser*>(a.user.get());
            if (c.hooked)
                logged->hookGeneralConfirmationRequestFromMainView(hook);
            else
                logged->unhookGeneralConfirmationRequestFromMainView();
        });
        auto seen = std::make_shared<std::vector<std::string>>();
        b.run([&] {
            b.access->requestAccessGranting(
                b.access->findDescriptionOf(UserIdentity(customer)),
                [seen](bool asked) { seen->push_back(asked ? "yes asked" : "yes"); },
                [seen](hx::ErrorID error) { seen->push_back(std::to_string(error)); });
        });
        ASSERT_TRUE(b.eventually([&] { return !seen->empty(); })) << c.answer;
        // A second answer of the customer's side would be queued behind the first.
        a.run([] {});
        b.run([] {});
        b.run([&] {
            EXPECT_EQ(*seen, std::vector<std::string>{c.seen}) << c.answer << c.hooked;
            EXPECT_EQ(b.access->hasAccessGranted(UserIdentity(customer)), c.seen == "yes asked");
        });
    }
    a.run([&] {
        ASSERT_EQ(requesters->size(), 4u);
        for (const auto& requester : *requesters)
            EXPECT_EQ(requester, UserIdentity(supporter));
    });
}

} // namespace
