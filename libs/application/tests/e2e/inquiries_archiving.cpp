// One archiving run of a closed support case on the test connection server, run as the
// command of `testing/connection-server run -- …`. Client A is the supporter's process that
// runs it, made by its repository over the company's list, archive and account; client B
// plays the workmate, who logs on an hour after the case was closed. The server's clock moves
// through the control socket, and each client reads the new time when it connects again. A
// first run, while the store refuses writes, keeps the case listed and stores no entry; the
// next one stores the entry and only then takes the case off the list. A Python decoder that
// shares no code with the client finds the case's number and state in the stored entry.
#include "domainmodel/ServerTime.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/user/Supporter.h"
#include "e2e/ArchiveDecoder.h"
#include "e2e/CompanyCaseRecords.h"
#include "e2e/ConnectionServerAccess.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "service/DomainModelBuilder.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace application::dm;
using test_support::ObjectClient;

namespace {

class ArchivingClient : public ObjectClient {
public:
    using ObjectClient::ObjectClient;

    void start()
    {
        ObjectClient::start(test_support::registerUserServices);
        run([&] { addDefaultClientDM_Objects(objects); });
    }
    ~ArchivingClient()
    {
        run([&] {
            results.clear();
            service.reset();
            supporter.reset();
            inquiry.reset();
            list.reset();
            archive.reset();
            account.reset();
        });
    }

    void openRecords(const std::string& company, bool create)
    {
        list = made<Inquiries>("Inquiries", company, create);
        archive = made<InquiriesArchive>("InquiriesArchive", company, create);
        account = made<CompanyAccount>("CompanyAccount", company, create);
        ASSERT_TRUE(list && archive && account);
    }
    // This process's supporter, signed on with the server's time as its logon.
    void signOn()
    {
        run([&] {
            supporter = objects->createDistributed<Supporter>();
            ASSERT_TRUE(supporter);
            supporter->logonTime(serverTimeOf(services.repository));
        });
    }
    DateTime serverTime()
    {
        DateTime now;
        run([&] { now = serverTimeOf(services.repository); });
        return now;
    }
    // Drops the connection and connects again, which reads the server's time anew.
    bool reconnect(const DateTime& atLeast)
    {
        run([&] { services.network->setConnected(false); });
        if (!eventually([&] { return !kv->isWorking(); }))
            return false;
        run([&] { services.network->setConnected(true); });
        return eventually([&] { return kv->isWorking() && !(serverTimeOf(services.repository) < atLeast); });
    }
    // One archiving run over the company's records; true once it has reported.
    bool runArchiving()
    {
        const size_t before = results.size();
        run([&] {
            service = objects->createInquiriesAndArchiveUpdaterService(
                list, archive, account, supporter,
                [this](hx::ErrorID code, SmartPtr<InquiriesAndArchiveUpdaterService>) { results.push_back(code); });
        });
        return eventually([&] { return results.size() > before; });
    }

    SmartPtr<Inquiries> list;
    SmartPtr<InquiriesArchive> archive;
    SmartPtr<CompanyAccount> account;
    SmartPtr<Supporter> supporter;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<InquiriesAndArchiveUpdaterService> service;
    std::vector<hx::ErrorID> results;
};

class ConnectionServerArchiving : public test_support::CompanyOnTheServer<ArchivingClient> {
protected:
    void SetUp() override
    {
        CompanyOnTheServer::SetUp();
        openCompany(a, b);
    }
    static void advanceServerClock(int seconds)
    {
        test_support::control(R"({"op":"kvs_advance","seconds":)" + std::to_string(seconds) + "}");
    }
    std::string caseKey() const { return "Inquiry{TILDE}" + company + "-1"; }

};

TEST_F(ConnectionServerArchiving, AClosedCaseLeavesTheListOnlyOnceItsEntryIsStoredAfterTheWorkmatesHour)
{
    const std::string identity = "Inquiry~" + company + "-1";
    // The case's read model, from which its entry is made, needs the case's three chats.
    const std::string chat = a.newChat(), history = a.newChat(), notes = a.newChat();
    a.inquiry = a.made<Inquiry>("Inquiry", company + "-1");
    ASSERT_TRUE(a.inquiry);
    a.run([&] {
        a.inquiry->setPersistantValues({{"AssignedChat", chat}, {"AssignedHistory", history}, {"SupportNotes", notes}});
        a.inquiry->set(7u);
        a.inquiry->set(SupporterCreatedSupportCase);
        a.inquiry->descriptionTitle("Drucker");
        a.inquiry->close();
        a.list->addInquiryPersistant(a.inquiry);
    });
    const std::string listKey = "Inquiries~" + company, archiveKey = "InquiriesArchive~" + company;
    ASSERT_TRUE(a.eventually([&] { return stored(listKey, identity) == identity; }));
    const DateTime closed = a.serverTime();

    // The workmate logs on an hour later; ten minutes after that nobody is archiving any more.
    advanceServerClock(3600);
    DateTime hourLater = closed;
    hourLater.addMs(3600000);
    ASSERT_TRUE(b.reconnect(hourLater));
    b.signOn();
    b.run([&] { b.account->addAvailableSupporter(b.supporter); });
    advanceServerClock(600);
    DateTime tenMinutesMore = hourLater;
    tenMinutesMore.addMs(600000);
    ASSERT_TRUE(a.reconnect(tenMinutesMore));
    a.signOn();
    ASSERT_TRUE(a.eventually([&] { return a.account->availableSupporterIdentities().size() == 1u; }))
        << "A sees B's workmate";

    test_support::fault("kvs-writes-fail", true);
    ASSERT_TRUE(a.runArchiving());
    test_support::fault("kvs-writes-fail", false);
    EXPECT_EQ(a.results, std::vector<hx::ErrorID>{hx::sl_TimeOut}) << "the push of the entry failed";
    EXPECT_EQ(stored(listKey, identity), identity) << "so the case stays listed";
    EXPECT_EQ(stored(archiveKey, caseKey()), "");

    ASSERT_TRUE(a.runArchiving());
    EXPECT_EQ(a.results.back(), hx::NoError);
    EXPECT_TRUE(a.eventually([&] { return stored(listKey, identity).empty(); })) << "the case left the list";
    EXPECT_NE(stored(archiveKey, caseKey()), "") << "after its entry was stored";

    // The decoder also writes an entry of its own, which the test does not look at.
    const rapidjson::Document python = test_support::decodedArchive(archiveKey, "Inquiry~written-by-the-decoder", "{}");
    ASSERT_TRUE(python.IsObject() && python.HasMember("entries")) << "the decoder failed";
    ASSERT_TRUE(python["entries"].HasMember(caseKey().c_str()));
    const auto& record = python["entries"][caseKey().c_str()]["record"];
    ASSERT_TRUE(record.IsArray() && record.Size() == 18u);
    EXPECT_EQ(std::string(record[1].GetString()), identity);
    EXPECT_EQ(std::string(record[5].GetString()), "Drucker");
    EXPECT_EQ(record[6].GetUint(), 7u) << "the case's number";
    EXPECT_EQ(record[7].GetInt(), int(SupporterCreatedSupportCase));
    EXPECT_EQ(record[8].GetUint(), uint32_t(InquiryArchived::NeverAssigned | InquiryArchived::Closed));
}

} // namespace
