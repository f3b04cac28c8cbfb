// The read model of a company's support cases on the test connection server, run as the
// command of `testing/connection-server run -- …`: client A, a supporter's process, holds the
// projection over the company's list and archive, made by its repository; client B plays the
// workmates, who list cases (one of them twice), take them off the list again, and list a
// case that is not on the server. A's projection gets one real live model per listed case,
// drops the models of cases that left, takes a case that is gone off the list, gives an
// archived case that leaves the list a renewed archived model, and restores an archived case
// into the list under its old identity and number when its live model is asked for.
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "service/DO_Repository.h"
#include "e2e/CompanyCaseRecords.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "service/DistributedDO_Repository.h"
#include "service/DomainModelBuilder.h"
#include "support/ArchivedCases.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace application::dm;
using test_support::ObjectClient;

namespace {

struct Announcements : hx::delegate::CallBack {
    void onChange() { ++count; }
    int count = 0;
};

class CaseListClient : public test_support::CompanyCaseRecords {
public:
    using CompanyCaseRecords::CompanyCaseRecords;

    ~CaseListClient()
    {
        run([&] {
            if (projection)
                projection->onShutdownBegin();
            projection.reset();
            list.reset();
            archive.reset();
        });
    }

    // Lets announcements still queued on the worker run.
    void settle()
    {
        for (int turn = 0; turn < 6; ++turn)
            run([] {});
    }
    // The test's own references go on the worker, where the objects live.
    template <class... Objects> void dropOnWorker(Objects&... objects)
    {
        run([&] { (objects.reset(), ...); });
    }
    bool shows(const std::function<bool(const InquiriesRdModelProjection&)>& condition)
    {
        return eventually([&] { return condition(*projection); });
    }

    SmartPtr<InquiriesRdModelProjection> projection;
    Announcements announcements;

};

class ConnectionServerCaseList : public test_support::CompanyOnTheServer<CaseListClient> {
protected:
    void SetUp() override
    {
        CompanyOnTheServer::SetUp();
        openCompany(a, b);
        a.run([&] {
            a.projection = a.objects->createInquiriesRdModelProjection(a.list, a.archive);
            ASSERT_TRUE(a.projection);
            a.projection->getChangeEvent().connect(&a.announcements, &Announcements::onChange,
                                                   hx::threading::currentThreadInfo());
        });
    }
    // B's workmate lists the case.
    void list(const SmartPtr<Inquiry>& inquiry)
    {
        b.run([&] { b.list->addInquiryPersistant(inquiry); });
    }
    void unlist(const std::string& identity)
    {
        b.run([&] { b.list->eraseFromList(InquiryIdentity(identity)); });
    }
    // The calls the server received that name both the record and the field: the store's
    // writes of that entry (reads and subscriptions name only the record).
    static size_t writesNaming(const std::string& key, const std::string& field)
    {
        const rapidjson::Document calls = test_support::control(R"({"op":"calls","component":"jsonrpc"})");
        size_t count = 0;
        for (const auto& call : calls["calls"].GetArray()) {
            const std::string text = call.HasMember("text") ? call["text"].GetString() : "";
            if (std::string(call["event"].GetString()) == "received" && text.find(key) != std::string::npos &&
                text.find(field) != std::string::npos)
                ++count;
        }
        return count;
    }

