// A support case's summary made from its live read model on the test connection server, run
// as the command of `testing/connection-server run -- …`: client B's supporter logs in (which
// makes his company's account on the server), publishes a session and its time meter and
// colours the account; client A writes a case assigned to that supporter and session, follows
// it with a live read model and makes the summary, whose meter and company lookups the server
// answers. A second case names a company and a meter that do not exist: both lookups fail and
// the summary still comes, once, with those fields empty, and so does the next one asked for.
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
#include "e2e/SupporterLoginTypes.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "presentation/Message.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "support/ServiceHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

// A session that names its time meter, as the session objects will.
class MeteredSession : public Session {
public:
    std::string taxameterIdentity() const override { return meter; }
    void serialize(sl::Message& message) const override
    {
        sl::Message::WriteComplexType complex(message, "Session");
        message.WriteString(meter);
    }
    void deserialize(sl::Message& message, const melko::VersionInfo&) override
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(meter);
    }

    std::string meter;
};

class SummaryClient {
public:
    SummaryClient(const sl::Url& target, const sl::Url& socks5) : services(target, socks5) {}
    ~SummaryClient()
    {
        run([&] {
            model.reset();
            inquiry.reset();
            meter.reset();
            session.reset();
            followed.clear();
            supporter.reset();
            account.reset();
            auth.reset();
            delete objects;
            objects = nullptr;
        });
        services.stop();
    }
    void start()
    {
        services.start(test_support::registerSupporterLoginServices);
        run([&] {
            objects = application::service::DO_Repository::createConnected_Repository(services.repository);
            test_support::registerSupporterLoginTypes(*objects);
            objects->serverObjects()->creator()->registerType<Inquiry>();
            objects->distributedRepository()->creator().registerType<Taxameter>();
            objects->distributedRepository()->creator().registerType<MeteredSession>();
            objects->localRepository().creator().registerType<InquiryRdModelProjectionActive>();
            auth = objects->instance<Authentication>();
        });
    }
    bool working()
    {
        return eventually([&] { return auth->isWorking(); });
    }
    void run(const std::function<void()>& work) { services.worker.run(work); }
    bool eventually(const std::function<bool()>& condition) { return services.eventually(condition); }

    // The supporter logged in as team administrator, his company's account followed.
    bool login()
    {
        auto result = std::make_shared<int>(0);
        run([&] {
            supporter = objects->createDistributed<Supporter>();
            supporter->loginAsTeamAdmin("ann@example.org", "ann-Pa55",
                                        [result](hx::ErrorID code) { *result = code == hx::NoError ? 1 : -1; });
        });
        if (!eventually([result] { return *result != 0; }) || *result != 1)
            return false;
        run([&] {
            objects->serverObjects()->find(
                supporter->companyAccountIdentity(),
                [this](const SmartPtr<DomainObject>& found) { account = ::dynamic_pointer_cast<CompanyAccount>(found); },
                [](hx::ErrorID) {});
        });
        return eventually([&] { return bool(account); });
    }
    // This client's copy of another client's distributed object; null after the wait.
    template <class T> SmartPtr<T> follow(const std::string& address)
    {
        auto found = std::make_shared<SmartPtr<DomainObject>>();
        auto asking = std::make_shared<bool>(false);
        eventually([&] {
            if (!*found && !*asking) {
                *asking = true;
                objects->distributedRepository()->find(
                    address, [found](const SmartPtr<DomainObject>& object) { *found = object; },
                    [asking](hx::ErrorID) { *asking = false; });
            }
            return bool(*found);
        });
        SmartPtr<T> copy;
        run([&] {
            followed.push_back(*found);
            copy = ::dynamic_pointer_cast<T>(*found);
        });
        return copy;
    }
    // A new case on the server of the company name, assigned to the supporter and the session.
    SmartPtr<Inquiry> writeCase(const std::string& name, const CompanyAccountNameIdentity& company,
                                const SmartPtr<Supporter>& assigned, const SmartPtr<Session>& running)
    {
        auto created = std::make_shared<SmartPtr<Inquiry>>();
        run([&] {
            const application::service::ServerDO_Repository::Success success =
                [created](const SmartPtr<DomainObject>& made) { *created = ::dynamic_pointer_cast<Inquiry>(made); };
            const application::service::ServerDO_Repository::Failure failure = [](hx::ErrorID) {};
            objects->serverObjects()->create(Identity(Inquiry::type() + "~" + name), std::string(), success, failure);
        });
        EXPECT_TRUE(eventually([&] { return bool(*created); }));
        run([&] {
            const SmartPtr<Inquiry>& made = *created;
            made->set(company);
            made->set(ClientCreatedSupportCase);
            if (assigned)
                made->overtakeInquiryBySupporter(assigned);
            made->assignSession(running);
        });
        return *created;
    }
    // The live read model of the case once it holds what the case names.
    bool followCase(const SmartPtr<Inquiry>& which, bool withSupporter)
    {
        run([&] {
            inquiry = which;
            model = objects->localRepository().create_w_name<InquiryRdModelProjectionActive>(
                Identity(which->getIdentity()).name(), which, InquiryRdModelProjectionActive::Chats(),
                SmartPtr<LoggedOnUser>(), SmartPtr<Supporter>(), SmartPtr<Session>(), SmartPtr<InquiryDescription>(),
                SmartPtr<Chat>());
        });
        return eventually([&] { return model->hasAssignedSession() && model->isAssigned() == withSupporter; });
    }
    // The summaries delivered within a few seconds of asking for one.
    std::vector<SmartPtr<InquiryAbstractValue>> summarize()
    {
        auto delivered = std::make_shared<std::vector<SmartPtr<InquiryAbstractValue>>>();
        run([&] {
            InquiryAbstractValue::createFrom(
                [delivered](const SmartPtr<InquiryAbstractValue>& made) { delivered->push_back(made); }, objects,
                SmartPtr<InquiryRdModelProjection>(model.get()));
        });
        eventually([&] { return !delivered->empty(); });
        // A second delivery would follow within the same turns.
        for (int turn = 0; turn < 10; ++turn)
            run([] {});
        std::vector<SmartPtr<InquiryAbstractValue>> copy;
        run([&] { copy = *delivered; });
        return copy;
    }

