// The refresh service of a supporter's reserved cases over a real list read model, made by the
// repository; the read models come from a factory double that answers with models whose cases
// are real records. A display-name change reaches every reserved live case, other changes reach
// none, success comes once, and the service lives on without its creator until the repository
// shuts down.
#include "domainmodel/inquiry/InquiriesRefreshService.h"

#include "delegate/QueuedCalls.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/user/Supporter.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "support/ArchivedCases.h"
#include "support/DistributedFixture.h"
#include "support/InquiryDouble.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "threading/Posting.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace application::dm;
using test_support::InquiryDouble;
using test_support::InquiryRdModelProjectionDouble;

namespace {

using Models = std::map<std::string, SmartPtr<InquiryRdModelProjectionDouble>>;

// Answers every request on a later turn with the model the test prepared for the identity.
class RefreshModelFactoryDouble : public application::service::InquiryRdModelProjectionFactory {
public:
    static Models& models()
    {
        static Models prepared;
        return prepared;
    }
    void create(const InquiryIdentity& identity, const Found& success, const Failure&) override
    {
        answer(identity, success);
    }
    void create(const SmartPtr<Inquiry>& inquiry, const Found& success, const Failure&) override
    {
        answer(inquiry->getIdentity(), success);
    }
    void create(const SmartPtr<InquiryArchived>& archived, const Found& success, const Failure&) override
    {
        answer(archived->inquiryIdentity(), success);
    }

private:
    static void answer(const std::string& identity, const Found& success)
    {
        const SmartPtr<DomainObject> model(models().at(identity).get());
        hx::threading::post2current(hx::delegate::makeFunctorBox([success, model] { success(model); }));
    }
};

// Counts the services that are gone.
class CountedRefresh : public InquiriesRefreshService {
public:
    static int& gone()
    {
        static int count = 0;
        return count;
    }
    ~CountedRefresh() override { ++gone(); }
};

// A supporter and four cases: a1 and a2 live and reserved for him, a3 live and reserved for
// nobody, a4 archived only and reserved for him.
class SupporterCaseRefresh : public ::testing::Test, protected test_support::DistributedFixture {
protected:
    SupporterCaseRefresh()
    {
        run([this] {
            auto& local = objects->localRepository().creator();
            local.registerType<RefreshModelFactoryDouble>();
            local.registerType<InquiriesRdModelProjection>();
            local.registerType<CountedRefresh>();
            // Registering made and dropped a sample.
            CountedRefresh::gone() = 0;
            repository().creator().registerType<Supporter>();
            supporter = objects->createDistributed<Supporter>();
            supporter->UserImpl::alias("Anna Berg");
            list = new InquiriesImpl;
            archive = new InquiriesArchive;
            for (const char* identity : {"Inquiry~a1", "Inquiry~a2", "Inquiry~a3"}) {
                prepare(identity, identity != std::string("Inquiry~a3"), true);
                list->setPersistantKey(InquiriesImpl::keyOf(Identity(identity)), identity);
            }
            prepare("Inquiry~a4", true, false);
            archive->syncInquiry(test_support::archivedCase("Inquiry~a4", "Printer"));
            projection = objects->createInquiriesRdModelProjection(list, archive);
        });
        settle();
        run([this] { ASSERT_EQ(projection->inquiryModels().size(), 4u); });
    }
    ~SupporterCaseRefresh() override
    {
        run([this] {
            RefreshModelFactoryDouble::models().clear();
            if (projection)
                projection->onShutdownBegin();
            projection.reset();
            supporter.reset();
            list.reset();
            archive.reset();
        });
    }

