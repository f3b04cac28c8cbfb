#include "smart_ptr/SmartPtr.h"
#include "support/Worker.h"
#include "threading/Posting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <pthread.h>
#include <thread>

using hx::smart_ptr::HoldAlive;
using hx::smart_ptr::Obj;
using test_support::Worker;

namespace {

// Records where and whether it died.
struct Tracked : Obj {
    explicit Tracked(std::atomic<int>* deaths, pthread_t* diedOn = nullptr) : mDeaths(deaths), mDiedOn(diedOn) {}
    Tracked(hx::threading::ThreadObj* owner, std::atomic<int>* deaths, pthread_t* diedOn)
        : Obj(owner), mDeaths(deaths), mDiedOn(diedOn)
    {
    }
    ~Tracked() override
    {
        if (mDiedOn)
            *mDiedOn = pthread_self();
        ++*mDeaths;
    }
    std::atomic<int>* mDeaths;
    pthread_t* mDiedOn;
};

} // namespace

TEST(SmartPtrTest, CopiesEmptyUncountedAndSelfAssignment)
{
    std::atomic<int> deaths{0};
    SmartPtr<Tracked> empty;
    SmartPtr<Tracked> emptyCopy(empty);
    EXPECT_FALSE(emptyCopy);

    Tracked onStack(&deaths);
    SmartPtr<Tracked> uncounted = SmartPtr<Tracked>::unowned(&onStack);
    SmartPtr<Tracked> uncountedCopy(uncounted);
    EXPECT_EQ(uncountedCopy.get(), &onStack);
    EXPECT_FALSE(uncountedCopy.isCounted());
    EXPECT_EQ(onStack.refCount(), 0);

    SmartPtr<Tracked> owner(new Tracked(&deaths));
    SmartPtr<Tracked>& alias = owner;
    owner = alias; // the new reference is taken before the old one goes
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(owner->refCount(), 1);
    SmartPtr<Obj> base(owner);
    EXPECT_EQ(owner->refCount(), 2);
    owner.reset();
    EXPECT_EQ(deaths, 0);
    base.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(SmartPtrTest, SerialsCountUp)
{
    Obj first;
    Obj second;
    Obj copy(first);
    EXPECT_EQ(second.serial(), first.serial() + 1);
    EXPECT_EQ(copy.serial(), second.serial() + 1);
    EXPECT_EQ(first.lifeCycleState(), hx::smart_ptr::kConstructedMark);
    EXPECT_EQ(copy.lifeCycleState(), hx::smart_ptr::kCopiedMark);
}

TEST(SmartPtrTest, LastReleaseOnOwnerThreadDeletesAtOnce)
{
    Worker worker;
    std::atomic<int> deaths{0};
    worker.run([&] {
        SmartPtr<Tracked> p(new Tracked(&worker.thread(), &deaths, nullptr));
        EXPECT_TRUE(p->isCurrentThread());
        p.reset();
        EXPECT_EQ(deaths, 1);
    });
}

TEST(SmartPtrTest, LastReleaseOnForeignThreadDiesOnOwnerThread)
{
    Worker worker;
    std::atomic<int> deaths{0};
    pthread_t diedOn = 0;
    SmartPtr<Tracked> p(new Tracked(&worker.thread(), &deaths, &diedOn));
    EXPECT_FALSE(p->isCurrentThread());
    p.reset();
    EXPECT_FALSE(p); // the releasing pointer is empty at once
    worker.run([] {}); // the deletion was queued before this call
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(pthread_equal(diedOn, worker.thread().GetSystemId()));
}

TEST(SmartPtrTest, AReferenceTakenBeforeThePutOffDeletionRanDoesNotDeleteTwice)
{
    Worker worker;
    std::atomic<int> deaths{0};
    std::promise<void> released;
    Tracked* raw = new Tracked(&worker.thread(), &deaths, nullptr);
    SmartPtr<Tracked> p(raw);
    // The owner thread is busy while the last reference goes elsewhere; then its own code
    // takes and drops a reference from the plain pointer before the queued deletion runs.
    worker.thread().post(hx::delegate::makeFunctorBox(boost::function<void()>([&] {
        released.get_future().wait();
        SmartPtr<Tracked> again(raw);
        again.reset();
        EXPECT_EQ(deaths, 0);
    })));
    p.reset();
    released.set_value();
    worker.run([] {});
    EXPECT_EQ(deaths, 1);
}

TEST(SmartPtrTest, OwnerThreadGoneOrFinishingStillDeletes)
{
    std::atomic<int> deaths{0};
    SmartPtr<Tracked> orphan;
    {
        Worker worker;
        orphan = new Tracked(&worker.thread(), &deaths, nullptr);
    }
    orphan.reset(); // owner no longer registered: deleted on this thread
    EXPECT_EQ(deaths, 1);

    // The owner refuses the deletion call while it is finished but still registered: the
    // object must not leak.
    struct StillRegistered : hx::threading::ThreadObj {
        StillRegistered() : ThreadObj("adopted", false, true) {}
        int32_t OnBeginThread() override { return 0; }
    } owner;
    std::thread holder([&] {
        owner.AssignCurrentThread();
        owner.Start(); // the body returns at once: Finished, still registered
    });
    holder.join();
    SmartPtr<Tracked> p(new Tracked(&owner, &deaths, nullptr));
    std::thread([&] { p.reset(); }).join();
    EXPECT_EQ(deaths, 2);
    owner.EndForAssignedThread();
}

TEST(SmartPtrTest, OwnerWithoutCallQueueMeansDeleteAnywhere)
{
    std::atomic<int> deaths{0};
    SmartPtr<Tracked> p;
    std::thread([&] {
        SmartPtr<hx::threading::ThreadInfo> plain(new hx::threading::ThreadInfo());
        struct Bound : Tracked {
            Bound(const SmartPtr<hx::threading::ThreadInfo>& owner, std::atomic<int>* deaths)
                : Tracked(deaths)
            {
                moveToThread(owner);
            }
        };
        p = new Bound(plain, &deaths);
    }).join();
    EXPECT_TRUE(p->isCurrentThread());
    p.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(SmartPtrTest, TryRetainTakesAReferenceOnlyWhileAnotherIsHeld)
{
    std::atomic<int> deaths{0};
    Tracked unheld(&deaths);
    EXPECT_FALSE(unheld.tryRetain()) << "no holder: as good as released";
    EXPECT_EQ(unheld.refCount(), 0);

    SmartPtr<Tracked> p(new Tracked(&deaths));
    Tracked* raw = p.get();
    ASSERT_TRUE(raw->tryRetain());
    EXPECT_EQ(raw->refCount(), 2);
    p.reset();
    EXPECT_EQ(deaths, 0) << "the retained reference keeps it";
    SmartPtr<Tracked> again(raw);
    EXPECT_FALSE(raw->__rc_pure_dec());
    again.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(HoldAliveTest, PinsFollowTheOwnershipRules)
{
    std::atomic<int> deaths{0};
    {
        Tracked member(&deaths);
        HoldAlive pin(&member);
        pin.clear(); // never owned by a SmartPtr: the pin does not delete it
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);

    SmartPtr<Tracked> p(new Tracked(&deaths));
    HoldAlive pin(p.get());
    pin.set(p.get()); // re-pinning the same object keeps it pinned
    p.reset();
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(pin.mightRefFinish());
    pin.clear(); // the pin held the last reference of an owned object
    EXPECT_EQ(deaths, 2);
}

TEST(HoldAliveTest, PinIfHeldLeavesAnObjectAloneUntilItsMakerHoldsIt)
{
    std::atomic<int> deaths{0};
    auto* made = new Tracked(&deaths); // as inside its constructor: nobody holds it yet
    HoldAlive early;
    early.setIfHeld(made);
    EXPECT_EQ(early.get(), nullptr);
    EXPECT_EQ(made->refCount(), 0);

    SmartPtr<Tracked> p(made);
    HoldAlive pin;
    pin.setIfHeld(made);
    EXPECT_EQ(pin.get(), made);
    p.reset();
    EXPECT_EQ(deaths, 0) << "the pin keeps it";
    pin.clear();
    EXPECT_EQ(deaths, 1);
    pin.setIfHeld(nullptr);
    EXPECT_EQ(pin.get(), nullptr);
}

TEST(HoldAliveTest, ShutDownObjectPinnedOnlyByItsShutDownThread)
{
    std::atomic<int> deaths{0};
    Tracked object(&deaths);
    object.addLifeCycleMark(0x8000); // a destruction phase of a derived class
    EXPECT_TRUE(object.isShutDown());
    EXPECT_TRUE(pthread_equal(object.shutDownThreadId(), pthread_self()));

    HoldAlive here(&object);
    EXPECT_EQ(here.get(), &object);
    std::thread([&] {
        HoldAlive elsewhere(&object);
        EXPECT_EQ(elsewhere.get(), nullptr);
    }).join();
    EXPECT_EQ(object.refCount(), 1);
}

TEST(HoldAliveTest, PinOnFinishingObjectPutsDeletionOff)
{
    Worker worker;
    std::atomic<int> deaths{0};
    HoldAlive pin; // used on the worker only
    worker.run([&] {
        SmartPtr<Tracked> p(new Tracked(&worker.thread(), &deaths, nullptr));
        Tracked* raw = p.get();
        std::thread([&] { p.reset(); }).join(); // the deletion now waits in this queue
        EXPECT_TRUE(raw->isShutDown());
        pin.set(raw); // allowed: this is the object's shut-down thread
        EXPECT_EQ(pin.get(), raw);
    });
    EXPECT_EQ(deaths, 0); // the deletion found the pin and was put off
    worker.run([&] { pin.clear(); });
    worker.run([] {});
    EXPECT_EQ(deaths, 1);
}

TEST(HoldAliveTest, AnObjectOfAnEndedThreadIsPinnableWhereItIsDestroyed)
{
    // Its destructor pins it, as an object that leaves a table by path does.
    struct SelfPinning : Obj {
        SelfPinning(hx::threading::ThreadObj* owner, bool* pinned) : Obj(owner), mPinned(pinned) {}
        ~SelfPinning() override
        {
            HoldAlive self(this);
            *mPinned = self.get() == this;
        }
        bool* mPinned;
    };
    bool pinned = false;
    SmartPtr<SelfPinning> p;
    {
        Worker worker;
        p = new SelfPinning(&worker.thread(), &pinned);
    }
    p.reset(); // the owner thread is gone: destroyed here
    EXPECT_TRUE(pinned);
}

TEST(CreatePtrTypeTest, MakesPlainTypesCounted)
{
    SmartPtr<hx::smart_ptr::CreatePtrType<std::string>> text(new hx::smart_ptr::CreatePtrType<std::string>("abc"));
    SmartPtr<hx::smart_ptr::CreatePtrType<std::string>> copy = text;
    EXPECT_EQ(*copy, "abc");
    EXPECT_EQ(copy->refCount(), 2);
}
