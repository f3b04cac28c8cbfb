// Remote functions between two clients of the test connection server: the owner publishes a
// calculator, the other client finds it and calls its functions by name; the request travels
// through the server to the owner's receiver table and the answer back.
#include "support/Calculator.h"
#include "support/DomainClient.h"
#include "support/JsonRpcTestServer.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using test_support::Calculator;

namespace {

void registerCalculator(application::service::DistributedDO_Repository& repository)
{
    repository.creator().registerType<Calculator>();
}

class RemoteFunctionBetweenClients : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ready());
        ASSERT_TRUE(owner.start(registerCalculator));
        ASSERT_TRUE(caller.start(registerCalculator));
        owner.run([&] {
            owned = owner.objects->createDistributed<Calculator>();
            address = owned->getAddr();
        });
        foreign = caller.follow<Calculator>(address);
        ASSERT_TRUE(foreign);
        ASSERT_TRUE(caller.services.eventually([&] { return application::dm::inSync(SmartPtr<Calculator>(foreign)); }));
    }
    void TearDown() override
    {
        owner.run([&] { owned.reset(); });
    }
    bool answered(size_t count)
    {
        return caller.services.eventually([&] { return seen.size() >= count; });
    }
    std::vector<std::string> ownerCalls()
    {
        std::vector<std::string> calls;
        owner.run([&] { calls = owned->calls; });
        return calls;
    }

    test_support::JsonRpcTestServer server{{"--component", "kvs", "--component", "auth"}};
    test_support::DomainClient<0x3e8> owner{server.port};
    test_support::DomainClient<0x3e9> caller{server.port};
    SmartPtr<Calculator> owned;
    std::string address;
    Calculator* foreign = nullptr;
    std::vector<std::string> seen; // on the caller's worker
    boost::function<void(int)> onNumber = [this](int value) { seen.push_back("result " + std::to_string(value)); };
    boost::function<void()> onDone = [this] { seen.push_back("done"); };
    boost::function<void(hx::ErrorID)> onFailure = [this](hx::ErrorID error) {
        seen.push_back("failure " + std::to_string(error));
    };
};

TEST_F(RemoteFunctionBetweenClients, TheOwnerRunsTheCallOfTheOtherClientAndAnswersIt)
{
    caller.run([&] {
        foreign->invoke("add", &Calculator::add, 20, 22, onNumber, onFailure);
        foreign->invoke("close", &Calculator::close, onDone, onFailure);
        foreign->invoke("fail", &Calculator::fail, std::string("busy"), 100004u, onDone, onFailure);
        foreign->invoke("hidden", &Calculator::close, onDone, onFailure);
    });
    ASSERT_TRUE(answered(4));
    caller.run([&] {
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"done", "failure 100004", "failure 100121", "result 42"}));
    });
    std::vector<std::string> calls = ownerCalls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"add 20 22", "close", "fail busy"}));

    // One request each: the owner's location, the identity and the name; one element per
    // argument.
    const std::vector<std::string> received = server.logged("received");
    const auto sent = [&](const std::string& text) {
        return std::count_if(received.begin(), received.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(sent(R"("method":")" + address + R"(::add","params":[20,22])"), 1) << address;
    EXPECT_EQ(sent(R"("method":")" + address + R"(::close","params":[])"), 1);
    EXPECT_EQ(sent(R"("method":")" + address + R"(::fail","params":["busy",100004])"), 1);
}

TEST_F(RemoteFunctionBetweenClients, ACallWithoutAnswerEndsWithTheCallersTimeOut)
{
    caller.run([&] { foreign->invoke("silent", &Calculator::silent, onDone, onFailure); });
    ASSERT_TRUE(owner.services.eventually([&] { return !owned->calls.empty(); }));
    hx::time::test_clock::advance(60ull * 1000 * 1000); // beyond the endpoint's 15 s
    ASSERT_TRUE(answered(1));
    caller.run([&] { EXPECT_EQ(seen, std::vector<std::string>{"failure 100001"}); });
}

} // namespace
