#include "support/ScriptedStack.h"
#include "support/Worker.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

using sl::JSON2TransportLayerAdapter;
using test_support::ScriptedPeerLayer;

namespace {

// What a receiver heard: the texts, and the close reason when the stack ended.
struct Heard {
    std::vector<std::string> texts;
    std::vector<hx::ErrorID> closes;
    JSON2TransportLayerAdapter::Receiver receiver()
    {
        return [this](hx::ErrorID code, boost::shared_ptr<std::string> text) {
            if (text)
                texts.push_back(*text);
            else
                closes.push_back(code);
        };
    }
};

// An adapter straight on a scripted peer, opened.
struct JsonStack {
    JsonStack() : adapter(JSON2TransportLayerAdapter::create()), peer(new ScriptedPeerLayer)
    {
        adapter->append(peer);
        adapter->connect([this] { ++opened; }, [](hx::ErrorID) {});
        ScriptedPeerLayer::settle();
    }
    SmartPtr<JSON2TransportLayerAdapter> adapter;
    SmartPtr<ScriptedPeerLayer> peer;
    int opened = 0;
};

boost::shared_ptr<std::string> text(const std::string& bytes)
{
    return boost::make_shared<std::string>(bytes);
}

class JsonStreamAdapter : public testing::Test {
protected:
    void onWorker(const boost::function<void()>& body) { ASSERT_TRUE(worker.run(body)); }
    test_support::Worker worker{"json stack"};
};

} // namespace

TEST_F(JsonStreamAdapter, DeliversEveryMessageInOrderAlsoThoseThatCameBeforeRegistration)
{
    onWorker([] {
        JsonStack stack;
        EXPECT_EQ(stack.opened, 1);
        EXPECT_EQ(stack.adapter->state(), sl::CONNECTED);
        stack.peer->deliver(std::string("{}{\"a\":[1,\"}\"]}\n[1", 18));
        Heard heard;
        EXPECT_FALSE(stack.adapter->hasSubscriber());
        stack.adapter->registerReceiver(heard.receiver());
        EXPECT_TRUE(stack.adapter->hasSubscriber());
        EXPECT_TRUE(heard.texts.empty()) << "delivery waits for the pass that registration posts";
        ScriptedPeerLayer::settle();
        stack.peer->deliver(std::string(",2]\0{}\0", 7));
        EXPECT_EQ(heard.texts, (std::vector<std::string>{"{}", "{\"a\":[1,\"}\"]}", "[1,2]", "{}"}));

        stack.adapter->resetReceiver();
        stack.peer->deliver("[3]");
        EXPECT_EQ(heard.texts.size(), 4u);
        stack.adapter->registerReceiver(heard.receiver());
        ScriptedPeerLayer::settle();
        EXPECT_EQ(heard.texts.back(), "[3]");
    });
}

TEST_F(JsonStreamAdapter, WritesTextsByteForByte)
{
    onWorker([] {
        JsonStack stack;
        stack.adapter->writeJson(text("{}"));
        stack.adapter->writeJson(text("[\"\xC3\xA9\"]"));
        EXPECT_EQ(stack.peer->takeSent(), "{}[\"\xC3\xA9\"]");
    });
}

// Among them texts longer than the adapter sends at once, which always go through the worker.
TEST_F(JsonStreamAdapter, CallsFromOtherThreadsRunOnTheWorkerInOrder)
{
    const auto numbered = [](int i) {
        const std::string filler = i % 7 == 3 ? std::string(JSON2TransportLayerAdapter::kMaxTextSentAtOnce, 'x') : "";
        return "[\"" + filler + std::to_string(i) + "\"]";
    };
    JsonStack* stack = nullptr;
    onWorker([&] { stack = new JsonStack; });
    Heard heard;
    stack->adapter->registerReceiver(heard.receiver());
    for (int i = 0; i < 50; ++i)
        stack->adapter->writeJson(text(numbered(i)));
    stack->adapter->close(hx::NoError);
    onWorker([&] {
        ScriptedPeerLayer::settle();
        std::string expected;
        for (int i = 0; i < 50; ++i)
            expected += numbered(i);
        EXPECT_TRUE(stack->peer->takeSent() == expected);
        EXPECT_EQ(heard.closes, std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
        delete stack;
    });
}

TEST_F(JsonStreamAdapter, ACloseReportsItsReasonAndLeavesTheQueue)
{
    onWorker([] {
        Heard heard;
        JsonStack reported;
        reported.adapter->registerReceiver(heard.receiver());
        ScriptedPeerLayer::settle();
        reported.adapter->close(hx::sl_TimeOut);
        ScriptedPeerLayer::settle();
        EXPECT_EQ(heard.closes, std::vector<hx::ErrorID>{hx::sl_TimeOut});

        // With no receiver the close reaches nobody; the queued message stays for a later one.
        JsonStack unheard;
        unheard.peer->deliver("{\"queued\":1}");
        unheard.peer->close(hx::NoError);
        ScriptedPeerLayer::settle();
        Heard late;
        unheard.adapter->registerReceiver(late.receiver());
        ScriptedPeerLayer::settle();
        EXPECT_EQ(late.texts, std::vector<std::string>{"{\"queued\":1}"});
        EXPECT_TRUE(late.closes.empty());
    });
}

TEST_F(JsonStreamAdapter, TheCloseHoldsTheAdapterUntilItIsReported)
{
    onWorker([] {
        Heard heard;
        SmartPtr<ScriptedPeerLayer> peer(new ScriptedPeerLayer);
        {
            SmartPtr<JSON2TransportLayerAdapter> adapter(JSON2TransportLayerAdapter::create());
            adapter->append(peer);
            adapter->connect({}, {});
            ScriptedPeerLayer::settle();
            adapter->registerReceiver(heard.receiver());
            adapter->close(hx::NoError);
        }
        ScriptedPeerLayer::settle();
        EXPECT_EQ(heard.closes, std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
        EXPECT_EQ(peer->upperLayer(), nullptr) << "released once the close was reported";
    });
}

TEST_F(JsonStreamAdapter, DataBeyondTheBoundsClosesTheStack)
{
    onWorker([] {
        // A text still open after 64 MiB.
        Heard heard;
        JsonStack open;
        open.adapter->registerReceiver(heard.receiver());
        ScriptedPeerLayer::settle();
        open.peer->deliver("{}[\"" + std::string(JSON2TransportLayerAdapter::kMaxQueuedBytes, 'x'));
        ScriptedPeerLayer::settle();
        EXPECT_EQ(heard.texts, std::vector<std::string>{"{}"});
        EXPECT_EQ(heard.closes, std::vector<hx::ErrorID>{hx::sl_DataContentError});

        // More than 64 MiB of complete messages with nobody to take them.
        JsonStack unread;
        const std::string message = "[\"" + std::string((1u << 20) - 4, 'y') + "\"]";
        for (int i = 0; i <= 64; ++i)
            unread.peer->deliver(message);
        ScriptedPeerLayer::settle();
        EXPECT_EQ(unread.adapter->state(), sl::CLOSED);
        Heard late;
        unread.adapter->registerReceiver(late.receiver());
        ScriptedPeerLayer::settle();
        EXPECT_EQ(late.texts.size(), 65u) << "what was queued is still delivered";
    });
}