    static bool liveModelOf(const InquiriesRdModelProjection& p, const std::string& identity)
    {
        const auto model = p.inquiryModelByIdentity(InquiryIdentity(identity));
        return p.has(InquiryIdentity(identity)) && model && model->getType() == "InquiryRdModelProjectionActive" &&
               model->inquiry() && model->inquiry()->getIdentity() == identity;
    }
};

TEST_F(ConnectionServerCaseList, TheWorkmatesListedCasesGetLiveModelsAndLoseThemWhenTakenOff)
{
    SmartPtr<Inquiry> first = b.newCase("first"), second = b.newCase("second");
    ASSERT_TRUE(first && second);
    list(first);
    list(second);
    // The same case under a second key of the list.
    b.run([&] { b.list->setPersistantKey("Inquiry~again", "Inquiry~first"); });
    ASSERT_TRUE(a.shows([](const InquiriesRdModelProjection& p) {
        return liveModelOf(p, "Inquiry~first") && liveModelOf(p, "Inquiry~second");
    }));
    EXPECT_TRUE(a.eventually([&] { return a.announcements.count > 0; }));
    a.run([&] {
        EXPECT_EQ(a.projection->numOfActiveInquiryModels(), 2u);
        EXPECT_TRUE(a.projection->activeModelsInCreation().empty()) << "the doubly listed case was asked for once";
        EXPECT_TRUE(a.projection->isConnectedToServer());
        a.announcements.count = 0;
    });

    // A change of a case reaches the projection's observers through its model.
    b.run([&] { first->set(std::string("Drucker")); });
    EXPECT_TRUE(a.eventually([&] { return a.announcements.count > 0; }));

    unlist("Inquiry~second");
    ASSERT_TRUE(a.shows([](const InquiriesRdModelProjection& p) { return !p.has(InquiryIdentity("Inquiry~second")); }));
    a.run([&] {
        EXPECT_FALSE(a.projection->inquiryModelByIdentity(InquiryIdentity("Inquiry~second")));
        EXPECT_TRUE(a.projection->has(InquiryIdentity("Inquiry~first")));
    });
    b.dropOnWorker(first, second);
}

TEST_F(ConnectionServerCaseList, ACaseThatIsNotOnTheServerLeavesTheList)
{
    // A may take the entry off before a look at the record finds it, so the server's call log
    // tells that it arrived: B's write first, then A's removal.
    const std::string list = "Inquiries~" + company;
    b.run([&] { b.list->setPersistantKey("Inquiry~ghost", "Inquiry~ghost"); });
    EXPECT_TRUE(b.eventually([&] { return writesNaming(list, "Inquiry~ghost") >= 1; })) << "B's entry reached the server";
    EXPECT_TRUE(a.eventually([&] { return writesNaming(list, "Inquiry~ghost") >= 2 && stored(list, "Inquiry~ghost").empty(); }))
        << "A took the case off the list on the server";
    a.run([&] {
        EXPECT_FALSE(a.projection->has(InquiryIdentity("Inquiry~ghost")));
        EXPECT_TRUE(a.projection->activeModelsInCreation().empty());
    });
}

TEST_F(ConnectionServerCaseList, AnArchivedCaseThatLeavesTheListGetsItsArchivedModelAndIsRestoredOnDemand)
{
    SmartPtr<Inquiry> kept = b.newCase("kept");
    ASSERT_TRUE(kept);
    list(kept);
    ASSERT_TRUE(a.shows([](const InquiriesRdModelProjection& p) { return liveModelOf(p, "Inquiry~kept"); }));
    // A supporter archives the case while it is still listed; this process writes the entry.
    a.run([&] { a.archive->syncInquiry(test_support::archivedCase("Inquiry~kept", "Old title")); });
    ASSERT_TRUE(a.shows([](const InquiriesRdModelProjection& p) {
        return p.archivedModels().count(InquiryIdentity("Inquiry~kept")) == 1;
    }));
    a.settle();
    a.run([&] {
        EXPECT_EQ(a.projection->inquiryModelByIdentity(InquiryIdentity("Inquiry~kept"))->getType(),
                  "InquiryRdModelProjectionActive")
            << "the live model is the one seen";
        EXPECT_EQ(a.projection->inquiryModels().size(), 1u);
        a.announcements.count = 0;
    });

    unlist("Inquiry~kept");
    ASSERT_TRUE(a.shows([](const InquiriesRdModelProjection& p) { return !p.has(InquiryIdentity("Inquiry~kept")); }));
    EXPECT_TRUE(a.eventually([&] { return a.announcements.count > 0; })) << "observers hear of it once the new entry arrived";
    a.run([&] {
        const auto model = a.projection->inquiryModelByIdentity(InquiryIdentity("Inquiry~kept"));
        ASSERT_TRUE(model);
        EXPECT_EQ(model->getType(), "InquiryRdModelProjectionArchive");
        EXPECT_TRUE(a.projection->archivedModelsInCreation().empty());
    });

    struct Outcome {
        hx::ErrorID error = hx::melko_Success;
        SmartPtr<Inquiry> restored;
        bool answered = false;
    };
    const auto ask = [&](const std::string& identity) {
        auto outcome = std::make_shared<Outcome>();
        a.run([&] {
            a.projection->findOrCreateActiveInquiry(
                InquiryIdentity(identity),
                [outcome](const InquiriesRdModelProjection::Model& model) {
                    outcome->restored = model ? model->inquiry() : SmartPtr<Inquiry>();
                    outcome->answered = true;
                },
                [outcome](hx::ErrorID error) {
                    outcome->error = error;
                    outcome->answered = true;
                });
        });
        EXPECT_TRUE(a.eventually([&] { return outcome->answered; })) << identity;
        return outcome;
    };
    // As the archiving run does once the entry is stored: the case leaves the store.
    auto destroyed = std::make_shared<std::optional<hx::ErrorID>>();
    b.run([&] {
        b.objects->destroyInquiry(
            kept, [destroyed] { *destroyed = hx::NoError; }, [destroyed](hx::ErrorID error) { *destroyed = error; });
    });
    ASSERT_TRUE(b.eventually([&] { return destroyed->has_value(); }));
    ASSERT_EQ(**destroyed, hx::NoError);
    ASSERT_TRUE(a.eventually([&] { return stored("Inquiry~kept", "$type").empty(); }));

    const auto restored = ask("Inquiry~kept");
    ASSERT_TRUE(restored->restored) << "error " << restored->error;
    a.run([&] {
        EXPECT_EQ(restored->restored->getIdentity(), "Inquiry~kept") << "the old identity";
        EXPECT_EQ(restored->restored->id(), 42u) << "the archived number";
        EXPECT_TRUE(a.archive->archivedInquiry(InquiryIdentity("Inquiry~kept"))) << "the entry stays";
    });
    EXPECT_TRUE(a.shows([](const InquiriesRdModelProjection& p) { return liveModelOf(p, "Inquiry~kept"); }))
        << "listed again, with a live model";
    EXPECT_TRUE(a.eventually([&] { return stored("Inquiries~" + company, InquiriesImpl::keyOf(Identity("Inquiry~kept"))) == "Inquiry~kept"; }));

    const auto unknown = ask("Inquiry~neverArchived");
    EXPECT_FALSE(unknown->restored);
    EXPECT_EQ(unknown->error, hx::hx_DoesNotExists) << "no entry, nothing restored";
    a.settle();
    EXPECT_EQ(stored("Inquiries~" + company, InquiriesImpl::keyOf(Identity("Inquiry~neverArchived"))), "");
    a.run([&] { restored->restored.reset(); });
    b.dropOnWorker(kept);
}

} // namespace
