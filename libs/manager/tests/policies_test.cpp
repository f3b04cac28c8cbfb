/*
 * Checks the policy classes that tell whether a call is allowed, announce the last error and count
 * instances. The answers depend on the calling thread, so the tests ask from the test thread,
 * which has no call queue, and from workers, which have one. Results come back in plain variables
 * that are read only after a worker's run() or a join has returned. LastErrorPolicy tests also
 * share the global gNotices, which their fixture clears for each test.
 */
#include "LibraryLifetime.h"
#include "command_line/CommandLine.h"
#include "policies/CallPolicy.h"
#include "policies/LastErrorPolicy.h"
#include "policies/LifecyclePolicy.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using hx::CallPolicy;
using test_support::Worker;

namespace {

// Asks from a thread that owns nothing and holds no lock; the join makes the plain bool readable
// here.
bool validOnOtherThread(const CallPolicy& policy)
{
    bool valid = false;
    std::thread([&] { valid = policy.isValid(); }).join();
    return valid;
}

} // namespace

TEST(CallPolicyTest, OwnerThreadAndUnknownRules)
{
    const CallPolicy owner(CallPolicy::OWNER_THREAD);
    EXPECT_TRUE(owner.isValid());
    EXPECT_FALSE(validOnOtherThread(owner));
    EXPECT_TRUE(validOnOtherThread(CallPolicy(CallPolicy::ANY_THREAD)));
    // Numbers that name no rule are refused, so an unknown rule never permits a call.
    for (uint32_t rule : {5u, 6u, 0xFFFFFFFFu})
        EXPECT_FALSE(CallPolicy(static_cast<CallPolicy::RULES>(rule)).isValid()) << rule;
}

TEST(CallPolicyTest, PlainLockRules)
{
    hx::threading::Lockable lock;
    const CallPolicy notLocked(CallPolicy::NOT_LOCKED, &lock);
    const CallPolicy anyLocked(CallPolicy::ANY_LOCKED, &lock);
    EXPECT_TRUE(notLocked.isValid());
    EXPECT_FALSE(anyLocked.isValid());

    Worker holder("holder");
    // Taken on the worker, and so released on the same worker below: a lock belongs to the thread
    // that took it.
    holder.run([&] { lock.lock(); });
    EXPECT_TRUE(notLocked.isValid()); // held, but by another thread
    EXPECT_FALSE(anyLocked.isValid());
    holder.run([&] { lock.unlock(); });

    lock.lock();
    // The rules look at what the calling thread holds: the same lock state that passed while the
    // worker held it now fails.
    EXPECT_FALSE(notLocked.isValid());
    EXPECT_TRUE(anyLocked.isValid());
    EXPECT_FALSE(CallPolicy(CallPolicy::READ_LOCKED, &lock).isValid()); // needs the shared lock
    lock.unlock();
}

TEST(CallPolicyTest, SharedLockRules)
{
    hx::threading::ReaderWriterLockable shared;
    const CallPolicy notLocked(CallPolicy::NOT_LOCKED, &shared);
    const CallPolicy readLocked(CallPolicy::READ_LOCKED, &shared);
    const CallPolicy anyLocked(CallPolicy::ANY_LOCKED, &shared);
    EXPECT_TRUE(notLocked.isValid());
    EXPECT_FALSE(readLocked.isValid());
    EXPECT_FALSE(anyLocked.isValid());

    shared.acquire_read();
    EXPECT_FALSE(notLocked.isValid());
    EXPECT_TRUE(readLocked.isValid());
    EXPECT_TRUE(anyLocked.isValid());
    // The lock is held for reading, but not by the thread that asks.
    EXPECT_FALSE(validOnOtherThread(readLocked));
    shared.release_read();

    shared.acquire_write();
    EXPECT_FALSE(notLocked.isValid());
    // Holding the lock for writing does not satisfy READ_LOCKED; ANY_LOCKED accepts both kinds.
    EXPECT_FALSE(readLocked.isValid());
    EXPECT_TRUE(anyLocked.isValid());
    shared.release_write();
}

