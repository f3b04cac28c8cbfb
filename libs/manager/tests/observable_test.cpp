/*
 * Checks that a change is announced through the queue of the thread that made it, not on the spot,
 * for an observable object and for a set of named strands. The test thread hands work to a worker
 * and then reads the shared log and counters without a lock, so it relies on run returning after
 * the function has finished.
 */
#include "delegate/Observable.h"
#include "delegate/SyncStrands.h"
#include "support/Worker.h"
#include "threading/Posting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hx::delegate;
using namespace hx::threading;
using test_support::Worker;

namespace {

struct Observer : CallBack {
    explicit Observer(std::vector<std::string>& log) : log(log) {}
    // Disconnects while the observer is still whole, so an event that outlives it has no receiver
    // left to call.
    ~Observer() override { disconnect_all(); }
    void onChanged() { log.push_back("changed"); }
    std::vector<std::string>& log;
};

struct Counting : Observable {
    void notifyChange() override
    {
        ++overrides;
        Observable::notifyChange();
    }
    int overrides = 0;
};

void postMark(std::vector<std::string>& log, const std::string& mark)
{
    // The mark is captured by copy because the caller's temporary string is gone when the functor
    // runs; the log is captured by reference and must outlive the queue.
    post2current(makeFunctorBox(boost::function<void()>([&log, mark] { log.push_back(mark); })));
}

class ObservableTest : public ::testing::Test {
protected:
    // Runs fn on the worker, then everything it queued there.
    void onWorker(const boost::function<void()>& fn)
    {
        worker.run(fn);
        // Queued behind whatever fn posted, so its return means that work has run. What the posted
        // work posts in turn may still be waiting.
        worker.run([] {});
    }

    std::vector<std::string> log;
    // Declared after the log, so it is destroyed before the log that queued marks refer to.
    Worker worker;
};

} // namespace

TEST_F(ObservableTest, ChangesOfOneTurnReachTheObserverOnceInTheNextTurn)
{
    Observable object;
    Observer observer(log);
    object.getChangeEvent().connect(&observer, &Observer::onChanged);
    onWorker([&] {
        postMark(log, "queued before");
        object.notifyChange();
        // The first call took the place between the two marks; this one and the next add no entry
        // of their own.
        object.notifyChange();
        object.notifyChange();
        postMark(log, "queued after");
        EXPECT_TRUE(log.empty());
    });
    EXPECT_EQ(log, (std::vector<std::string>{"queued before", "changed", "queued after"}));

    onWorker([&] { object.notifyChange(); });
    EXPECT_EQ(log.back(), "changed");
    EXPECT_EQ(std::count(log.begin(), log.end(), "changed"), 2) << "a change after the notification ran is new";
}

TEST_F(ObservableTest, WithoutLiveObserversNothingIsPosted)
{
    Observable object;
    auto* observer = new Observer(log);
    object.getChangeEvent().connect(observer, &Observer::onChanged);
    delete observer;
    worker.run([&] {
        object.notifyChange();
        EXPECT_EQ(worker.thread().GetFuncQueueSize(), 0u);
    });
}

TEST_F(ObservableTest, DeferredNotificationRunsTheOverrideOnlyWhileTheObjectLives)
{
    Observer observer(log);
    Counting kept;
    kept.getChangeEvent().connect(&observer, &Observer::onChanged);
    onWorker([&] {
        kept.postNotifyChange();
        auto* gone = new Counting;
        gone->getChangeEvent().connect(&observer, &Observer::onChanged);
        gone->postNotifyChange();
        // Deleted before its turn comes, so its posted notification must reach neither the
        // override nor the observer.
        delete gone;
        EXPECT_EQ(kept.overrides, 0);
    });
    EXPECT_EQ(kept.overrides, 1);
    worker.run([] {}); // the notification that the override posted
    EXPECT_EQ(log, std::vector<std::string>{"changed"});
}

TEST_F(ObservableTest, StrandsOpenOnceAndEveryChangeIsAnnouncedLater)
{
    SyncStrands strands;
    EXPECT_FALSE(strands.hasActiveStrands());
    int changes = 0;
    strands.setChangeCallback([&] { ++changes; });
    onWorker([&] {
        strands.addStrand("");
        strands.addStrand("EstablishHTTP_Tunnel");
        strands.addStrand(std::string("EstablishHTTP_Tunnel"));
        EXPECT_TRUE(strands.hasActiveStrands());
        strands.removeStrand("EstablishHTTP_Tunnel");
        EXPECT_FALSE(strands.hasActiveStrands()) << "a name is open at most once";
        strands.tryRemoveStrand("ConnectOverSSH_Tunnel");
        EXPECT_EQ(changes, 0) << "announced in a later turn";
    });
    // Two openings of the same name, one removal and one attempt on a name never opened give 2 + 1
    // + 1 = 4; unlike the observable's, these are not merged.
    EXPECT_EQ(changes, 4) << "the empty name announced nothing; closing a closed name did";

    strands.addStrand("x");
    strands.init();
    EXPECT_FALSE(strands.hasActiveStrands());
}
