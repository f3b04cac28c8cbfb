// Read models of real support cases made by client A's repository against the test connection
// server, run as the command of `testing/connection-server run -- …`; the client knows what the
// client module's builder registers. A case names its three chats and, when it has them, a
// customer and a description; the factory looks up only what the case names, answers one
// cached live model per case object (replacing a cached model of no case object), leaves a
// customer that no longer resolves out, fails when the description is missing, makes a new
// archived model every time, and answers nobody once the repository is gone.
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "service/DistributedDO_Repository.h"
#include "service/DomainModelBuilder.h"
#include "service/LocalDO_Repository.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <string>

using namespace application::dm;
using test_support::ObjectClient;

namespace {

class ModelClient : public ObjectClient {
public:
    using ObjectClient::ObjectClient;

    void start()
    {
        ObjectClient::start(test_support::registerUserServices);
        run([&] {
            addDefaultClientDM_Objects(objects);
            objects->distributedRepository()->creator().registerType<test_support::TestLoggedOnUser>();
        });
    }

    // A case on the server with three chats of its own and nothing else.
    SmartPtr<Inquiry> newCase(const std::string& name)
    {
        const std::string chat = newChat(), history = newChat(), notes = newChat();
        auto answer = this->answer();
        run([&] { repository().create(std::string("Inquiry"), name, "", onSuccess(answer), onFailure(answer)); });
        EXPECT_TRUE(answered(answer));
        SmartPtr<Inquiry> inquiry;
        run([&] {
            inquiry = ::dynamic_pointer_cast<Inquiry>(answer->object);
            if (inquiry)
                inquiry->setPersistantValues(
                    { { "AssignedChat", chat }, { "AssignedHistory", history }, { "SupportNotes", notes } });
        });
        EXPECT_TRUE(inquiry) << answer->error;
        return inquiry;
    }

    // A customer published by this client.
    SmartPtr<LoggedOnUser> newCustomer()
    {
        SmartPtr<LoggedOnUser> user;
        run([&] {
            auto& users = *objects->distributedRepository();
            user = ::dynamic_pointer_cast<LoggedOnUser>(users.resolve(test_support::TestLoggedOnUser::type()));
            user->set(ComputerIdentity("Computer~e2e"));
            users.onCreationDone(SmartPtr<DomainObject>(user.get()));
        });
        return user;
    }
    // The participant entry of a customer of this client.
    Inquiry::Entry entryOf(const SmartPtr<LoggedOnUser>& user)
    {
        Inquiry::Entry entry;
        run([&] { entry = ClientInInquiryDescription::createByUser(user); });
        return entry;
    }
    // The case names the entry's user as its available customer.
    void attend(const SmartPtr<Inquiry>& inquiry, const Inquiry::Entry& entry)
    {
        run([&] {
            inquiry->updateUserDescription(entry);
            inquiry->updateUserIdentity(entry);
        });
    }

    template <class Subject> AnswerPtr model(const Subject& subject)
    {
        auto answer = this->answer();
        run([&] { objects->createInquiryRdModelProjection(subject, onSuccess(answer), onFailure(answer)); });
        EXPECT_TRUE(answered(answer));
        return answer;
    }

    SmartPtr<DomainObject> chatOf(const std::string& identity)
    {
        auto answer = this->answer();
        run([&] { objects->findChat(Identity(identity), onSuccess(answer), onFailure(answer)); });
        EXPECT_TRUE(answered(answer));
        return answer->object;
    }

