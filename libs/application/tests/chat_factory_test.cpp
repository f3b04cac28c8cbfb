// The chat factory behind the repository facade, over the scripted RPC service whose calls the
// test answers in the order it chooses: a chat exists only once both of its server records
// have answered, in either order; a failure of either answers once with the first code; a
// chat already held here is found again; destruction removes both records; a repository that
// shuts down leaves the request without any callback.
#include "support/DistributedFixture.h"

#include "domainmodel/chat/ChatImpl.h"
#include "domainmodel/chat/ChatRecordOnServer.h"
#include "domainmodel/chat/CurrentPosting.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/private/ChatFactory.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

using application::dm::ChatImpl;
using application::dm::DomainObject;
using application::service::DO_Repository;

namespace {

// Joined to a chat's UUID with "~", these words give the identities of its two server records:
// "Chat~held" rests on "ChatRecordOnServer~held" and "CurrentPosting~held". The same words are
// expected as "$type" in what is written and read.
const std::string cRows = "ChatRecordOnServer";
const std::string cCurrent = "CurrentPosting";

// What reached the callbacks, in order; the chats found kept.
struct Answers {
    // The callbacks made here and below capture this object by pointer, so it has to outlive every
    // request that holds one of them.
    DO_Repository::Found found()
    {
        return [this](const SmartPtr<DomainObject>& object) {
            seen.push_back("found " + (object ? object->getIdentity() : std::string("nothing")));
            // An object that is no chat, or null, is kept as a null pointer. Each "found" entry
            // thus has one element here, and the tests check the pointer before they use it.
            chats.push_back(SmartPtr<ChatImpl>(dynamic_cast<ChatImpl*>(object.get())));
        };
    }
    DO_Repository::Done done()
    {
        return [this] { seen.push_back("done"); };
    }
    DO_Repository::Failure failure()
    {
        return [this](hx::ErrorID error) { seen.push_back("failure " + std::to_string(error)); };
    }
    std::vector<std::string> seen;
    // Clearing seen leaves this list alone, so a test that runs several cases takes back() rather
    // than a fixed index.
    std::vector<SmartPtr<ChatImpl>> chats;
};

class ChatFactoryTest : public ::testing::Test, public test_support::DistributedFixture {
protected:
    // The factory and the chat type go to the creator of the local repository, the two record
    // types to that of the server objects.
    void SetUp() override
    {
        run([&] {
            auto& local = objects->localRepository().creator();
            local.registerType<application::service::ChatFactory>();
            local.registerType<ChatImpl>();
            auto& records = *objects->serverObjects()->creator();
            records.registerType<application::dm::ChatRecordOnServer>();
            records.registerType<application::dm::CurrentPosting>();
        });
    }
    // Drops the chats within run, while the fixture still stands, instead of leaving them to the
    // destructor of answers.
    void TearDown() override
    {
        run([&] { answers.chats.clear(); });
    }

    // The index of the subscription to the record that nobody has answered yet.
    size_t subscriptionOf(const std::string& record)
    {
        // The whole text is compared, so a subscription that named several records at once would
        // not be found.
        const std::string wanted = "subscribe [\"" + record + "\"]";
        const std::vector<std::string> sent = rpc->sent();
        for (size_t i = 0; i < sent.size(); ++i)
            if (sent[i] == wanted && !answered.count(i))
                return i;
        // ADD_FAILURE does not end the function. The size returned is an index past the last call,
        // which answer() recognises and leaves without touching any call.
        ADD_FAILURE() << "no open subscription to " << record;
        return sent.size();
    }
    // The store's answer to the subscription: the record of its type word, or the failure.
    void answer(const std::string& record, hx::ErrorID error = hx::ErrorID(0))
    {
        // The position in sent() serves as the index into calls, which needs one text for each
        // call. Used indexes are remembered, so a repeated subscription to the same record
        // resolves to the next open one.
        run([&] {
            const size_t index = subscriptionOf(record);
            if (index == rpc->calls.size())
                return;
            answered.insert(index);
            const std::string type = application::dm::Identity(record).type();
            // Error 0 selects success. For "CurrentPosting~held" the reply is
            // [[["$type","CurrentPosting"],["$version","1.0"]]].
            error ? rpc->calls[index].failure(error)
                  : rpc->calls[index].success(R"([[["$type",")" + type + R"("],["$version","1.0"]]])");
        });
        settle();
    }
    // The UUIDs of the chats whose record of the whole chat was asked for, in order.
    std::vector<std::string> namesAsked()
    {
        std::vector<std::string> names;
        // A created chat's UUID is not handed to the test, so it is read back from the
        // subscription: the group captures what follows "ChatRecordOnServer~". Names from earlier
        // finds match as well.
        const std::regex subscription("subscribe \\[\"" + cRows + "~(.*)\"\\]");
        run([&] {
            std::smatch match;
            for (const std::string& text : rpc->sent())
                if (std::regex_match(text, match, subscription))
                    names.push_back(match[1]);
        });
        return names;
    }
    // Returns a copy taken within run, so that the caller can compare it outside.
    std::vector<std::string> seen()
    {
        std::vector<std::string> copy;
        run([&] { copy = answers.seen; });
        return copy;
    }

