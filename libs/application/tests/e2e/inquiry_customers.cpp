// Customers of a real support case on the test connection server, run as the command of
// `testing/connection-server run -- …`: client A's logged-on user joins, leaves and joins again
// through his own remote methods; client B follows the case. A join writes one participant key
// and one presence key of one uuid and lists the case on the computer's case list before the
// user's answer; a leave only changes the participant entry and takes the case off the list;
// when A's connection drops, B sees the presence key gone and nothing else.
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerInquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/session/LogEventService.h"
#include "domainmodel/values/ProductRole.h"
#include "e2e/ExpiringAtLogoff.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "service/DistributedDO_Repository.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace application::dm;

namespace {

// What A's case list was asked to do, in order; only A's worker touches it.
std::vector<std::string> listCalls;

// The computer's real case list, telling what it was asked to do.
class CaseList : public ComputerInquiries {
public:
    int addInquiryPersistant(const SmartPtr<Inquiry>& inquiry) override
    {
        listCalls.push_back("add " + inquiry->getIdentity());
        return ComputerInquiries::addInquiryPersistant(inquiry);
    }
    void eraseFromList(const InquiryIdentity& inquiry) override
    {
        listCalls.push_back("erase " + inquiry);
        ComputerInquiries::eraseFromList(inquiry);
    }
};

// The repository's read-model factory as far as a user's join needs it: the live read model
// of the real record, found on the server.
class CasesOnTheServer : public application::service::InquiryRdModelProjectionFactory {
public:
    void create(const InquiryIdentity& identity, const Found& found, const Failure& failure) override
    {
        objectRepository()->serverObjects()->find(Identity(identity), modelOf(found, failure), failure);
    }
    void create(const SmartPtr<Inquiry>& inquiry, const Found& found, const Failure& failure) override
    {
        modelOf(found, failure)(inquiry);
    }
    void create(const SmartPtr<InquiryArchived>&, const Found&, const Failure& failure) override
    {
        failure(hx::hx_DoesNotExists);
    }

private:
    Found modelOf(const Found& found, const Failure& failure)
    {
        auto* objects = objectRepository();
        return [objects, found, failure](const SmartPtr<DomainObject>& object) {
            const auto inquiry = ::dynamic_pointer_cast<Inquiry>(object);
            if (!inquiry)
                return failure(hx::hx_DoesNotExists);
            found(objects->createLocal_w_Name<InquiryRdModelProjectionActive>(
                "InquiryRdModelProjection~" + Identity(inquiry->getIdentity()).name(), inquiry));
        };
    }
};

class CustomerClient : public test_support::ObjectClient {
public:
    using ObjectClient::ObjectClient;

    void start()
    {
        ObjectClient::start(test_support::registerUserServices);
        run([&] {
            repository().creator()->registerType<Computer>();
            repository().creator()->registerType<Inquiry>();
            repository().creator()->registerType<CaseList>();
            auto& local = objects->localRepository().creator();
            local.registerType<ProductRole>();
            local.registerType<CasesOnTheServer>();
            local.registerType<InquiryRdModelProjectionActive>();
            local.registerType<LogEventService>();
            objects->localRepository().add(objects->createLocalSingleton<ProductRole>(melko::host));
            objects->distributedRepository()->creator().registerType<test_support::TestLoggedOnUser>();
        });
    }
    ~CustomerClient()
    {
        run([&] {
            inquiry.reset();
            computer.reset();
            user.reset();
        });
    }
    // Runs the user's remote method and waits for its answer: true on success.
    bool userDoes(void (User::*method)(const InquiryIdentity&, const User::Success&, const User::Failure&))
    {
        auto outcome = std::make_shared<int>(0);
        run([&] {
            (user.get()->*method)(
                InquiryIdentity("Inquiry~customers"),
                [outcome](const std::string&) {
                    // The list was updated before the user heard of the join or leave.
                    *outcome = listCalls.empty() ? -2 : 1;
                },
                [outcome](hx::ErrorID) { *outcome = -1; });
        });
        return eventually([&] { return *outcome != 0; }) && *outcome == 1;
    }