TEST(SingleThreadPolicyTest, BindsToTheQueueThreadItIsBuiltOn)
{
    Worker first("first"), second("second");
    std::unique_ptr<hx::SingleThreadPolicy> policy;
    // Built inside run() because the constructor binds to the thread it executes on.
    first.run([&] { policy = std::make_unique<hx::SingleThreadPolicy>(); });
    EXPECT_EQ(policy->ownerThread(), &first.thread());
    EXPECT_FALSE(policy->isOwnerThread());
    bool onOwner = false;
    first.run([&] { onOwner = policy->isOwnerThread(); });
    EXPECT_TRUE(onOwner);

    // Called from the test thread, which is neither the old owner nor the new one.
    policy->moveTo(&second.thread());
    EXPECT_EQ(policy->ownerThread(), &second.thread());
    second.run([&] { onOwner = policy->isOwnerThread(); });
    EXPECT_TRUE(onOwner);

    policy->detach();
    EXPECT_EQ(policy->ownerThread(), nullptr);
    EXPECT_EQ(policy->rule(), nullptr);
    EXPECT_EQ(hx::SingleThreadPolicy().ownerThread(), nullptr); // this thread has no call queue
}

namespace {

// Global because the slot is a plain function without an object to keep its results in.
std::vector<hx::ErrorID> gNotices;

void noteError(hx::ErrorID error)
{
    gNotices.push_back(error);
}

// A policy built on the worker, with the recording slot connected unless asked otherwise.
class LastErrorPolicyTest : public ::testing::Test {
protected:
    LastErrorPolicyTest()
    {
        gNotices.clear();
        worker.run([this] { policy = std::make_unique<hx::LastErrorPolicy>(); });
    }
    ~LastErrorPolicyTest() override
    {
        // The policy is destroyed on its owner thread. This has to happen in the destructor's
        // body, while the worker still exists.
        worker.run([this] { policy.reset(); });
    }
    void connect()
    {
        policy->errorSignal().connect(&noteError);
    }
    // Runs fn on the worker as one queue turn, then lets the notices of that turn run.
    void turn(const boost::function<void()>& fn)
    {
        // A change made in the first run posts its notice to the worker's own queue. The empty
        // second run queues behind it, so the notice has been delivered when turn() returns;
        // without it, gNotices could be read too early.
        worker.run(fn);
        worker.run([] {});
    }

    Worker worker{"last-error"};
    std::unique_ptr<hx::LastErrorPolicy> policy;
};

} // namespace

TEST_F(LastErrorPolicyTest, ChangesOfOneTurnAreAnnouncedOnceWithTheLatestValue)
{
    connect();
    EXPECT_EQ(policy->ownerThread(), &worker.thread());
    turn([this] {
        policy->lastError(hx::sl_TimeOut);
        policy->lastError(hx::sl_ConnectionRefused);
        // The value itself changes at once; only the notice waits for the end of the turn.
        EXPECT_EQ(policy->lastError(), hx::sl_ConnectionRefused);
    });
    EXPECT_EQ(gNotices, std::vector<hx::ErrorID>{hx::sl_ConnectionRefused});

    turn([this] { policy->lastError(hx::NoError); }); // the next turn: the next notice
    EXPECT_EQ(gNotices, (std::vector<hx::ErrorID>{hx::sl_ConnectionRefused, hx::NoError}));
}

TEST_F(LastErrorPolicyTest, EqualValueChangesNothing)
{
    connect();
    turn([this] {
        policy->lastError(hx::sl_TimeOut);
        policy->lastError(hx::sl_TimeOut);
    });
    // The value is compared with the current one, so repeating it is silent even after the earlier
    // notice has gone out.
    turn([this] { policy->lastError(hx::sl_TimeOut); });
    EXPECT_EQ(gNotices, std::vector<hx::ErrorID>{hx::sl_TimeOut});
}

