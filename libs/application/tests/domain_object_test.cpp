// The domain-object root and its behaviours, the DO_Binder operations that exchange, set and
// clear references to domain objects and follow their changes, and the observer that watches
// one object until a condition holds.
#include "domainmodel/DO_Observer.h"
#include "domainmodel/DomainObject.h"

#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/ConsoleLog.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <memory>
#include <vector>

using application::dm::DO_Binder;
using application::dm::DO_Observer;
using application::dm::DomainObject;
using application::dm::DomainObjectTraits;

namespace {

TEST(DomainObject, RootAndTraitsAnswerTheirDefaults)
{
    SmartPtr<DomainObject> root(new DomainObject);
    EXPECT_EQ(root->getBehaviour(), 0u);
    EXPECT_EQ(root->getType(), "unknown type");
    EXPECT_EQ(root->getIdentity(), "unknown");
    EXPECT_EQ(root->getVersion(), "");
    SmartPtr<DomainObject> server(new DomainObjectTraits<3>);
    EXPECT_EQ(server->getBehaviour(), 3u);
    EXPECT_EQ(server->getType(), "DomainObjectTraits");
    EXPECT_EQ(server->getVersion(), "1.0");
    server->onCreationDone();
    server->onShutdownBegin();
    EXPECT_TRUE(server->creationDone() && server->shutdownBegun());
}

// Holds a reference to a domain object and counts how often it hears of a change.
struct Holder : hx::delegate::CallBack {
    void onChange() { ++changes; }
    SmartPtr<DomainObject> member;
    int changes = 0;
};

class DO_BinderTest : public ::testing::Test {
protected:
    DO_BinderTest()
    {
        worker.run([&] {
            first = new DomainObject;
            second = new DomainObject;
        });
    }
    // The handler calls one step causes, those from the queue included.
    int changesOf(const std::function<void()>& step)
    {
        int changes = 0;
        worker.run([&] {
            holder.changes = 0;
            step();
        });
        worker.run([&] { changes = holder.changes; });
        return changes;
    }
    void TearDown() override
    {
        worker.run([&] {
            holder.disconnect_all();
            holder.member.reset();
            first.reset();
            second.reset();
        });
    }

