// The support-case record of two clients against the test connection server, run as the
// command of `testing/connection-server run -- …`: client A writes a case and its
// description, client B follows both, and the store (read through the control socket) holds
// every value text exactly as written. A case moves open → closed → erased → open with a new
// stamp at each step; a supporter of A takes the case over, and when A's connection drops the
// server removes the expiring assignment, so B sees the assigned supporter lost.
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "e2e/ConnectionServerAccess.h"
#include "e2e/ExpiringAtLogoff.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "service/DistributedDO_Repository.h"
#include "support/ObjectClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using application::dm::Identity;
using application::dm::Inquiry;
using application::dm::InquiryDescription;
using application::dm::ServerDO;
using application::dm::Session;
using application::dm::Supporter;

namespace {

// A session whose published entry carries nothing: the case only notes its address.
class Meeting : public Session {
public:
    void serialize(sl::Message&) const override {}
};

// A client whose repository makes the case records and supporters.
class CaseClient : public test_support::ObjectClient {
public:
    using ObjectClient::ObjectClient;

    void start()
    {
        ObjectClient::start();
        run([&] {
            repository().creator()->registerType<Inquiry>();
            repository().creator()->registerType<InquiryDescription>();
            objects->distributedRepository()->creator().registerType<Supporter>();
            objects->distributedRepository()->creator().registerType<Meeting>();
        });
    }
    ~CaseClient()
    {
        run([&] {
            inquiry.reset();
            description.reset();
            supporter.reset();
        });
    }
    // Finds the record of the identity and holds it as the case or the description.
    bool follow(const std::string& identity)
    {
        auto found = answer();
        run([&] { repository().find(Identity(identity), onSuccess(found), onFailure(found)); });
        if (!answered(found) || !found->object)
            return false;
        run([&] {
            if (auto asCase = ::dynamic_pointer_cast<Inquiry>(found->object))
                inquiry = asCase;
            else
                description = ::dynamic_pointer_cast<InquiryDescription>(found->object);
        });
        return true;
    }
    // Creates the record, configured by the step before it is first sent.
    template <class T> SmartPtr<T> create(const std::string& name, const std::function<void(T&)>& configure)
    {
        auto made = answer();
        run([&] {
            repository().create<T>(name, "",
                                   boost::function<void(const SmartPtr<T>&)>([configure](const SmartPtr<T>& record) {
                                       configure(*record);
                                   }),
                                   onSuccess(made), onFailure(made));
        });
        EXPECT_TRUE(answered(made));
        SmartPtr<T> record;
        run([&] { record = ::dynamic_pointer_cast<T>(made->object); });
        EXPECT_TRUE(record) << made->error;
        return record;
    }