    test_support::ServiceHarness services;
    application::service::DO_Repository* objects = nullptr;
    SmartPtr<Authentication> auth;
    SmartPtr<Supporter> supporter;
    SmartPtr<CompanyAccount> account;
    SmartPtr<MeteredSession> session;
    SmartPtr<Taxameter> meter;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<InquiryRdModelProjectionActive> model;
    std::vector<SmartPtr<DomainObject>> followed;
};

class ConnectionServerInquirySummary : public test_support::TwoClientsOnTheServer<SummaryClient> {};

TEST_F(ConnectionServerInquirySummary, TheServerAnswersTheMeterAndCompanyLookupsOrTheSummaryComesWithoutThem)
{
    ASSERT_TRUE(b.login());
    std::string supporterAddress, sessionAddress, meterAddress;
    CompanyAccountNameIdentity company;
    b.run([&] {
        b.account->guestModulColor("#393a42");
        b.account->guestModulTextColor("#ffffff");
        b.meter = b.objects->createDistributed<Taxameter>();
        b.meter->setElapsedSeconds(42.4);
        b.session = b.objects->createDistributed<MeteredSession>();
        b.session->meter = b.meter->getAddr();
        b.session->notifyChange();
        supporterAddress = b.supporter->getAddr();
        sessionAddress = b.session->getAddr();
        meterAddress = b.meter->getAddr();
        company = b.supporter->companyAccountNameIdentity();
    });
    ASSERT_FALSE(company.empty());
    const SmartPtr<Supporter> supporter = a.follow<Supporter>(supporterAddress);
    const SmartPtr<Session> session = a.follow<Session>(sessionAddress);
    ASSERT_TRUE(supporter && session);
    ASSERT_TRUE(a.eventually([&] { return session->taxameterIdentity() == meterAddress; }));

    ASSERT_TRUE(a.followCase(a.writeCase("summary", company, supporter, session), true));
    const auto found = a.summarize();
    ASSERT_EQ(found.size(), 1u);
    std::string accountName, accountEmail, displayName, email;
    b.run([&] {
        accountName = b.account->name();
        accountEmail = b.account->email();
        displayName = b.supporter->displayName();
        email = b.supporter->email();
    });
    a.run([&] {
        const InquiryAbstractValue& summary = *found.front();
        EXPECT_EQ(summary.elapsedSeconds, 42u) << "the meter found on the server";
        EXPECT_TRUE(summary.companyPropertiesSet);
        EXPECT_EQ(summary.companyName, accountName);
        EXPECT_EQ(summary.companyEmail, accountEmail);
        EXPECT_EQ(summary.guestModulColor, "#393a42");
        EXPECT_EQ(summary.guestModulTextColor, "#ffffff");
        EXPECT_EQ(summary.companyId, company.name());
        EXPECT_TRUE(summary.supporterPropertiesSet);
        EXPECT_EQ(summary.supporterDisplayName, displayName);
        EXPECT_EQ(summary.supporterEmail, email);
        EXPECT_FALSE(email.empty());
        EXPECT_EQ(summary.reasonOfCreation, ClientCreatedSupportCase);
    });

    // A company without an account and a session whose meter is gone.
    b.run([&] {
        b.session->meter = b.session->getAddr() + "-no-meter";
        b.session->notifyChange();
    });
    ASSERT_TRUE(a.eventually([&] { return session->taxameterIdentity() != meterAddress; }));
    a.run([&] { a.model.reset(); });
    ASSERT_TRUE(a.followCase(
        a.writeCase("summary-missing", CompanyAccountNameIdentity("CompanyAccountName~0000000000"), {}, session), false));
    const auto without = a.summarize();
    ASSERT_EQ(without.size(), 1u) << "delivered once although both lookups failed";
    a.run([&] {
        const InquiryAbstractValue& summary = *without.front();
        EXPECT_EQ(summary.elapsedSeconds, 0u);
        EXPECT_FALSE(summary.companyPropertiesSet);
        EXPECT_EQ(summary.companyName, "");
        EXPECT_EQ(summary.companyId, "");
        EXPECT_FALSE(summary.supporterPropertiesSet);
    });
    // A meter looked up once and not found does not keep the next lookup waiting: the
    // in-session view asks for it before the summary does.
    const auto again = a.summarize();
    ASSERT_EQ(again.size(), 1u) << "a second summary, the meter still missing";
    a.run([&] { EXPECT_EQ(again.front()->elapsedSeconds, 0u); });
}

} // namespace
