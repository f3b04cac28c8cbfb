// The event bus and its endpoints: deferred delivery in posting order, bounded histories, the
// conditional posts, events of other types, and the event names.
#include "startup/Applet/EventBusEndpoint.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace application;

namespace {

class Recorder : public EventBusEndpoint {
public:
    Recorder(EventBus* bus, uint32_t capacity) : EventBusEndpoint(bus, capacity) {}
    std::vector<int> heard;

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override { heard.push_back(event->type()); }
};

template <int N> AppEventPtr event()
{
    return AppEvent<N>::create();
}

class EventBusTest : public ::testing::Test {
protected:
    // Runs fn on the worker, then lets the worker's queue run what fn posted.
    void turn(const boost::function<void()>& fn)
    {
        worker.run(fn);
        worker.run([] {});
    }
    test_support::Worker worker{"main"};
};

TEST_F(EventBusTest, PostsArriveOnLaterTurnsInPostingOrderAndOnlyTheBusRecordsItsOwnCalls)
{
    EventBus bus(50);
    std::unique_ptr<Recorder> poster, listener;
    turn([&] {
        poster = std::make_unique<Recorder>(&bus, 20);
        listener = std::make_unique<Recorder>(&bus, 20);
        poster->post2EventBus(event<CANCEL_EVENT>());
        poster->post2EventBus(event<QUIT_EVENT>());
        EXPECT_TRUE(poster->heard.empty());
        EXPECT_EQ(listener->eventHistorySize(), 0u);
    });
    worker.run([&] {
        EXPECT_EQ(listener->heard, (std::vector<int>{CANCEL_EVENT, QUIT_EVENT}));
        EXPECT_EQ(poster->heard, listener->heard) << "an endpoint hears its own posts";
        EXPECT_EQ(bus.eventHistorySize(), 0u);
        bus(event<DONE_EVENT>());
        EXPECT_EQ(bus.eventHistorySize(), 1u);
        EXPECT_EQ(listener->heard.back(), DONE_EVENT);
        poster.reset();
        listener.reset();
    });
}

TEST_F(EventBusTest, ConditionalPostsLookAtWhatWasPostedNotAtWhatWasDelivered)
{
    EventBus bus(50);
    std::unique_ptr<Recorder> endpoint;
    turn([&] {
        endpoint = std::make_unique<Recorder>(&bus, 20);
        endpoint->post2EventBusIfLastEventNotOfType(event<DONE_EVENT>());
        endpoint->post2EventBusIfLastEventNotOfType(event<DONE_EVENT>());
        endpoint->resetSentEventCounter();
        endpoint->post2EventBusIfVeryFirstEvent(event<UI_RESTORE>());
        endpoint->post2EventBusIfVeryFirstEvent(event<UI_MINIMIZE>());
    });
    worker.run([&] {
        EXPECT_EQ(endpoint->heard, (std::vector<int>{DONE_EVENT, UI_RESTORE}));
        endpoint.reset();
    });
}

TEST_F(EventBusTest, HistoriesAreBoundedAndSearchedFromTheNewest)
{
    EventBus bus(50);
    worker.run([&] {
        Recorder endpoint(&bus, 20);
        auto first = AppEvent<LEAVE_SESSION_EVENT, int>::create(1);
        auto last = AppEvent<LEAVE_SESSION_EVENT, int>::create(3);
        bus(first);
        bus(AppEvent<LEAVE_SESSION_EVENT, int>::create(2));
        bus(last);
        EXPECT_EQ(endpoint.findNewestOf(LEAVE_SESSION_EVENT), last.get());
        EXPECT_EQ(bus.findAllOf(LEAVE_SESSION_EVENT).front(), first.get());
        for (int i = 0; i < 22; ++i)
            bus(event<ERROR_EVENT>());
        EXPECT_EQ(endpoint.eventHistorySize(), 20u);
        EXPECT_EQ(endpoint.findNewestOf(LEAVE_SESSION_EVENT), nullptr);
        EXPECT_EQ(bus.eventHistorySize(), 25u);
        EXPECT_EQ(bus.findNewestOf(QUIT_EVENT), nullptr);
    });
}

TEST_F(EventBusTest, OtherEventTypesReachNoEndpoint)
{
    EventBus bus(50);
    worker.run([&] {
        Recorder endpoint(&bus, 20);
        for (int type : {1000, 1053})
            bus.eventSignal()(boost::make_shared<QEvent>(static_cast<QEvent::Type>(type)));
        bus(event<1050>()); // inside the range without a name
        EXPECT_EQ(endpoint.heard, std::vector<int>{1050});
    });
}

TEST_F(EventBusTest, APostThatOutlivesItsBusIsDropped)
{
    auto bus = std::make_unique<EventBus>(50);
    std::unique_ptr<Recorder> endpoint;
    worker.run([&] {
        endpoint = std::make_unique<Recorder>(bus.get(), 20);
        endpoint->post2EventBus(event<QUIT_EVENT>());
        endpoint.reset();
        bus.reset();
    });
    worker.run([] {});
}

TEST(AppEventNameTest, NamesAreWrittenAndReadExactly)
{
    std::ostringstream out;
    out << CHAT_GLOBAL_AMOUT_CHANGE << " " << static_cast<AppEventName>(1050);
    EXPECT_EQ(out.str(), "CHAT_GLOBAL_AMOUT_CHANGE unknown AppEventName id (1050)");

    AppEventName name = DONE_EVENT;
    std::istringstream quit("QUIT_EVENT");
    EXPECT_TRUE(quit >> name);
    EXPECT_EQ(name, QUIT_EVENT);
    std::istringstream lower("quit_event");
    EXPECT_FALSE(lower >> name);
    EXPECT_EQ(name, QUIT_EVENT);
}

} // namespace
