// The refresh of a supporter's reserved cases on the test connection server, run as the
// command of `testing/connection-server run -- …`: client A, the supporter's process, holds
// the read model of the company's cases and the refresh service made by its repository;
// client B plays a workmate who lists the cases and keeps one of them reserved for his own
// account.
// When A's supporter takes another display name, B sees it in every case reserved for A and
// in no other, and A's creator heard of success once, after the first pass.
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiriesRefreshService.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/Supporter.h"
#include "e2e/CompanyCaseRecords.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "service/DistributedDO_Repository.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace application::dm;

namespace {

class RefreshClient : public test_support::CompanyCaseRecords {
public:
    using CompanyCaseRecords::CompanyCaseRecords;

    ~RefreshClient()
    {
        run([&] {
            if (projection)
                projection->onShutdownBegin();
            projection.reset();
            supporter.reset();
            cases.clear();
            list.reset();
            archive.reset();
        });
    }

    // A case listed by this client.
    void newListedCase(const std::string& name)
    {
        SmartPtr<Inquiry> inquiry = newCase(name);
        ASSERT_TRUE(inquiry) << name;
        run([&] { list->addInquiryPersistant(inquiry); });
        cases[name] = inquiry;
    }
    // This client's supporter, with its display name.
    void becomeSupporter(const std::string& alias)
    {
        run([&] {
            supporter = objects->createDistributed<Supporter>();
            ASSERT_TRUE(supporter);
            supporter->companyAccountIdentity(CompanyAccountIdentity("CompanyAccount~e2e"));
            supporter->UserImpl::alias(alias);
        });
    }
    void reserveForMe(const SmartPtr<Inquiry>& inquiry)
    {
        run([&] { inquiry->reserveForSupporter(supporter); });
    }
    // The display name that this client's copy of the case holds for its reserving supporter;
    // read on the worker.
    std::string reservedName(const std::string& name) const
    {
        const auto owner = cases.at(name)->reserver();
        return owner ? owner->displayName() : std::string();
    }
    bool shows(const std::string& name, const std::string& display)
    {
        return eventually([&] { return reservedName(name) == display; });
    }

    SmartPtr<InquiriesRdModelProjection> projection;
    SmartPtr<Supporter> supporter;
    std::map<std::string, SmartPtr<Inquiry>> cases;
};

class ConnectionServerCaseRefresh : public test_support::CompanyOnTheServer<RefreshClient> {
protected:
    void SetUp() override
    {
        CompanyOnTheServer::SetUp();
        openCompany(b, a);
    }
};

TEST_F(ConnectionServerCaseRefresh, ANewDisplayNameReachesEveryCaseReservedForTheSupporterAndNoOther)
{
    const std::string mine1 = company + "-mine1", mine2 = company + "-mine2", theirs = company + "-theirs";
    for (const std::string& name : {mine1, mine2, theirs})
        b.newListedCase(name);
    a.becomeSupporter("Anna Berg");
    // The workmate's own case, reserved for him by his account.
    b.run([&] {
        b.cases.at(theirs)->reserveForSupporter("Bernd Kurz", "bernd", CompanyAccountIdentity("CompanyAccount~e2e"));
    });
    // A reserves its two cases through its own copies.
    for (const std::string& name : {mine1, mine2}) {
        a.cases[name] = ::dynamic_pointer_cast<Inquiry>(a.record("Inquiry", name, false));
        ASSERT_TRUE(a.cases[name]);
        a.reserveForMe(a.cases[name]);
    }
    ASSERT_TRUE(b.shows(mine1, "Anna Berg") && b.shows(mine2, "Anna Berg"));

    a.run([&] { a.projection = a.objects->createInquiriesRdModelProjection(a.list, a.archive); });
    ASSERT_TRUE(a.eventually([&] {
        return a.projection->inquiryModelsFromOfThisSupporter(a.supporter).size() == 2 &&
               a.projection->numOfActiveInquiryModels() == 3;
    })) << [&] {
        std::string seen;
        a.run([&] {
            seen = std::to_string(a.projection->numOfActiveInquiryModels()) + " live, " +
                   std::to_string(a.projection->inquiryModelsFromOfThisSupporter(a.supporter).size()) + " reserved, " +
                   std::to_string(a.projection->activeModelsInCreation().size()) + " under way";
        });
        return seen;
    }();

    auto successes = std::make_shared<int>(0);
    a.run([&] {
        ASSERT_TRUE(a.objects->createInquiriesRefreshService(a.projection, a.supporter, [successes] { ++*successes; }))
            << "the program makes refresh services";
    });
    ASSERT_TRUE(a.eventually([&] { return *successes == 1; })) << "after the first pass";

    // As the supporter's configuration does once it has his new name.
    a.run([&] { a.supporter->UserImpl::alias("Anna Meyer"); });
    EXPECT_TRUE(b.shows(mine1, "Anna Meyer")) << "the workmate sees the new name";
    EXPECT_TRUE(b.shows(mine2, "Anna Meyer"));
    b.run([&] { EXPECT_EQ(b.reservedName(theirs), "Bernd Kurz") << "the workmate's own case keeps his name"; });
    a.run([] {});
    EXPECT_EQ(*successes, 1) << "later passes call nobody";
}

} // namespace