    SmartPtr<Inquiry> inquiry;
    SmartPtr<InquiryDescription> description;
    SmartPtr<Supporter> supporter;
};

class ConnectionServerInquiryRecord : public test_support::TwoClientsOnTheServer<CaseClient> {
protected:
    // The store holds the field with the value A's copy holds, and B's copy has it too.
    bool everywhere(const std::string& key, const std::string& name, const std::string& value)
    {
        return b.eventually([&] { return b.inquiry->get(name) == value; }) &&
               a.eventually([&] { return stored(key, name) == value; });
    }
};

TEST_F(ConnectionServerInquiryRecord, ACaseMovesOpenClosedErasedOpenAndTheOtherClientReadsEveryStamp)
{
    a.inquiry = a.create<Inquiry>("e2e", [](Inquiry& made) {
        made.set(42u);
        made.set(std::string("Drucker ~ Etage 2"));
    });
    ASSERT_TRUE(a.inquiry);
    a.description = a.create<InquiryDescription>("e2e", [](InquiryDescription& made) {
        made.description("druckt nicht ~ \"seit gestern\"");
        made.updateContentToServerIfChanged();
    });
    ASSERT_TRUE(a.description);
    a.run([&] { a.inquiry->set(a.description); });
    ASSERT_TRUE(b.follow("Inquiry~e2e"));
    ASSERT_TRUE(b.follow("InquiryDescription~e2e"));

    EXPECT_TRUE(everywhere("Inquiry~e2e", "InquiryId", "[42]"));
    EXPECT_TRUE(everywhere("Inquiry~e2e", "DescriptionTitle", "Drucker ~ Etage 2")) << "stored raw";
    EXPECT_TRUE(everywhere("Inquiry~e2e", "Description", "InquiryDescription~e2e"));
    EXPECT_TRUE(b.eventually([&] { return b.description->description() == "druckt nicht ~ \"seit gestern\""; }));
    EXPECT_EQ(stored("InquiryDescription~e2e", "Description"), "druckt nicht ~ \"seit gestern\"");
    EXPECT_EQ(stored("InquiryDescription~e2e", "$type"), "InquiryDescription");
    b.run([&] {
        EXPECT_TRUE(b.inquiry->isOpen());
        EXPECT_EQ(b.inquiry->get("ExplicitState"), "") << "a new case is open without the key";
    });

    struct Step {
        const char* name;
        void (Inquiry::*move)();
        const char* state;
        bool open, erased;
    };
    for (const Step& s : {Step{"close", &Inquiry::close, "[1]", false, false},
                          Step{"erase", &Inquiry::erase, "[2]", false, true},
                          Step{"reOpen", &Inquiry::reOpen, "[0]", true, false}}) {
        SCOPED_TRACE(s.name);
        // Back-date the stamp, so that a step within the same second still shows a new one.
        const std::string old = R"(["2001-02-03T04:05:06Z"])";
        a.run([&] { a.inquiry->setPersistantKey("lastmodified", old); });
        ASSERT_TRUE(everywhere("Inquiry~e2e", "lastmodified", old));
        a.run([&] { ((*a.inquiry).*s.move)(); });
        ASSERT_TRUE(everywhere("Inquiry~e2e", "ExplicitState", s.state));
        std::string stamp;
        // Each client's case is read on its own thread, where its changes arrive.
        application::dm::DateTime modified;
        a.run([&] {
            stamp = a.inquiry->get("lastmodified");
            modified = a.inquiry->lastModified();
        });
        EXPECT_NE(stamp, old);
        EXPECT_TRUE(everywhere("Inquiry~e2e", "lastmodified", stamp));
        b.run([&] {
            EXPECT_EQ(b.inquiry->isOpen(), s.open);
            EXPECT_EQ(b.inquiry->isErased(), s.erased);
            EXPECT_EQ(b.inquiry->lastModified(), modified);
        });
    }

    // A noted session tags the case as having had remote access.
    SmartPtr<Meeting> session;
    a.run([&] {
        session = a.objects->createDistributed<Meeting>();
        ASSERT_TRUE(session);
        a.inquiry->assignSession(session);
    });
    EXPECT_TRUE(everywhere("Inquiry~e2e", "cHasRemoteAccessOpen", "[true]"));
    b.run([&] { EXPECT_TRUE(b.inquiry->isTaggedForHavingRemoteAccess()); });
    a.run([&] { session.reset(); });
}

TEST_F(ConnectionServerInquiryRecord, TheServerDropsTheAssignmentWhenTheAssignedSupportersClientGoes)
{
    a.run([&] {
        a.supporter = a.objects->createDistributed<Supporter>();
        a.supporter->companyAccountIdentity(application::dm::CompanyAccountIdentity("CompanyAccount~e2e"));
    });
    a.inquiry = a.create<Inquiry>("roles", [](Inquiry&) {});
    ASSERT_TRUE(a.inquiry);
    a.run([&] { a.inquiry->overtakeInquiryBySupporter(a.supporter); });
    ASSERT_TRUE(b.follow("Inquiry~roles"));
    ASSERT_TRUE(b.eventually([&] { return b.inquiry->isAssigned(); }));
    b.run([&] {
        for (const Inquiry::Owner& role : {b.inquiry->assignedSupporter(), b.inquiry->lastAssignedSupporter(),
                                           b.inquiry->veryFirstSupporter(), b.inquiry->reserver()})
            EXPECT_EQ(role->companyAccountIdentity(), "CompanyAccount~e2e");
        EXPECT_FALSE(b.inquiry->lostAssignedSupporter());
        EXPECT_FALSE(b.inquiry->isNew() || b.inquiry->isUnclaimed());
    });
    // The assignment went to the store as a key removed at A's log-off, the other roles not.
    const auto expiringAtLogoff = [](const std::string& name) {
        return test_support::sentAsExpiringAtLogoff("Inquiry~roles", name);
    };
    EXPECT_TRUE(a.eventually([&] { return expiringAtLogoff("cAssignedTo"); }));
    for (const char* persistent : {"cLastAssignedTo", "cReservedBy", "cFormerSupporter"})
        EXPECT_FALSE(expiringAtLogoff(persistent)) << persistent;

    a.run([&] { a.services.network->setConnected(false); });
    ASSERT_TRUE(b.eventually([&] { return !b.inquiry->isAssigned(); }));
    b.run([&] {
        EXPECT_TRUE(b.inquiry->lostAssignedSupporter());
        EXPECT_TRUE(b.inquiry->hasLastAssignedSupporter());
        EXPECT_TRUE(b.inquiry->isReserved());
    });
    EXPECT_EQ(stored("Inquiry~roles", "cAssignedTo"), "");
    EXPECT_NE(stored("Inquiry~roles", "cLastAssignedTo"), "");
    EXPECT_NE(stored("Inquiry~roles", "cFormerSupporter"), "");
}

} // namespace