    SmartPtr<Computer> computer;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<test_support::TestLoggedOnUser> user;
};

class ConnectionServerInquiryCustomers : public test_support::TwoClientsOnTheServer<CustomerClient> {
protected:
    // B's copy of the case, every key with its text.
    ServerDO::Values seenByB()
    {
        ServerDO::Values values;
        b.run([&] { values = b.inquiry->values(); });
        return values;
    }
};

TEST_F(ConnectionServerInquiryCustomers, AUserJoinsLeavesAndJoinsARealCaseAndHisPresenceGoesWithHisClient)
{
    a.computer = a.made<Computer>("Computer", "e2e", true);
    a.inquiry = a.made<Inquiry>("Inquiry", "customers", true);
    ASSERT_TRUE(a.computer && a.inquiry);
    a.run([&] {
        auto& users = *a.objects->distributedRepository();
        a.user = ::dynamic_pointer_cast<test_support::TestLoggedOnUser>(users.resolve(test_support::TestLoggedOnUser::type()));
        a.user->set(ComputerIdentity("Computer~e2e"));
        users.onCreationDone(SmartPtr<DomainObject>(a.user.get()));
    });
    ASSERT_TRUE(a.user);
    std::string address;
    a.run([&] { address = a.user->getAddr(); });
    b.inquiry = b.made<Inquiry>("Inquiry", "customers", false);
    ASSERT_TRUE(b.inquiry);

    ASSERT_TRUE(a.userDoes(&User::joinInquiry));
    EXPECT_EQ(listCalls, std::vector<std::string>{"add Inquiry~customers"});
    ASSERT_TRUE(b.eventually([&] { return b.inquiry->getClients().size() == 1 && b.inquiry->assignedClient() != ""; }));
    std::string uuid;
    b.run([&] {
        const Inquiry::Entry entry = b.inquiry->getClients().front();
        uuid = entry->uuid();
        EXPECT_EQ(uuid.size(), 15u);
        EXPECT_EQ(entry->joinReason(), JoinByClientVeryFirstTime);
        EXPECT_EQ(b.inquiry->get("UserIdentity~" + uuid), address);
        EXPECT_EQ(b.inquiry->assignedClient(), address);
        EXPECT_TRUE(b.inquiry->isClientOfInquiry(UserIdentity(address)));
    });
    EXPECT_NE(stored("Inquiry~customers", "lastmodified"), "");
    EXPECT_NE(stored("Inquiry~customers", "ClientInInquiryDescription~" + uuid), "");
    EXPECT_TRUE(a.eventually([&] { return stored("Inquiries~e2e", "Inquiry~customers") == "Inquiry~customers"; }));
    // The presence key went to the store as a key removed at A's log-off, the entry not.
    const auto expiringAtLogoff = [](const std::string& key) {
        return test_support::sentAsExpiringAtLogoff("Inquiry~customers", key);
    };
    EXPECT_TRUE(a.eventually([&] { return expiringAtLogoff("UserIdentity~" + uuid); }));
    EXPECT_FALSE(expiringAtLogoff("ClientInInquiryDescription~" + uuid));

    ASSERT_TRUE(a.userDoes(&User::leaveInquiry));
    EXPECT_EQ(listCalls.back(), "erase Inquiry~customers");
    ASSERT_TRUE(b.eventually([&] { return !b.inquiry->isClientOfInquiry(UserIdentity(address)); }));
    b.run([&] {
        EXPECT_EQ(b.inquiry->getClients().front()->leaveReason(), LeavedByUser);
        EXPECT_TRUE(b.inquiry->getClients().front()->isAvailable()) << "until his client logs off";
    });
    EXPECT_TRUE(a.eventually([&] { return stored("Inquiries~e2e", "Inquiry~customers").empty(); }));

    ASSERT_TRUE(a.userDoes(&User::joinInquiry));
    ASSERT_TRUE(b.eventually([&] { return b.inquiry->isClientOfInquiry(UserIdentity(address)); }));
    b.run([&] { EXPECT_EQ(b.inquiry->getClients().size(), 1u) << "the same uuid and keys"; });

    // A's connection drops: only the presence key goes.
    ASSERT_TRUE(b.eventually([&] { return stored("Inquiry~customers", "UserIdentity~" + uuid) == address; }));
    ServerDO::Values expected = seenByB();
    expected.erase("UserIdentity~" + uuid);
    a.run([&] { a.services.network->setConnected(false); });
    ASSERT_TRUE(b.eventually([&] { return !b.inquiry->values().count("UserIdentity~" + uuid); }));
    EXPECT_EQ(seenByB(), expected);
    b.run([&] {
        EXPECT_FALSE(b.inquiry->getClients().front()->isAvailable());
        EXPECT_EQ(b.inquiry->assignedClient(), UserIdentity());
    });
}

} // namespace