    test_support::Worker worker{"binder"};
    Holder holder;
    SmartPtr<DomainObject> first, second;
};

TEST_F(DO_BinderTest, ExchangeFollowsTheNewObjectOnlyAndClearCallsTwice)
{
    const auto exchange = [&](const SmartPtr<DomainObject>& found) {
        return changesOf([&] { DO_Binder::exchangeAndSubscribeDO(found, &holder.member, &holder, &Holder::onChange); });
    };
    EXPECT_EQ(exchange(first), 1);
    EXPECT_EQ(exchange(first), 0);
    EXPECT_EQ(changesOf([&] { first->notifyChange(); }), 1);
    EXPECT_EQ(exchange(second), 1);
    EXPECT_EQ(changesOf([&] { first->notifyChange(); }), 0);
    EXPECT_EQ(changesOf([&] { second->notifyChange(); }), 1);
    EXPECT_EQ(changesOf([&] {
                  DO_Binder::clearAndUnsubscribeDO(hx::sl_TimeOut, &holder.member, &holder, &Holder::onChange);
              }),
              2);
    EXPECT_EQ(changesOf([&] { second->notifyChange(); }), 0);
}

TEST_F(DO_BinderTest, SetAndClearPostOneCallOnlyWhenTheMemberChanges)
{
    const auto set = [&](const SmartPtr<DomainObject>& found) {
        return changesOf([&] { DO_Binder::setDO(found, &holder.member, &holder, &Holder::onChange); });
    };
    const auto clear = [&] {
        return changesOf([&] { DO_Binder::clearDO(hx::sl_TimeOut, &holder.member, &holder, &Holder::onChange); });
    };
    EXPECT_EQ(set(first), 1);
    EXPECT_EQ(set(first), 0);
    EXPECT_EQ(changesOf([&] { first->notifyChange(); }), 0); // no subscription
    EXPECT_EQ(clear(), 1);
    EXPECT_EQ(clear(), 0);
}

// Repository answers bound to the holder arrive from another thread: they land on the
// holder's thread, follow the object (or set it without following), clear it, and once the
// holder has cut its connections a late answer changes nothing.
TEST_F(DO_BinderTest, BoundAnswersLandOnTheReceiversThreadWhileItIsConnected)
{
    boost::function<void(const SmartPtr<DomainObject>&)> exchange, set;
    DO_Binder::FailureCallback clearAndUnsubscribe, clear;
    worker.run([&] {
        exchange = DO_Binder::bindExchangeAndSubscribeDO(&holder.member, &holder, &Holder::onChange);
        set = DO_Binder::bindSetDO(&holder.member, &holder, &Holder::onChange);
        clearAndUnsubscribe = DO_Binder::bindClearAndUnsubscribeDO(&holder.member, &holder, &Holder::onChange);
        clear = DO_Binder::bindClearDO(&holder.member, &holder, &Holder::onChange);
    });
    // The handler calls of an answer made on the test's thread, not the worker: the answer
    // runs on the worker after the reset, its own posted calls before the reading.
    const auto answered = [&](const std::function<void()>& answer) {
        int changes = 0;
        worker.run([&] { holder.changes = 0; });
        answer();
        worker.run([] {});
        worker.run([&] { changes = holder.changes; });
        return changes;
    };
    EXPECT_EQ(answered([&] { exchange(first); }), 1);
    EXPECT_EQ(changesOf([&] { first->notifyChange(); }), 1);
    EXPECT_EQ(answered([&] { clearAndUnsubscribe(hx::sl_TimeOut); }), 2);
    EXPECT_EQ(changesOf([&] { first->notifyChange(); }), 0);
    EXPECT_EQ(answered([&] { set(second); }), 1);
    EXPECT_EQ(changesOf([&] { second->notifyChange(); }), 0);
    EXPECT_EQ(answered([&] { clear(hx::sl_TimeOut); }), 1);
    worker.run([&] { holder.disconnect_all(); });
    EXPECT_EQ(answered([&] { set(first); }), 0);
    worker.run([&] { EXPECT_FALSE(holder.member); });
}

TEST(DO_BinderLog, FailureCallbacksLogErrorsAndPassTheCodeOn)
{
    test_support::ConsoleLog log(hx::LogError);
    std::vector<hx::ErrorID> codes;
    const DO_Binder::FailureCallback record = [&codes](hx::ErrorID code) { codes.push_back(code); };
    DO_Binder::bindLogError(application::dm::Identity("Inquiry~1"), "find", record)(hx::sl_TimeOut);
    DO_Binder::bindLogWarning(application::dm::Identity("Inquiry~2"), "find", record)(hx::dl_KeyRemoved);
    DO_Binder::bindLogError(application::dm::Identity("Inquiry~3"), "find", {})(hx::sl_TimeOut);
    EXPECT_EQ(codes, (std::vector<hx::ErrorID>{hx::sl_TimeOut, hx::dl_KeyRemoved}));
    const std::string written = log.take();
    EXPECT_EQ(test_support::recordAt(written, "libs/application/src/domainmodel/DO_Binder(221)"),
              "Zugriff auf Object 'Inquiry~1' mit der Methode 'find' im Repository schlug fehl: sl_TimeOut")
        << written;
    EXPECT_EQ(written.find("Inquiry~2"), std::string::npos) << written;
    EXPECT_EQ(DO_Binder::formatOutput(application::dm::Identity("Inquiry~1"), "find"),
              "Zugriff auf Object 'Inquiry~1' mit der Methode 'find' im Repository schlug fehl: ");
}

// The observer is made on one thread and the object announces its changes on another: the
// first evaluation follows the construction on the constructing thread, every later one runs
// where the announcement is emitted, once per emission, until the callback reports done.
TEST(DO_ObserverTest, EvaluatesOncePerEmittedAnnouncementOnTheEmittingThreadUntilDone)
{
    test_support::Worker constructing{"constructing"}, emitting{"emitting"};
    SmartPtr<DomainObject> observed;
    std::vector<pthread_t> threads;
    pthread_t constructingThread{}, emittingThread{};
    auto token = std::make_shared<int>();
    const std::weak_ptr<int> observing = token;
    constructing.run([&] {
        constructingThread = pthread_self();
        observed = new DomainObject;
        new DO_Observer(observed, [&threads, token](bool* done) {
            threads.push_back(pthread_self());
            *done = threads.size() == 3;
        });
        EXPECT_TRUE(threads.empty());
    });
    token.reset();
    constructing.run([] {});
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_TRUE(pthread_equal(threads[0], constructingThread));

    const auto announced = [&](int times) {
        emitting.run([&] {
            emittingThread = pthread_self();
            for (int announcement = 0; announcement < times; ++announcement)
                observed->notifyChange();
        });
        emitting.run([] {});
    };
    announced(3);
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_TRUE(pthread_equal(threads[1], emittingThread));
    EXPECT_FALSE(observing.expired());
    announced(1);
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_TRUE(observing.expired());
    announced(1);
    EXPECT_EQ(threads.size(), 3u);
    emitting.run([&] { observed.reset(); });
}

TEST(DO_ObserverTest, AWatchThatNeverEndsIsLetGoWhenTheObjectsRepositoryShutsDown)
{
    test_support::Worker worker{"observer"};
    service::ServiceRepository* services = nullptr;
    application::service::DO_Repository* repository = nullptr;
    SmartPtr<DomainObject> observed;
    int evaluations = 0;
    auto token = std::make_shared<int>();
    const std::weak_ptr<int> observing = token;
    worker.run([&] {
        services = new service::ServiceRepository;
        repository = application::service::DO_Repository::createIsolated_Repository(services);
        observed = new DomainObject;
        observed->bind(services, repository, "Thing~1");
        new DO_Observer(observed, [&evaluations, token](bool* done) {
            ++evaluations;
            *done = false;
        });
    });
    token.reset();
    worker.run([&] { observed->notifyChange(); });
    worker.run([&] { EXPECT_EQ(evaluations, 2); });
    EXPECT_FALSE(observing.expired());
    worker.run([&] { delete repository; });
    EXPECT_TRUE(observing.expired());
    worker.run([&] {
        observed.reset();
        delete services;
    });
}

} // namespace
