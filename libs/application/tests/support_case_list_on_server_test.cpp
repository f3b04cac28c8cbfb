// The support-case lists against the test connection server's key-value store, with real chats
// and support cases that client b writes as another program would: closing leaves exactly one
// closing message from the closing user in the case's history and closes the case, a closed
// case gets no second message, a case whose history is missing is closed without one; erasing
// removes the key at once, found or not; a list shut down cuts the closing it waits for; and a
// computer's list is a record of its own type word under the identity of the case lists.
#include "domainmodel/chat/ChatImpl.h"
#include "domainmodel/chat/ChatRecordOnServer.h"
#include "domainmodel/chat/CurrentPosting.h"
#include "domainmodel/computer/ComputerInquiries.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/user/Supporter.h"
#include "service/ServerDO_Repository.h"
#include "service/private/ChatFactory.h"
#include "support/InquiryDouble.h"
#include "support/TwoObjectClients.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace application::dm;
using service::KeyValueService;
using test_support::ObjectClient;

namespace {

const char* const cClosingMessage = "Der Supportfall wurde geschlossen.";

class SupportCaseListOnTheServer : public test_support::TwoObjectClients {
protected:
    void SetUp() override
    {
        TwoObjectClients::SetUp();
        a.run([&] {
            auto& local = a.objects->localRepository().creator();
            local.registerType<application::service::ChatFactory>();
            local.registerType<ChatImpl>();
            auto& records = *a.objects->serverObjects()->creator();
            records.registerType<ChatRecordOnServer>();
            records.registerType<CurrentPosting>();
            records.registerType<test_support::InquiryDouble>();
            records.registerType<InquiriesImpl>();
            records.registerType<ComputerInquiries>();
            a.objects->distributedRepository()->creator().registerType<Supporter>();
            closer = a.objects->createDistributed<Supporter>();
        });
        history = SmartPtr<Chat>(dynamic_cast<Chat*>(found([&](const ObjectClient::AnswerPtr& answer) {
                                                        a.objects->createChat(a.onSuccess(answer), a.onFailure(answer));
                                                    }).get()));
        ASSERT_TRUE(history);
    }
    void TearDown() override
    {
        a.run([&] {
            closer.reset();
            history.reset();
            list.reset();
        });
    }

    ObjectClient::Object found(const std::function<void(const ObjectClient::AnswerPtr&)>& ask)
    {
        ObjectClient::AnswerPtr answer;
        a.run([&] {
            answer = a.answer();
            ask(answer);
        });
        EXPECT_TRUE(a.answered(answer));
        ObjectClient::Object object;
        a.run([&] { object = answer->object; });
        return object;
    }
    // An open support case (a bare session would be erased when its session ends) written by b
    // whose history is the chat named.
    void writeCase(const std::string& identity, const std::string& historyChat)
    {
        write(identity,
              {{"$type", "Inquiry"}, {"$version", "1.0"}, {"ReasonOfCreation", "[1]"}, {"AssignedHistory", historyChat}});
    }
    // The company's list holding the cases, as a finds it.
    void findList(const std::vector<std::string>& cases)
    {
        KeyValueService::FieldMap fields{{"$type", "Inquiries"}, {"$version", "1.0"}};
        for (const std::string& identity : cases)
            fields[InquiriesImpl::keyOf(Identity(identity))] = identity;
        write("Inquiries~acme", fields);
        list = SmartPtr<InquiriesImpl>(dynamic_cast<InquiriesImpl*>(found([&](const ObjectClient::AnswerPtr& answer) {
                                                                        a.objects->findOnServer(
                                                                            Identity("Inquiries~acme"),
                                                                            a.onSuccess(answer), a.onFailure(answer));
                                                                    }).get()));
        ASSERT_TRUE(list);
    }
    void close(const std::string& identity)
    {
        a.run([&] { EXPECT_EQ(list->closeInquiry(InquiryIdentity(identity), closer), hx::NoError) << identity; });
    }
    bool closedEventually(const std::string& identity)
    {
        return b.recordEventually(identity, [](const KeyValueService::FieldMap& fields) {
            return fields.count("ExplicitState") && fields.at("ExplicitState") == "[1]";
        });
    }
    // The postings of the history as the store holds them, each as its stored text. (The chat's
    // own view is not used: it may show a posting twice while the store answers.)
    std::vector<std::string> postings()
    {
        const std::string record = "ChatRecordOnServer~" + Identity(history->getIdentity()).name();
        std::vector<std::string> stored;
        for (const auto& [key, value] : b.record(record))
            if (key.rfind("$", 0) != 0)
                stored.push_back(value);
        return stored;
    }
    // The stored text of the closing message from the closer, without its time.
    std::string closingPosting()
    {
        std::string sender;
        a.run([&] { sender = "\"CHAT\",\"" + closer->displayName() + "\",\"" + cClosingMessage + "\""; });
        return sender;
    }
    void expectClosingPostings(size_t count)
    {
        // The chat's record reaches the store on its own push, maybe after the case's.
        const std::string record = "ChatRecordOnServer~" + Identity(history->getIdentity()).name();
        b.recordEventually(record, [count](const KeyValueService::FieldMap& fields) {
            return fields.size() >= count + 2; // "$type" and "$version" besides
        });
        const std::vector<std::string> stored = postings();
        ASSERT_EQ(stored.size(), count);
        std::string identity;
        a.run([&] { identity = "\"" + std::string(closer->userIdentity()) + "\"]"; });
        for (const std::string& value : stored) {
            EXPECT_NE(value.find(closingPosting()), std::string::npos) << value;
            EXPECT_NE(value.find(identity), std::string::npos) << value;
        }
    }