TEST_F(LastErrorPolicyTest, WithoutSlotsNothingIsPosted)
{
    // Starts at 1 so that the 0 expected below must come from the measurement.
    size_t queued = 1;
    worker.run([&] {
        policy->lastError(hx::sl_TimeOut);
        // Measured within the same turn, before a posted notice could have run and left the queue.
        queued = worker.thread().GetFuncQueueSize();
    });
    EXPECT_EQ(queued, 0u);
    EXPECT_EQ(policy->lastError(), hx::sl_TimeOut);
}

TEST_F(LastErrorPolicyTest, OnAThreadWithoutQueueTheNoticeComesAtOnce)
{
    connect();
    // With no queue to post to, the slot runs inside this call, so the check needs no turn().
    policy->lastError(hx::sl_WrongState); // this thread has no call queue
    EXPECT_EQ(gNotices, std::vector<hx::ErrorID>{hx::sl_WrongState});
}

namespace {

// Passing the class itself as template argument gives it counters of its own, apart from those of
// Unchecked.
struct Tracked : hx::LifecyclePolicy<Tracked> {
    Tracked() : LifecyclePolicy(LOG_ERROR_ON_ACTIVE) {}
};

struct Unchecked : hx::LifecyclePolicy<Unchecked> {
    Unchecked() : LifecyclePolicy(ASSERT_ON_ACTIVE) {}
};

} // namespace

TEST(LifecyclePolicyTest, CountsLiveAndCreatedInstances)
{
    EXPECT_EQ(Tracked::activeInstancesNotice(), "");
    const uint32_t createdBefore = Tracked::createdInstances(); // counted for the whole process
    auto first = std::make_unique<Tracked>();
    {
        Tracked second;
        // Copy construction counts like any other: first, second and copy make three. The live
        // count falls again when the block ends, while the created count keeps all three.
        Tracked copy(second);
        EXPECT_EQ(Tracked::activeInstances(), 3u);
    }
    EXPECT_EQ(Tracked::activeInstances(), 1u);
    EXPECT_EQ(Tracked::createdInstances(), createdBefore + 3);
    EXPECT_EQ(Tracked::verifyMode(), Tracked::LOG_ERROR_ON_ACTIVE);
    EXPECT_EQ(Tracked::activeInstancesNotice(), "still 1 active instances.");
    first.reset();
    EXPECT_EQ(Tracked::activeInstances(), 0u);
}

TEST(LifecyclePolicyTest, ReleaseLogsLiveInstancesOfCheckedClasses)
{
    test_support::TempFolder root;
    test_support::EnvGuard sharedRoot("MELKO_SHARED_ROOT");
    setenv("MELKO_SHARED_ROOT", root.path().c_str(), 1);
    hx::commandLineInterface::globalInstance("--enableLog 4 1");
    ASSERT_EQ(hx::InitializeManager(), hx::NoError);
    Tracked alive;
    // Two of them, so that their count could not be mistaken for the single Tracked in the output.
    Unchecked unchecked[2];
    testing::internal::CaptureStdout();
    Tracked::logErrorActiveInstances(hx::LAYER_RELEASING);
    const std::string direct = testing::internal::GetCapturedStdout();
    EXPECT_NE(direct.find("LogError:"), std::string::npos) << direct;
    EXPECT_NE(direct.find("libs/manager/src/policies/LifecyclePolicy(52): P-T: $"), std::string::npos) << direct;

    // A new capture, so that the text printed by the direct call above cannot satisfy the checks
    // on the release. The Tracked object is still alive here and has to be reported.
    testing::internal::CaptureStdout();
    ASSERT_EQ(hx::ReleaseManager(), hx::NoError);
    const std::string released = testing::internal::GetCapturedStdout();
    EXPECT_NE(released.find("still 1 active instances.\n"), std::string::npos) << released;
    EXPECT_EQ(released.find("still 2"), std::string::npos) << "the other check does nothing here";
}
