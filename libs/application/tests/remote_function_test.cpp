// Remote functions of distributed objects in one process over the scripted RPC service: the
// owning copy runs the member on a later turn, a foreign copy sends one request to the
// owner's location (an answer it cannot read fails a one-shot call), and the failures found by
// the call itself arrive after invoke returned.
#include "support/Calculator.h"
#include "support/DistributedFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using application::dm::DistributedDO_Base;
using test_support::Calculator;

namespace {

// What reached the caller's callbacks, in order.
struct Outcomes {
    boost::function<void(int)> onNumber()
    {
        return [this](int value) { seen.push_back("result " + std::to_string(value)); };
    }
    boost::function<void()> onDone()
    {
        return [this] { seen.push_back("done"); };
    }
    boost::function<void(hx::ErrorID)> onFailure()
    {
        return [this](hx::ErrorID error) { seen.push_back("failure " + std::to_string(error)); };
    }
    std::vector<std::string> seen;
};

// A receiver for a success signal without arguments.
struct Closing : hx::delegate::CallBack {
    void closed() { ++count; }
    int count = 0;
};

class RemoteFunction : public ::testing::Test, public test_support::DistributedFixture {
protected:
    RemoteFunction()
    {
        run([this] { repository().creator().registerType<Calculator>(); });
    }
    SmartPtr<Calculator> createOwned()
    {
        SmartPtr<Calculator> owned;
        run([&] { owned = objects->createDistributed<Calculator>(); });
        return owned;
    }
    // A copy of the object "Calculator~7" of process "P", as the repository builds it from an
    // entry, with the state bits given.
    SmartPtr<Calculator> createForeign(uint32_t state)
    {
        SmartPtr<Calculator> foreign;
        run([&] {
            foreign = new Calculator;
            foreign->setAddress(service::middleware::Addr("P", "Calculator~7", ""), true);
            foreign->bind(services, objects, "Calculator~7");
            foreign->onCreationDone();
            foreign->setStateWord(state);
        });
        return foreign;
    }
    void TearDown() override
    {
        run([this] { rpc->clientCalls.clear(); });
    }

    Outcomes outcomes;
};

TEST_F(RemoteFunction, TheOwningCopyRunsTheMemberOnALaterTurnOfTheCallingThread)
{
    SmartPtr<Calculator> owned = createOwned();
    Closing closing;
    run([&] {
        hx::delegate::signal<void()> closed;
        closed.connect(&closing, &Closing::closed);
        owned->invoke("add", &Calculator::add, 2, 3, outcomes.onNumber(), outcomes.onFailure());
        owned->invoke("close", &Calculator::close, closed, outcomes.onFailure());
        owned->invoke("fail", &Calculator::fail, std::string("busy"), 100004u, outcomes.onDone(), outcomes.onFailure());
        owned->invoke("unknown", &Calculator::close, outcomes.onDone(), outcomes.onFailure());
        EXPECT_TRUE(owned->calls.empty());
        EXPECT_TRUE(outcomes.seen.empty());
    });
    settle();
    run([&] {
        EXPECT_EQ(owned->calls, (std::vector<std::string>{"add 2 3", "close", "fail busy"}));
        EXPECT_EQ(outcomes.seen, (std::vector<std::string>{"result 5", "failure 100004", "failure 100121"}));
        EXPECT_TRUE(rpc->clientCalls.empty());
    });
    EXPECT_EQ(closing.count, 1);
    run([&] { closing.disconnect_all(); });
}

TEST_F(RemoteFunction, TheReceiverTableReachesTheLatestRegistrationUntilTheObjectShutsDown)
{
    SmartPtr<Calculator> owned = createOwned();
    std::vector<std::string> answers;
    const auto answer = [&answers](const std::string& text) { answers.push_back(text); };
    const auto failed = [&answers](hx::ErrorID error) { answers.push_back(std::to_string(error)); };
    run([&] {
        const std::string identity = owned->getIdentity();
        auto& receivers = rpc->rcv();
        receivers.invoke(identity + "::add", "[7,2]", answer, failed);
        owned->reRegisterAddAsSubtract();
        EXPECT_EQ(owned->functionNames().count("add"), 1u);
        receivers.invoke(identity + "::add", "[7,2]", answer, failed);
        receivers.invoke(identity + "::add", R"(["seven"])", answer, failed); // undecodable: refused
        receivers.invoke(identity + "::nothing", "[]", answer, failed);
        owned->invoke("close", &Calculator::close, outcomes.onDone(), outcomes.onFailure());
        owned->onShutdownBegin();
        receivers.invoke(identity + "::add", "[7,2]", answer, failed);
    });
    settle();
    run([&] {
        EXPECT_EQ(answers, (std::vector<std::string>{"[9]", "[5]", "100002", "100121"}));
        EXPECT_EQ(owned->calls, (std::vector<std::string>{"add 7 2", "subtract 7 2"}));
        EXPECT_TRUE(outcomes.seen.empty()); // the queued local call was dropped
    });
}

TEST_F(RemoteFunction, AForeignCopySendsOneRequestWithOneArrayElementPerArgument)
{
    SmartPtr<Calculator> foreign = createForeign(DistributedDO_Base::cInSync);
    run([&] {
        EXPECT_EQ(foreign->fooAddr("add").addr(), "P/Calculator~7::add");
        foreign->invoke("add", &Calculator::add, 2, 3, outcomes.onNumber(), outcomes.onFailure());
        foreign->invoke("close", &Calculator::close, outcomes.onDone(), outcomes.onFailure());
        foreign->invoke("add", &Calculator::add, 4, 4, outcomes.onNumber(), outcomes.onFailure());
        foreign->invokeSubscribe("fail", &Calculator::fail, std::string("a \"quoted\" text"), 7u, outcomes.onDone(),
                                 outcomes.onFailure());
        ASSERT_EQ(rpc->clientCalls.size(), 4u);
        EXPECT_EQ(rpc->clientCalls[0].method, "P/Calculator~7::add");
        EXPECT_EQ(rpc->clientCalls[0].params, "[2,3]");
        EXPECT_EQ(rpc->clientCalls[1].method, "P/Calculator~7::close");
        EXPECT_EQ(rpc->clientCalls[1].params, "[]");
        EXPECT_EQ(rpc->clientCalls[3].method, "res P/Calculator~7::fail");
        EXPECT_EQ(rpc->clientCalls[3].params, R"(["a \"quoted\" text",7])");
        // Answers: a result, a result without values, an undecodable result (logged, the call
        // fails), an error.
        rpc->clientCalls[0].success("[5]");
        rpc->clientCalls[1].success("[]");
        rpc->clientCalls[2].success(R"(["eight"])");
        rpc->clientCalls[3].failure(hx::ErrorID(7));
        EXPECT_TRUE(foreign->calls.empty());
    });
    EXPECT_EQ(outcomes.seen, (std::vector<std::string>{"result 5", "done", "failure 100002", "failure 7"}));
}