    // The test's own references go on the worker, where the objects live.
    template <class... Objects> void dropOnWorker(Objects&... objects)
    {
        run([&] { (objects.reset(), ...); });
    }

};

InquiryRdModelProjection& readModel(const ObjectClient::AnswerPtr& answer)
{
    return dynamic_cast<InquiryRdModelProjection&>(*answer->object);
}

using ConnectionServerReadModelFactory = test_support::TwoClientsOnTheServer<ModelClient>;

TEST_F(ConnectionServerReadModelFactory, ACaseGetsWhatItNamesAndOneCachedLiveModelPerCaseObject)
{
    SmartPtr<Inquiry> inquiry = a.newCase("bare");
    ASSERT_TRUE(inquiry);
    const auto first = a.model(inquiry);
    ASSERT_TRUE(first->object) << first->error;
    a.run([&] {
        InquiryRdModelProjection& model = readModel(first);
        EXPECT_EQ(model.getType(), "InquiryRdModelProjectionActive");
        EXPECT_EQ(model.getIdentity(), "InquiryRdModelProjection~bare");
        EXPECT_EQ(model.inquiry(), inquiry);
        EXPECT_EQ(a.objects->localRepository().find("InquiryRdModelProjection~bare"), first->object);
        // Unassigned, without customer, session or description: no lookup would have found any.
        EXPECT_FALSE(model.assignedSupporter());
        EXPECT_FALSE(model.assignedClient());
        EXPECT_FALSE(model.assignedSession());
        EXPECT_FALSE(model.description());
    });
    std::string chat, history, notes;
    SmartPtr<DomainObject> modelChat, modelHistory, modelNotes;
    a.run([&] {
        chat = inquiry->chatIdentity();
        history = inquiry->historyIdentity();
        notes = inquiry->notesIdentity();
        modelChat = SmartPtr<DomainObject>(readModel(first).assignedChat());
        modelHistory = SmartPtr<DomainObject>(readModel(first).assignedHistory());
        modelNotes = SmartPtr<DomainObject>(readModel(first).supportNotes());
    });
    // The chat factory hands out the chat this process holds, so the model holds the same.
    EXPECT_EQ(modelChat, a.chatOf(chat));
    EXPECT_EQ(modelHistory, a.chatOf(history));
    EXPECT_EQ(modelNotes, a.chatOf(notes));

    const auto again = a.model(inquiry);
    EXPECT_EQ(again->object, first->object) << "the model cached for this very case object";
    const auto byIdentity = a.model(InquiryIdentity("Inquiry~bare"));
    ASSERT_TRUE(byIdentity->object) << byIdentity->error;
    a.run([&] { EXPECT_EQ(readModel(byIdentity).inquiry()->getIdentity(), "Inquiry~bare"); });
    a.dropOnWorker(inquiry, modelChat, modelHistory, modelNotes);
}

TEST_F(ConnectionServerReadModelFactory, ACustomerThatNoLongerResolvesLeavesTheModelWithoutCustomer)
{
    // Both customers belong to client B; the second withdraws from the server again.
    SmartPtr<LoggedOnUser> present = b.newCustomer();
    SmartPtr<LoggedOnUser> gone = b.newCustomer();
    ASSERT_TRUE(present && gone);
    const Inquiry::Entry presentEntry = b.entryOf(present);
    const Inquiry::Entry goneEntry = b.entryOf(gone);
    bool withdrawn = false;
    b.run([&] {
        b.objects->removeDistributedDO(SmartPtr<DistributedDO_Base>(gone.get()), [&withdrawn] { withdrawn = true; },
                                       {});
    });
    ASSERT_TRUE(b.eventually([&] { return withdrawn; }));
    SmartPtr<Inquiry> followed = a.newCase("present");
    SmartPtr<Inquiry> stale = a.newCase("stale");
    ASSERT_TRUE(followed && stale);
    a.attend(followed, presentEntry);
    a.attend(stale, goneEntry);

    const auto withCustomer = a.model(followed);
    ASSERT_TRUE(withCustomer->object) << withCustomer->error;
    std::string presentAddress;
    b.run([&] { presentAddress = present->getAddr(); });
    a.run([&] {
        ASSERT_TRUE(readModel(withCustomer).assignedClient()) << "B's customer, found from A";
        EXPECT_EQ(readModel(withCustomer).assignedClient()->getAddr(), presentAddress);
    });

    const auto withoutCustomer = a.model(stale);
    ASSERT_TRUE(withoutCustomer->object) << withoutCustomer->error;
    a.run([&] {
        EXPECT_NE(stale->assignedClient(), UserIdentity()) << "the case still names him";
        EXPECT_FALSE(readModel(withoutCustomer).assignedClient());
    });
    a.dropOnWorker(followed, stale);
    b.dropOnWorker(present, gone);
}

TEST_F(ConnectionServerReadModelFactory, AMissingDescriptionFailsTheRequestAndCachesNothing)
{
    SmartPtr<Inquiry> inquiry = a.newCase("nodescription");
    ASSERT_TRUE(inquiry);
    a.run([&] { inquiry->setPersistantValues({{"Description", "InquiryDescription~missing"}}); });
    const auto answer = a.model(inquiry);
    EXPECT_FALSE(answer->object);
    EXPECT_NE(answer->error, hx::ErrorID(0));
    a.run([&] { EXPECT_FALSE(a.objects->localRepository().find("InquiryRdModelProjection~nodescription")); });
    a.dropOnWorker(inquiry);
}

TEST_F(ConnectionServerReadModelFactory, EveryArchivedCaseGetsANewModelThatIsNotCached)
{
    SmartPtr<Inquiry> inquiry = a.newCase("archived");
    ASSERT_TRUE(inquiry);
    const auto live = a.model(inquiry);
    ASSERT_TRUE(live->object) << live->error;
    // The archive asks the repository for the case's model, so it is made from the cached one.
    SmartPtr<InquiryArchived> archived;
    a.run([&] {
        InquiryArchived::create([&](const SmartPtr<InquiryArchived>& made) { archived = made; }, {}, a.objects,
                                inquiry);
    });
    ASSERT_TRUE(a.eventually([&] { return static_cast<bool>(archived); }));

    const auto first = a.model(archived);
    const auto second = a.model(archived);
    ASSERT_TRUE(first->object && second->object);
    EXPECT_NE(first->object, second->object);
    a.run([&] {
        EXPECT_EQ(readModel(first).getType(), "InquiryRdModelProjectionArchive");
        EXPECT_EQ(readModel(first).getIdentity(), "InquiryRdModelProjection~archived");
        EXPECT_FALSE(readModel(first).isActiveInquiry());
        EXPECT_EQ(a.objects->localRepository().find("InquiryRdModelProjection~archived"), live->object)
            << "the live model stays cached";
        // Other code caches an archived model under the identity: it belongs to no case object.
        a.objects->localRepository().add(first->object);
    });
    const auto replaced = a.model(inquiry);
    ASSERT_TRUE(replaced->object) << replaced->error;
    a.run([&] {
        EXPECT_EQ(readModel(replaced).getType(), "InquiryRdModelProjectionActive");
        EXPECT_NE(replaced->object, live->object) << "a new live model";
        EXPECT_EQ(a.objects->localRepository().find("InquiryRdModelProjection~archived"), replaced->object);
    });
    a.dropOnWorker(inquiry, archived);
}

TEST_F(ConnectionServerReadModelFactory, NoCallbackOnceTheRepositoryIsGone)
{
    SmartPtr<Inquiry> inquiry = a.newCase("leaving");
    ASSERT_TRUE(inquiry);
    auto byCase = a.answer();
    auto byIdentity = a.answer();
    a.run([&] {
        a.objects->createInquiryRdModelProjection(inquiry, a.onSuccess(byCase), a.onFailure(byCase));
        a.objects->createInquiryRdModelProjection(InquiryIdentity("Inquiry~leaving"), a.onSuccess(byIdentity),
                                                  a.onFailure(byIdentity));
        delete a.objects;
        a.objects = nullptr;
    });
    // The store answers in order: once a later read is answered, so were the lookups.
    a.record("Inquiry~leaving");
    a.run([] {});
    EXPECT_FALSE(byCase->arrived);
    EXPECT_FALSE(byIdentity->arrived);
    a.dropOnWorker(inquiry);
}

} // namespace
