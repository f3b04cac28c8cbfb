// The restoring of an archived support case, made by the repository as the list read model
// makes it, with a support-case factory double that holds its one request until the test
// answers. The restored case is handed on once, every failure reaches the caller once (an
// archive without the entry, the factory's code, no factory in the program), the service lives
// without its creator until it has answered or the repository shuts down, and the list read
// model hands out the restored case's live model.
#include "domainmodel/inquiry/InquiriesDearchiveServiceImpl.h"

#include "delegate/QueuedCalls.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "service/private/InquiryFactory.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "support/ArchivedCases.h"
#include "support/DistributedFixture.h"
#include "support/InquiryDouble.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "threading/Posting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace application::dm;
using application::service::InquiryFactory;

namespace {

// The one recreation the factory was asked for; the test answers it.
struct Recreation {
    SmartPtr<InquiryArchived> archived;
    SmartPtr<Inquiries> inquiries;
    InquiryFactory::Found success;
    InquiryFactory::Failure failure;
};

class InquiryFactoryDouble : public InquiryFactory {
public:
    static std::vector<Recreation>& asked()
    {
        static std::vector<Recreation> all;
        return all;
    }
    void createAndAddFromInquiryArchive(const SmartPtr<InquiryArchived>& archived,
                                        const SmartPtr<Inquiries>& inquiries, const Found& success,
                                        const Failure& failure) override
    {
        asked().push_back({archived, inquiries, success, failure});
    }
    void createAndAddBySupporterWithSession(const SmartPtr<Supporter>&, const Configuration&, const Found&,
                                            const Failure&) override
    {
    }
    void createAndAddBySupporterForRH_Access(const SmartPtr<Supporter>&, const Configuration&, const Found&,
                                             const Failure&) override
    {
    }
    void createAndAddBySupporterWoSession(const SmartPtr<Supporter>&, const Found&, const Failure&) override {}
    void createByClient(const CompanyAccountNameIdentity&, const SmartPtr<LoggedOnUser>&, const std::string&,
                        const std::string&, const std::string&, const std::string&, const std::string&, const Found&,
                        const Failure&) override
    {
    }
    void destroy(const SmartPtr<Inquiry>&, const Done&, const Failure&) override {}
};

// Answers a live model of the restored case at once.
class ModelFactoryDouble : public application::service::InquiryRdModelProjectionFactory {
public:
    void create(const InquiryIdentity&, const Found&, const Failure&) override {}
    void create(const SmartPtr<Inquiry>& inquiry, const Found& success, const Failure&) override
    {
        SmartPtr<test_support::InquiryRdModelProjectionDouble> model(new test_support::InquiryRdModelProjectionDouble);
        model->mInquiry = inquiry;
        hx::threading::post2current(
            hx::delegate::makeFunctorBox([success, model] { success(SmartPtr<DomainObject>(model.get())); }));
    }
    void create(const SmartPtr<InquiryArchived>&, const Found&, const Failure&) override {}
};

class CountedDearchiver : public InquiriesDearchiveServiceImpl {
public:
    static int& gone()
    {
        static int count = 0;
        return count;
    }
    ~CountedDearchiver() override { ++gone(); }
};

// What the caller heard: the restored objects and the failures, each as often as it came.
struct Heard {
    std::vector<SmartPtr<DomainObject>> restored;
    std::vector<hx::ErrorID> failures;
    size_t answers() const { return restored.size() + failures.size(); }
};

class ArchivedCaseRestoring : public ::testing::Test, protected test_support::DistributedFixture {
protected:
    ArchivedCaseRestoring()
    {
        run([this] {
            InquiryFactoryDouble::asked().clear();
            objects->localRepository().creator().registerType<CountedDearchiver>();
            // Registering made and dropped a sample.
            CountedDearchiver::gone() = 0;
            list = new InquiriesImpl;
            archive = new InquiriesArchive;
            archive->syncInquiry(test_support::archivedCase("Inquiry~old", "Printer"));
            // Written by another client under a key that is not its case's.
            archive->setPersistantKeyAsCompressedValue(InquiriesArchive::createKey("Inquiry~forged"),
                                                       test_support::archivedCase("Inquiry~old", "Printer"));
        });
    }
    ~ArchivedCaseRestoring() override
    {
        run([this] {
            InquiryFactoryDouble::asked().clear();
            list.reset();
            archive.reset();
        });
    }
    void withFactory()
    {
        run([this] { objects->localRepository().creator().registerType<InquiryFactoryDouble>(); });
    }
    // Starts a restoring as the read model does and drops the only outside reference at once.
    void restore(const std::string& identity, Heard& heard)
    {
        run([&] {
            SmartPtr<InquiriesDearchiveService> service = objects->createLocal_w_Name<InquiriesDearchiveService>(
                "Dearchiver~for~" + identity, SmartPtr<Inquiries>(list), archive);
            ASSERT_TRUE(service);
            service->startDearchiving(
                InquiryIdentity(identity),
                [&heard](const SmartPtr<DomainObject>& found) { heard.restored.push_back(found); },
                [&heard](hx::ErrorID error) { heard.failures.push_back(error); });
            EXPECT_EQ(heard.answers(), 0u) << "never inside the call";
        });
        settle();
    }