    void prepare(const std::string& identity, bool reserved, bool live)
    {
        SmartPtr<InquiryRdModelProjectionDouble> model(new InquiryRdModelProjectionDouble);
        model->answers.identity = identity;
        model->answers.active = live;
        model->answers.reservedSupporter = reserved;
        if (live) {
            SmartPtr<InquiryDouble> inquiry(new InquiryDouble);
            model->mInquiry = inquiry;
            cases[identity] = inquiry;
        }
        RefreshModelFactoryDouble::models()[identity] = model;
    }
    // The display name the case's reservation holds, empty when none.
    std::string reservedName(const std::string& identity)
    {
        std::string name;
        run([&] {
            if (const auto owner = cases.at(identity)->reserver())
                name = owner->displayName();
        });
        return name;
    }
    SmartPtr<InquiriesRefreshService> makeService(const InquiriesRefreshService::Done& success)
    {
        SmartPtr<InquiriesRefreshService> service;
        run([&] { service = objects->createInquiriesRefreshService(projection, supporter, success); });
        return service;
    }
    // As the supporter's configuration does once it has his new name.
    void rename(const std::string& alias)
    {
        run([&] { supporter->UserImpl::alias(alias); });
        settle();
    }

    SmartPtr<Supporter> supporter;
    SmartPtr<InquiriesImpl> list;
    SmartPtr<InquiriesArchive> archive;
    SmartPtr<InquiriesRdModelProjection> projection;
    std::map<std::string, SmartPtr<InquiryDouble>> cases;
};

TEST_F(SupporterCaseRefresh, ANewDisplayNameReachesEveryReservedCaseAndSuccessComesOnceAfterTheFirstPass)
{
    int successes = 0;
    SmartPtr<InquiriesRefreshService> service;
    // Checked on the worker before it returns to its queue, where the first pass may run at once.
    run([&] {
        service = objects->createInquiriesRefreshService(projection, supporter, [&successes] { ++successes; });
        EXPECT_EQ(successes, 0) << "the first pass runs from the queue";
    });
    ASSERT_TRUE(service);
    settle();
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(reservedName("Inquiry~a1"), "Anna Berg");
    EXPECT_EQ(reservedName("Inquiry~a2"), "Anna Berg");
    EXPECT_EQ(reservedName("Inquiry~a3"), "") << "a case reserved for nobody else stays so";
    run([&] { EXPECT_TRUE(cases.at("Inquiry~a1")->isReservedFor(supporter)); });

    // A change that leaves the name as it is rewrites nothing: a1's reservation stays gone.
    run([&] {
        cases.at("Inquiry~a1")->unreserveSupporter();
        supporter->notifyChange();
    });
    settle();
    EXPECT_EQ(reservedName("Inquiry~a1"), "");

    rename("Anna Meyer");
    EXPECT_EQ(reservedName("Inquiry~a1"), "Anna Meyer");
    EXPECT_EQ(reservedName("Inquiry~a2"), "Anna Meyer");
    EXPECT_EQ(successes, 1) << "later passes run without a callback";
    run([&] { service.reset(); });
}

TEST_F(SupporterCaseRefresh, WithoutASuccessCallbackTheFirstPassStillRuns)
{
    SmartPtr<InquiriesRefreshService> service = makeService({});
    ASSERT_TRUE(service);
    settle();
    EXPECT_EQ(reservedName("Inquiry~a2"), "Anna Berg");
    run([&] { service.reset(); });
}

TEST_F(SupporterCaseRefresh, TheServiceOutlivesItsCreatorUntilTheRepositoryShutsDown)
{
    run([&] { EXPECT_FALSE(objects->createInquiriesRefreshService(projection, {}, {})) << "no supporter"; });
    makeService({});
    settle();
    rename("Anna Meyer");
    EXPECT_EQ(reservedName("Inquiry~a1"), "Anna Meyer") << "nobody holds it, and it still follows";
    EXPECT_EQ(CountedRefresh::gone(), 0);

    // Only the service keeps the read model and the supporter now.
    run([&] {
        projection.reset();
        supporter.reset();
        delete objects;
        objects = nullptr;
    });
    EXPECT_EQ(CountedRefresh::gone(), 1) << "released by the repository's shutdown";
}

} // namespace