    SmartPtr<Inquiry> supportCase(const std::string& identity)
    {
        SmartPtr<Inquiry> made(new test_support::InquiryDouble);
        made->bind(nullptr, nullptr, identity);
        return made;
    }
    std::string field(const std::string& key, const std::string& name)
    {
        const KeyValueService::FieldMap record = b.record(key);
        const auto found = record.find(name);
        return found == record.end() ? std::string() : found->second;
    }

    SmartPtr<Supporter> closer;
    SmartPtr<Chat> history;
    SmartPtr<InquiriesImpl> list;
};

TEST_F(SupportCaseListOnTheServer, ClosingLeavesOneMessageFromTheClosingUserAndKeepsTheCaseListed)
{
    writeCase("Inquiry~open", history->getIdentity());
    findList({"Inquiry~open"});
    close("Inquiry~open");
    ASSERT_TRUE(closedEventually("Inquiry~open"));
    expectClosingPostings(1);
    a.run([&] { EXPECT_EQ(list->inquiryTreatments().size(), 1u); });
}

TEST_F(SupportCaseListOnTheServer, AClosedCaseGetsNoSecondMessageAndOneWithoutHistoryNone)
{
    writeCase("Inquiry~done", history->getIdentity());
    writeCase("Inquiry~later", history->getIdentity());
    writeCase("Inquiry~lost", "Chat~gone");
    findList({"Inquiry~done", "Inquiry~later", "Inquiry~lost"});
    close("Inquiry~done");
    ASSERT_TRUE(closedEventually("Inquiry~done"));
    // The closed case goes through the same steps as the open one beside it, started first.
    close("Inquiry~done");
    close("Inquiry~lost");
    close("Inquiry~later");
    ASSERT_TRUE(closedEventually("Inquiry~later"));
    ASSERT_TRUE(closedEventually("Inquiry~lost"));
    expectClosingPostings(2);
}

TEST_F(SupportCaseListOnTheServer, ErasingRemovesTheKeyAtOnceAlsoForACaseNotOnTheServer)
{
    writeCase("Inquiry~old", history->getIdentity());
    findList({"Inquiry~old", "Inquiry~vanished"});
    a.run([&] {
        EXPECT_EQ(list->eraseInquiry(InquiryIdentity("Inquiry~old")), hx::NoError);
        EXPECT_EQ(list->eraseInquiry(InquiryIdentity("Inquiry~vanished")), hx::NoError);
        EXPECT_TRUE(list->inquiryTreatments().empty());
    });
    EXPECT_TRUE(b.recordEventually("Inquiries~acme", [](const KeyValueService::FieldMap& fields) {
        return !fields.count("Inquiry~old") && !fields.count("Inquiry~vanished");
    }));
}

TEST_F(SupportCaseListOnTheServer, AListShutDownWhileAClosingWaitsLeavesTheCaseOpen)
{
    writeCase("Inquiry~waiting", history->getIdentity());
    writeCase("Inquiry~other", history->getIdentity());
    findList({"Inquiry~waiting"});
    SmartPtr<InquiriesImpl> second(new InquiriesImpl);
    a.run([&] {
        second->bind(nullptr, a.objects, "Inquiries~second");
        second->addInquiryPersistant(supportCase("Inquiry~other"));
        EXPECT_EQ(list->closeInquiry(InquiryIdentity("Inquiry~waiting"), closer), hx::NoError);
        list->onShutdownBegin();
        // Started after the one cut off, through the same steps.
        EXPECT_EQ(second->closeInquiry(InquiryIdentity("Inquiry~other"), closer), hx::NoError);
    });
    ASSERT_TRUE(closedEventually("Inquiry~other"));
    EXPECT_EQ(field("Inquiry~waiting", "ExplicitState"), "");
    expectClosingPostings(1);
    a.run([&] { second.reset(); });
}

TEST_F(SupportCaseListOnTheServer, AComputersListIsARecordOfItsOwnTypeUnderTheListsIdentity)
{
    const ObjectClient::Object computerList = found([&](const ObjectClient::AnswerPtr& answer) {
        a.objects->serverObjects()->createAs(ComputerInquiries::type(), Identity("Inquiries~pc1"), std::string(),
                                             a.onSuccess(answer), a.onFailure(answer));
    });
    a.run([&] { EXPECT_TRUE(dynamic_cast<ComputerInquiries*>(computerList.get())); });
    EXPECT_TRUE(b.recordEventually("Inquiries~pc1", [](const KeyValueService::FieldMap& fields) {
        return fields.count("$type") && fields.at("$type") == "ComputerInquiries";
    }));
}

} // namespace