    Answers answers;
    std::set<size_t> answered;
};

TEST_F(ChatFactoryTest, EachCreationMakesAChatUnderANewUuidWithItsOwnTwoRecords)
{
    // Both creations start before anything is answered, so two unfinished requests exist side by
    // side and must not mix their records.
    run([&] {
        objects->createChat(answers.found(), answers.failure());
        objects->createChat(answers.found(), answers.failure());
    });
    settle();
    const std::vector<std::string> names = namesAsked();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
    run([&] {
        // Each record is written with its type word and version and no lock code.
        for (const std::string& name : names)
            for (const std::string& type : {cRows, cCurrent}) {
                // For the type CurrentPosting and a name N the text is combine_and_rm_w_lockCode
                // ["CurrentPosting~N","",[["$type","CurrentPosting"],["$version","1.0"]],[]]. It
                // must occur exactly once; a repeated write fails the test too.
                const std::string write = "combine_and_rm_w_lockCode [\"" + type + "~" + name +
                                          "\",\"\",[[\"$type\",\"" + type + "\"],[\"$version\",\"1.0\"]],[]]";
                const std::vector<std::string> sent = rpc->sent();
                EXPECT_EQ(std::count(sent.begin(), sent.end(), write), 1) << write;
            }
    });
    for (const std::string& name : names) {
        answer(cRows + "~" + name);
        answer(cCurrent + "~" + name);
    }
    ASSERT_EQ(seen(), (std::vector<std::string>{"found Chat~" + names[0], "found Chat~" + names[1]}));
    run([&] {
        for (size_t i = 0; i < names.size(); ++i) {
            const SmartPtr<ChatImpl>& chat = answers.chats[i];
            // An ASSERT inside the lambda returns from the lambda only; the test body goes on
            // after run.
            ASSERT_TRUE(chat);
            const std::regex uuid("[0-8a-y]{8}-[0-8a-y]{4}-4[0-8a-y]{3}-[0-8a-y]{4}-[0-8a-y]{12}");
            EXPECT_TRUE(std::regex_match(names[i], uuid)) << names[i];
            EXPECT_EQ(chat->identity(), "Chat~" + names[i]);
            EXPECT_TRUE(chat->creationDone());
            EXPECT_EQ(chat->usedServerObjects(),
                      (std::deque<application::dm::Identity>{cRows + "~" + names[i], cCurrent + "~" + names[i]}));
            // Compares addresses: the repository must hold the very object that was reported, not
            // an equal one.
            EXPECT_EQ(objects->localRepository().find(chat->getIdentity()).get(), chat.get());
        }
    });
}

// A find of either order, and a creation of either order, answer only with the second answer
// and give the same chat.
TEST_F(ChatFactoryTest, TheChatIsReportedWithTheSecondAnswerWhicheverRecordAnswersFirst)
{
    struct Case {
        bool find;
        bool currentFirst;
    };
    for (const Case& c : std::vector<Case>{{true, false}, {true, true}, {false, false}, {false, true}}) {
        const std::string label = std::string(c.find ? "find" : "create") + (c.currentFirst ? ", current first" : "");
        // Each find gets a name of its own, such as "order10" for a find with the rows first, so
        // no case meets a chat held from an earlier one. A creation replaces the name with its new
        // UUID below.
        std::string name = "order" + std::to_string(c.find) + std::to_string(c.currentFirst);
        // Names of earlier cases stay in the list, so a creation is recognised by the list growing
        // by one, and its name is the last.
        const size_t before = namesAsked().size();
        run([&] {
            answers.seen.clear();
            if (c.find)
                objects->findChat(application::dm::Identity("Chat~" + name), answers.found(), answers.failure());
            else
                objects->createChat(answers.found(), answers.failure());
        });
        settle();
        if (!c.find) {
            const std::vector<std::string> names = namesAsked();
            ASSERT_EQ(names.size(), before + 1) << label;
            name = names.back();
        }
        answer((c.currentFirst ? cCurrent : cRows) + "~" + name);
        EXPECT_TRUE(seen().empty()) << label << ": answered before both records were there";
        answer((c.currentFirst ? cRows : cCurrent) + "~" + name);
        EXPECT_EQ(seen(), (std::vector<std::string>{"found Chat~" + name})) << label;
        run([&] {
            const SmartPtr<ChatImpl>& chat = answers.chats.back();
            ASSERT_TRUE(chat) << label;
            // The rows come first here even when the current posting answered first.
            EXPECT_EQ(chat->usedServerObjects(),
                      (std::deque<application::dm::Identity>{cRows + "~" + name, cCurrent + "~" + name}));
        });
    }
}

TEST_F(ChatFactoryTest, AFailureOfEitherRecordAnswersOnceWithTheFirstCodeThatArrived)
{
    struct Case {
        std::string label;
        bool currentFirst;
        hx::ErrorID first, second; // 0: the record is found
        hx::ErrorID reported;
    };
    // In "the second fails" the current posting is found first, then the rows time out, and the
    // timeout is reported. In "both fail, current first" the removed key arrives first and hides
    // the later timeout.
    const std::vector<Case> cases = {
        {"both fail", false, hx::sl_TimeOut, hx::dl_KeyRemoved, hx::sl_TimeOut},
        {"both fail, current first", true, hx::dl_KeyRemoved, hx::sl_TimeOut, hx::dl_KeyRemoved},
        {"the first fails", false, hx::hx_DoesNotExists, hx::ErrorID(0), hx::hx_DoesNotExists},
        {"the second fails", true, hx::ErrorID(0), hx::sl_TimeOut, hx::sl_TimeOut},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string name = "failing" + std::to_string(i);
        run([&] {
            answers.seen.clear();
            objects->findChat(application::dm::Identity("Chat~" + name), answers.found(), answers.failure());
        });
        settle();
        answer((c.currentFirst ? cCurrent : cRows) + "~" + name, c.first);
        // Even a failure is held back until the other record has answered.
        EXPECT_TRUE(seen().empty()) << c.label;
        answer((c.currentFirst ? cRows : cCurrent) + "~" + name, c.second);
        EXPECT_EQ(seen(), (std::vector<std::string>{"failure " + std::to_string(c.reported)})) << c.label;
        // A failed find must leave no chat behind in the local repository.
        run([&] { EXPECT_FALSE(objects->localRepository().find("Chat~" + name)) << c.label; });
    }
}

TEST_F(ChatFactoryTest, AFindOfAChatHeldHereAnswersThatChat)
{
    run([&] { objects->findChat(application::dm::Identity("Chat~held"), answers.found(), answers.failure()); });
    settle();
    answer(cRows + "~held");
    answer(cCurrent + "~held");
    // Taken once the first find is complete; an unchanged count afterwards shows that the second
    // find sent nothing.
    const size_t sent = rpc->calls.size();
    run([&] { objects->findChat(application::dm::Identity("Chat~held"), answers.found(), answers.failure()); });
    settle();
    // Both records come from the server-object cache this time.
    EXPECT_EQ(rpc->calls.size(), sent);
    ASSERT_EQ(seen(), (std::vector<std::string>{"found Chat~held", "found Chat~held"}));
    run([&] { EXPECT_EQ(answers.chats[0].get(), answers.chats[1].get()); });
}

TEST_F(ChatFactoryTest, DestructionRemovesBothRecordsAndANullChatSucceedsWithoutAsking)
{
    run([&] { objects->findChat(application::dm::Identity("Chat~gone"), answers.found(), answers.failure()); });
    settle();
    answer(cRows + "~gone");
    answer(cCurrent + "~gone");
    size_t sent = 0;
    run([&] {
        ASSERT_TRUE(answers.chats.at(0));
        answers.seen.clear();
        // The count before the removal is also the index of the call that the removal will make.
        sent = rpc->calls.size();
        objects->destroyChat({}, answers.done(), answers.failure());
        // Checked within the same run: a null chat is answered before destroyChat returns, unlike
        // the object of a wrong type further down.
        EXPECT_EQ(answers.seen, (std::vector<std::string>{"done"}));
        EXPECT_EQ(rpc->calls.size(), sent);

        objects->destroyChat(answers.chats[0], answers.done(), answers.failure());
        // Both records go in a single call, so one answer settles the whole removal.
        ASSERT_EQ(rpc->sent(sent),
                  (std::vector<std::string>{R"(remove [["ChatRecordOnServer~gone","CurrentPosting~gone"]])"}));
        rpc->calls[sent].success("[]");
    });
    settle();
    run([&] {
        EXPECT_EQ(answers.seen, (std::vector<std::string>{"done", "done"}));
        // The local chat object stays.
        EXPECT_TRUE(objects->localRepository().find("Chat~gone"));
    });

    // An object that is no chat is refused on a later turn.
    run([&] {
        answers.seen.clear();
        objects->destroyChat(SmartPtr<DomainObject>(new test_support::Note), answers.done(), answers.failure());
        EXPECT_TRUE(answers.seen.empty());
    });
    settle();
    EXPECT_EQ(seen(), (std::vector<std::string>{"failure " + std::to_string(hx::sl_WrongType)}));
}

TEST_F(ChatFactoryTest, ARepositoryThatShutsDownLeavesTheRequestWithoutAnyCallback)
{
    run([&] {
        // Two stages are covered: the find will have one of its two answers when the repository
        // goes, the creation none.
        objects->findChat(application::dm::Identity("Chat~late"), answers.found(), answers.failure());
        objects->createChat(answers.found(), answers.failure());
    });
    settle();
    answer(cRows + "~late");
    run([&] {
        delete objects;
        // The pointer is reset because it would otherwise still refer to the deleted repository.
        objects = nullptr;
        // The store's answers arrive after the repository is gone.
        for (const auto& call : rpc->calls)
            if (call.failure)
                call.failure(hx::sl_TimeOut);
    });
    // Gives a callback that was put off to a later turn the chance to show up before the list is
    // checked.
    settle();
    EXPECT_TRUE(seen().empty());
}

} // namespace