TEST_F(RemoteFunction, AnAnswerThatCannotBeReadFailsAOneShotCallOnceAndIsDroppedFromALastingOne)
{
    SmartPtr<Calculator> foreign = createForeign(DistributedDO_Base::cInSync);
    const struct {
        const char* what;
        const char* result;
    } cases[] = {
        {"a text for the sum", R"(["eight"])"},
        {"no sum", "[]"},
        {"no number", "[null]"},
        {"a sum past int", "[4294967296]"},
    };
    run([&] {
        for (const auto& answer : cases) {
            Outcomes called;
            foreign->invoke("add", &Calculator::add, 2, 3, called.onNumber(), called.onFailure());
            rpc->clientCalls.back().success(answer.result);
            EXPECT_EQ(called.seen, (std::vector<std::string>{"failure 100002"})) << answer.what;
        }
        // A lasting call stays open after each answer: the next one that reads gets through.
        foreign->invokeSubscribe("add", &Calculator::add, 2, 3, outcomes.onNumber(), outcomes.onFailure());
        rpc->clientCalls.back().success(R"(["eight"])");
        rpc->clientCalls.back().success("[5]");
    });
    settle();
    EXPECT_EQ(outcomes.seen, (std::vector<std::string>{"result 5"}));
}

TEST_F(RemoteFunction, FailuresFoundByTheCallArriveAfterItReturnedAndSendNothing)
{
    SmartPtr<Calculator> unread = createForeign(DistributedDO_Base::cConnected | DistributedDO_Base::cHomeOnline);
    SmartPtr<Calculator> read = createForeign(DistributedDO_Base::cEntryPresent);
    run([&] {
        unread->invoke("add", &Calculator::add, 1, 1, outcomes.onNumber(), outcomes.onFailure());
        read->invoke("never", &Calculator::close, outcomes.onDone(), outcomes.onFailure());
        // An empty failure callback is skipped.
        unread->invoke("add", &Calculator::add, 1, 1, outcomes.onNumber(), boost::function<void(hx::ErrorID)>());
        EXPECT_TRUE(outcomes.seen.empty());
    });
    settle();
    run([&] {
        EXPECT_EQ(outcomes.seen, (std::vector<std::string>{"failure 100267", "failure 100121"}));
        EXPECT_TRUE(rpc->clientCalls.empty());
    });
}

} // namespace