    SmartPtr<InquiriesImpl> list;
    SmartPtr<InquiriesArchive> archive;
};

TEST_F(ArchivedCaseRestoring, TheRecreatedCaseIsHandedOnOnceAndTheServiceThenGoes)
{
    withFactory();
    Heard heard;
    restore("Inquiry~old", heard);
    ASSERT_EQ(InquiryFactoryDouble::asked().size(), 1u);
    const Recreation asked = InquiryFactoryDouble::asked().front();
    EXPECT_EQ(asked.archived->inquiryIdentity(), "Inquiry~old");
    EXPECT_EQ(asked.inquiries.get(), list.get());
    EXPECT_EQ(CountedDearchiver::gone(), 0) << "it waits for the factory without its creator";

    SmartPtr<test_support::InquiryDouble> recreated;
    run([&] {
        recreated = new test_support::InquiryDouble;
        asked.success(SmartPtr<DomainObject>(recreated.get()));
        // A second answer of a misbehaving factory reaches nobody.
        asked.failure(hx::hx_WrongParameter);
    });
    settle();
    ASSERT_EQ(heard.restored.size(), 1u);
    EXPECT_EQ(heard.restored[0].get(), recreated.get());
    EXPECT_TRUE(heard.failures.empty());
    EXPECT_EQ(CountedDearchiver::gone(), 1);
    run([&] { EXPECT_TRUE(archive->archivedInquiry(InquiryIdentity("Inquiry~old"))) << "the entry stays"; });
    run([&] { recreated.reset(); });
}

TEST_F(ArchivedCaseRestoring, EveryFailureReachesTheCallerOnceAndTheServiceGoes)
{
    struct Case {
        const char* what;
        bool factory;
        const char* identity;
        std::optional<hx::ErrorID> factoryAnswer;
        hx::ErrorID heard;
    };
    const Case cases[] = {
        {"no archive entry", true, "Inquiry~never", std::nullopt, hx::hx_DoesNotExists},
        {"the entry is another case's", true, "Inquiry~forged", std::nullopt, hx::hx_DoesNotExists},
        {"the factory fails", true, "Inquiry~old", hx::sl_ObjectIsFinishing, hx::sl_ObjectIsFinishing},
        {"no factory in the program", false, "Inquiry~old", std::nullopt, hx::melko_NotImplemented},
    };
    for (const Case& c : cases) {
        run([&] {
            InquiryFactoryDouble::asked().clear();
            CountedDearchiver::gone() = 0;
            objects->localRepository().creator().creators.erase(InquiryFactory::type());
        });
        if (c.factory)
            withFactory();
        Heard heard;
        restore(c.identity, heard);
        if (c.factoryAnswer) {
            ASSERT_EQ(InquiryFactoryDouble::asked().size(), 1u) << c.what;
            run([&] { InquiryFactoryDouble::asked().front().failure(*c.factoryAnswer); });
            settle();
        } else {
            EXPECT_TRUE(InquiryFactoryDouble::asked().empty()) << c.what;
        }
        EXPECT_TRUE(heard.restored.empty()) << c.what;
        EXPECT_EQ(heard.failures, std::vector<hx::ErrorID>{c.heard}) << c.what;
        EXPECT_EQ(CountedDearchiver::gone(), 1) << c.what;
    }
}

TEST_F(ArchivedCaseRestoring, WithoutCallbacksTheCaseIsStillRestored)
{
    withFactory();
    run([&] {
        objects->createLocal_w_Name<InquiriesDearchiveService>("Dearchiver~for~Inquiry~old", SmartPtr<Inquiries>(list),
                                                              archive)
            ->startDearchiving(InquiryIdentity("Inquiry~old"), {}, {});
    });
    settle();
    ASSERT_EQ(InquiryFactoryDouble::asked().size(), 1u);
    SmartPtr<test_support::InquiryDouble> recreated;
    run([&] {
        recreated = new test_support::InquiryDouble;
        InquiryFactoryDouble::asked().front().success(SmartPtr<DomainObject>(recreated.get()));
    });
    settle();
    EXPECT_EQ(CountedDearchiver::gone(), 1);
    run([&] { recreated.reset(); });
}

TEST_F(ArchivedCaseRestoring, ARepositoryThatShutsDownFirstReleasesTheServiceAndAnswersNobody)
{
    withFactory();
    Heard heard;
    restore("Inquiry~old", heard);
    ASSERT_EQ(InquiryFactoryDouble::asked().size(), 1u);
    run([&] {
        delete objects;
        objects = nullptr;
    });
    EXPECT_EQ(CountedDearchiver::gone(), 1);
    SmartPtr<test_support::InquiryDouble> late;
    run([&] {
        late = new test_support::InquiryDouble;
        InquiryFactoryDouble::asked().front().success(SmartPtr<DomainObject>(late.get()));
        late.reset();
    });
    EXPECT_EQ(heard.answers(), 0u);
}

TEST_F(ArchivedCaseRestoring, TheListReadModelHandsOutTheRestoredCasesLiveModel)
{
    withFactory();
    SmartPtr<InquiriesRdModelProjection> projection;
    run([&] {
        objects->localRepository().creator().registerType<ModelFactoryDouble>();
        objects->localRepository().creator().registerType<InquiriesRdModelProjection>();
        projection = objects->createInquiriesRdModelProjection(SmartPtr<Inquiries>(list), archive);
    });
    settle();
    std::vector<SmartPtr<InquiryRdModelProjection>> found;
    run([&] {
        projection->findOrCreateActiveInquiry(
            InquiryIdentity("Inquiry~old"),
            [&found](const SmartPtr<InquiryRdModelProjection>& model) { found.push_back(model); },
            [](hx::ErrorID error) { ADD_FAILURE() << error; });
    });
    settle();
    ASSERT_EQ(InquiryFactoryDouble::asked().size(), 1u);
    EXPECT_EQ(InquiryFactoryDouble::asked().front().inquiries.get(), list.get()) << "into the projection's own list";
    SmartPtr<test_support::InquiryDouble> recreated;
    run([&] {
        recreated = new test_support::InquiryDouble;
        InquiryFactoryDouble::asked().front().success(SmartPtr<DomainObject>(recreated.get()));
    });
    settle();
    ASSERT_EQ(found.size(), 1u);
    run([&] {
        EXPECT_EQ(found[0]->inquiry().get(), recreated.get());
        found.clear();
        projection->onShutdownBegin();
        projection.reset();
        recreated.reset();
    });
}

} // namespace
