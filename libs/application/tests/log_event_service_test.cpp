// The two local singletons of the domain-object core: the hub of session-log events and the
// process's own published OS-session resource.
#include "domainmodel/resource/LocalWindowsSessionResource.h"
#include "domainmodel/session/LogEventService.h"
#include "service/LocalDO_Repository.h"
#include "support/DistributedFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using application::dm::LocalWindowsSessionResource;
using application::dm::LogEvent;
using application::dm::LogEventService;
using test_support::DistributedFixture;

namespace {

// Stands in for the session: receives log events on its own thread.
class SessionStandIn : public hx::delegate::CallBack {
public:
    void onLogEvent(const LogEvent& event)
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(event);
    }
    size_t received()
    {
        std::lock_guard<std::mutex> hold(lock);
        return events.size();
    }
    std::mutex lock;
    std::vector<LogEvent> events;
};

class OsSession : public application::dm::WindowsSessionResource {
public:
    void serialize(sl::Message& message) const override { message.WriteString("screen"); }
};

void registerLocalTypes(application::service::DO_Repository& objects)
{
    objects.localRepository().creator().registerType<LogEventService>();
    objects.localRepository().creator().registerType<LocalWindowsSessionResource>();
}

TEST(LogEventService, DeliversAnEventOnceToAConnectedSessionAndNoneBefore)
{
    DistributedFixture fixture;
    test_support::Worker sessionThread("session");
    SessionStandIn session;
    SmartPtr<LogEventService> first, second;
    fixture.run([&] {
        registerLocalTypes(*fixture.objects);
        first = fixture.objects->instance<LogEventService>();
        second = fixture.objects->instance<LogEventService>();
        ASSERT_TRUE(first);
        EXPECT_EQ(first.get(), second.get());
        EXPECT_EQ(first->getIdentity(), "LogEventService");
        first->logEvent()(LogEvent{7, {"lost"}});
    });
    sessionThread.run([&] { first->logEvent().connect(&session, &SessionStandIn::onLogEvent, sessionThread.info()); });
    fixture.run([&] { second->logEvent()(LogEvent{42, {"file.txt", "12 KB"}}); });
    sessionThread.run([] {});
    ASSERT_EQ(session.received(), 1u);
    EXPECT_EQ(session.events[0].id, 42);
    EXPECT_EQ(session.events[0].parameters, (std::vector<std::string>{"file.txt", "12 KB"}));
    sessionThread.run([&] { first->logEvent().disconnect(&session); });
    fixture.run([&] {
        first.reset();
        second.reset();
    });
}

TEST(LocalWindowsSessionResource, PublishesOneResourceWhenACreatorServesTheWord)
{
    DistributedFixture fixture;
    fixture.run([&] {
        registerLocalTypes(*fixture.objects);
        fixture.repository().creator().registerType<OsSession>();
        SmartPtr<LocalWindowsSessionResource> local = fixture.objects->instance<LocalWindowsSessionResource>();
        ASSERT_TRUE(local && local->resource());
        EXPECT_EQ(local->resource()->getAddr(), "H/WindowsSessionResource~1");
        EXPECT_EQ(fixture.objects->instance<LocalWindowsSessionResource>().get(), local.get());
        size_t published = 0;
        for (const auto& call : fixture.rpc->calls)
            published += call.method == "kvs::combine_and_expire";
        EXPECT_EQ(published, 1u);
    });
}

TEST(LocalWindowsSessionResource, StaysEmptyWithoutCreatorOrInAnIsolatedRepository)
{
    DistributedFixture fixture;
    fixture.run([&] {
        registerLocalTypes(*fixture.objects);
        EXPECT_FALSE(fixture.objects->instance<LocalWindowsSessionResource>()->resource());
        std::unique_ptr<application::service::DO_Repository> isolated(
            application::service::DO_Repository::createIsolated_Repository(fixture.services));
        registerLocalTypes(*isolated);
        EXPECT_EQ(isolated->distributedRepository(), nullptr);
        EXPECT_FALSE(isolated->createDistributed<application::dm::WindowsSessionResource>());
        EXPECT_FALSE(isolated->instance<LocalWindowsSessionResource>()->resource());
        EXPECT_TRUE(fixture.rpc->calls.empty());
    });
}

} // namespace
