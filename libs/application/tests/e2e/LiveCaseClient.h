#pragma once
// A client of the test connection server that knows what the client module's builder
// registers, for the programs that follow a real support case: its case, description, chats,
// users and session, and its live read model of the case.

#include "domainmodel/chat/ChatImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/values/ProductRole.h"
#include "service/DistributedDO_Repository.h"
#include "service/DomainModelBuilder.h"
#include "support/ObjectClient.h"
#include "support/ReadModelEvents.h"
#include "support/UserDoubles.h"

#include <string>
#include <vector>

namespace test_support {

namespace dm = application::dm;

// A session whose published entry carries only the identity of its chat (none unless the test
// gives one): the case notes its address. A copy counts every user among its participants once
// the test says so.
class LiveMeeting : public dm::Session {
public:
    void serialize(sl::Message& message) const override { message.WriteString(chat); }
    void deserialize(sl::Message& message) override { message.ReadString(chat); }
    dm::ChatIdentity sessionChatIdentity() const override { return dm::ChatIdentity(chat); }
    bool isSessionParticipant(const SmartPtr<dm::User>&) const override { return everyoneTakesPart; }

    std::string chat;
    bool everyoneTakesPart = false;
};

// A client that knows what the client module's builder registers, with users whose computer
// the test fixes.
class LiveClient : public test_support::ObjectClient {
public:
    using ObjectClient::ObjectClient;

    void start()
    {
        ObjectClient::start(test_support::registerUserServices);
        run([&] {
            application::dm::addDefaultClientDM_Objects(objects);
            objects->localRepository().add(objects->createLocalSingleton<dm::ProductRole>(melko::host));
            objects->distributedRepository()->creator().registerType<test_support::TestLoggedOnUser>();
            objects->distributedRepository()->creator().registerType<LiveMeeting>();
        });
    }
    ~LiveClient()
    {
        run([&] {
            events.disconnect_all();
            model.reset();
            chats.clear();
            inquiry.reset();
            description.reset();
            supporter.reset();
            customer.reset();
            session.reset();
        });
    }
    // The record of the identity, created here or found on the server.
    SmartPtr<dm::DomainObject> record(const std::string& type, const std::string& name, bool create)
    {
        auto answer = this->answer();
        run([&] {
            if (create)
                repository().create(type, name, "", onSuccess(answer), onFailure(answer));
            else
                repository().find(dm::Identity(type, name), onSuccess(answer), onFailure(answer));
        });
        EXPECT_TRUE(answered(answer)) << type << " " << name;
        return answer->object;
    }
    // A new chat for an empty identity, else the chat of the identity.
    SmartPtr<dm::Chat> chat(const std::string& identity = std::string())
    {
        auto answer = this->answer();
        run([&] {
            if (identity.empty())
                objects->createChat(onSuccess(answer), onFailure(answer));
            else
                objects->findChat(dm::Identity(identity), onSuccess(answer), onFailure(answer));
        });
        EXPECT_TRUE(answered(answer)) << identity;
        return ::dynamic_pointer_cast<dm::Chat>(answer->object);
    }

    SmartPtr<dm::Inquiry> inquiry;
    SmartPtr<dm::InquiryDescription> description;
    std::vector<SmartPtr<dm::Chat>> chats;
    SmartPtr<dm::Supporter> supporter;
    SmartPtr<test_support::TestLoggedOnUser> customer;
    SmartPtr<LiveMeeting> session;
    SmartPtr<dm::InquiryRdModelProjectionActive> model;
    test_support::ReadModelEvents events;
};

} // namespace test_support
