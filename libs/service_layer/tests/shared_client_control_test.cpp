// The relay's shared client record: clients joining and leaving, the budgets and credits of the
// full and intermediate speed-group passes in every group, the charges of synchronous and
// asynchronous sends with their decayed sums on the test clock, and the compressor choice.
#include "applicationsharing/SharedClientControl.h"

#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

using service::ClientDescriptorEx;
using service::SharedClientControl;

namespace {

// The client index is the x position in the bit sets, so with this capacity the valid indexes run
// from 0 to 31. Index 32 itself is used below as the first one that is refused.
constexpr int kControlWidth = 32;

// Builds the one-row set that AddClients and removeClients take, with one bit per client index in
// row 0. The indexes must stay below kControlWidth, also in a test that grows the control.
hx::StatBitArray controlClientSet(std::initializer_list<int> indexes)
{
    hx::StatBitArray set(hx::Point(kControlWidth, 1));
    for (int index : indexes)
        set.Set(static_cast<uint32_t>(index), 0);
    return set;
}

class SharedClientControlTest : public ::testing::Test {
protected:
    // The groups take their first send time from the clock, so it stands still before.
    SharedClientControlTest() : control(startFrozen()) { control->AdjustCapacity(kControlWidth); }
    // The frozen state belongs to the process-wide test clock, so it is undone here or later tests
    // would inherit a clock that stands still.
    ~SharedClientControlTest() override { hx::time::test_clock::freeze(false); }

    // Static because it runs in the initializer list, before the control member exists. The freeze
    // has to come before the constructor call.
    static SharedClientControl* startFrozen()
    {
        hx::time::test_clock::freeze(true);
        return new SharedClientControl;
    }

    // Subscribes and adds the clients, all in group 0.
    void add(std::initializer_list<int> indexes)
    {
        // Descriptors are handed over first and AddClients then takes the whole set at once. A
        // failed ASSERT returns from this helper only: AddClients is skipped but the calling test
        // goes on.
        for (int index : indexes) {
            auto d = std::make_unique<ClientDescriptorEx>();
            d->mClientIndex = index;
            ASSERT_TRUE(control->SetPendingClient(index, std::move(d)));
        }
        control->AddClients(controlClientSet(indexes));
    }

    // A full pass with the bytes of `queued` waiting on the clients' connections.
    void fullPass()
    {
        // Looking an index up in the map inserts 0 for a client without an entry, so clients a
        // test does not mention have nothing waiting. The second callback only counts how often
        // the pass asks for an export.
        control->FullPass([this](int index) { return queued[index]; }, [this] { ++exportRequests; });
    }
    void intermediatePass()
    {
        control->IntermediatePass([this](int index) { return queued[index]; });
    }

    // Needs a client that holds a descriptor, as the pointer is dereferenced unchecked. Tests for
    // an absent client compare control->client(index) with nullptr instead.
    ClientDescriptorEx& client(int index) { return *control->client(index); }

    SmartPtr<SharedClientControl> control;
    std::map<int, uint32_t> queued;
    int exportRequests = 0;
};

TEST(SharedClientControlCompressors, EachGroupGetsItsOwnStreamOrTheSharedOne)
{
    struct Case {
        int group;
        bool perGroup;
        int id;
    };
    // With separate streams the ids of groups 0, 1 and 3 are the group plus one. Group 4 would
    // land on 5, the id of the shared stream, so it has 6, and it keeps 6 when the other groups
    // tested share a stream.
    for (const Case& c : {Case{0, true, 1}, Case{1, true, 2}, Case{3, true, 4}, Case{4, true, 6}, Case{4, false, 6},
                          Case{0, false, 5}, Case{2, false, 5}})
        EXPECT_EQ(SharedClientControl::GetCompressorId(c.group, c.perGroup), c.id)
            << "group " << c.group << " perGroup " << c.perGroup;
}

TEST_F(SharedClientControlTest, ClientsJoinGroupZeroFromPendingAndLeaveEverySet)
{
    add({3, 7});
    // AddClients moves the descriptor out of the pending place, so the same client is not found in
    // both.
    EXPECT_EQ(control->pendingClient(3), nullptr);
    EXPECT_EQ(client(7).mClientIndex, 7);
    EXPECT_EQ(control->speedGroup(0).mMembers.count(), 2);
    EXPECT_EQ(control->allClients().count(), 2);
    fullPass();
    EXPECT_EQ(control->readyClients().count(), 2);

    control->removeClients(controlClientSet({3}));
    EXPECT_EQ(control->client(3), nullptr);
    EXPECT_FALSE(control->speedGroup(0).mMembers.IsSet(3, 0));
    EXPECT_FALSE(control->readyClients().IsSet(3, 0));
    EXPECT_TRUE(control->checkConsistency());

    // A client that left before being added leaves no descriptor behind; adding its index
    // anyway counts it but holds no descriptor, and the passes pass over it.
    ASSERT_TRUE(control->SetPendingClient(9, std::make_unique<ClientDescriptorEx>()));
    control->ReleasePendingClient(9);
    control->AddClients(controlClientSet({9}));
    EXPECT_EQ(control->client(9), nullptr);
    queued[9] = 50000;
    fullPass();
    intermediatePass();

    // Clients 3, 7 and 9 count as added, 9 even without a descriptor. Only the removal of 3 counts
    // as removed; releasing a pending client does not.
    EXPECT_EQ(control->addedCount(), 3);
    EXPECT_EQ(control->removedCount(), 1);
    // The capacity is an exclusive bound: with 32 places, index 32 is turned down and the caller
    // learns it from the result.
    EXPECT_FALSE(control->SetPendingClient(kControlWidth, std::make_unique<ClientDescriptorEx>()));
}

TEST_F(SharedClientControlTest, GrowingKeepsClientsAndNeverShrinks)
{
    add({5});
    // The second call asks for less than the 64 already there and must change nothing. Bits and
    // descriptors set at width 32 have to survive the first call.
    control->AdjustCapacity(64);
    control->AdjustCapacity(33);
    EXPECT_EQ(control->capacity(), 64);
    EXPECT_EQ(control->allClients().width(), 64);
    EXPECT_TRUE(control->speedGroup(0).mMembers.IsSet(5, 0));
    EXPECT_EQ(client(5).mClientIndex, 5);
    // Index 40 lies beyond the original 32 places, so accepting it shows that the pending places
    // grew along with the bit sets.
    EXPECT_TRUE(control->SetPendingClient(40, std::make_unique<ClientDescriptorEx>()));
}

TEST_F(SharedClientControlTest, AnOverloadedClientEarnsCreditsAndLeavesItsGroupNoRoom)
{
    add({0});
    queued[0] = 20000;
    fullPass();
    EXPECT_EQ(client(0).mFullPassCredits, 3); // (20000 - 1) / 6553
    EXPECT_EQ(client(0).mCredits, 3);
    EXPECT_EQ(client(0).mBudget, 6553);
    EXPECT_EQ(client(0).mLastPending, 20000);
    EXPECT_EQ(client(0).mMaxPending, 20000);
    // The client has 20000 bytes waiting against a threshold of 6553, so its group gets no budget,
    // although the client itself is refilled and ready.
    EXPECT_EQ(control->speedGroup(0).mBudget, 0);
    EXPECT_TRUE(control->readyClients().IsSet(0, 0));
    EXPECT_EQ(exportRequests, 1);

    // With 100 bytes waiting, (100 - 1) / 6553 adds no credit. The maximum and the earned credits
    // stay, while the group's budget follows the current queue and returns to the full threshold.
    queued[0] = 100;
    fullPass();
    EXPECT_EQ(client(0).mMaxPending, 20000);
    EXPECT_EQ(client(0).mFullPassCredits, 3);
    EXPECT_EQ(control->speedGroup(0).mBudget, 6553);
    EXPECT_EQ(exportRequests, 1) << "no client became ready";
}

TEST_F(SharedClientControlTest, EmptyGroupsAreRefilledToTheirThreshold)
{
    // A pass adds one threshold and caps the result there. The threshold is 6553 for group 0 and
    // halves from group to group: 3276, 1638, 819, 409. Group 3 would reach 500 + 819 = 1319 and
    // is cut to 819, while group 2 pays off only part of its debt.
    control->speedGroup(2).mBudget = -10000;
    control->speedGroup(3).mBudget = 500;
    fullPass();
    EXPECT_EQ(control->speedGroup(0).mBudget, 6553);
    EXPECT_EQ(control->speedGroup(1).mBudget, 3276);
    EXPECT_EQ(control->speedGroup(2).mBudget, -10000 + 1638);
    EXPECT_EQ(control->speedGroup(3).mBudget, 819);
    EXPECT_EQ(control->speedGroup(4).mBudget, 409);
    EXPECT_EQ(exportRequests, 0);
}

TEST_F(SharedClientControlTest, AnOverdrawnClientStaysUnreadyForThePeriod)
{
    add({1});
    // One pass adds 6553 to the budget: -10000 + 6553 = -3447. That is still below zero, so the
    // client is not made ready and no export is asked for.
    client(1).mBudget = -10000;
    fullPass();
    EXPECT_EQ(client(1).mBudget, -3447);
    EXPECT_FALSE(control->readyClients().IsSet(1, 0));
    EXPECT_EQ(exportRequests, 0);
}

TEST_F(SharedClientControlTest, AClientSentNothingEndsEveryFullPassWithItsGroupsThreshold)
{
    add({0, 1, 2, 3, 4});
    // Client 0 is already in group 0 from joining, so the loop starts at 1 and leaves one client
    // in every group.
    for (int group = 1; group < SharedClientControl::kSpeedGroupCount; ++group)
        control->PlaceInSpeedGroup(group, group);
    for (int pass = 0; pass < 3; ++pass) {
        fullPass();
        for (int group = 0; group < SharedClientControl::kSpeedGroupCount; ++group) {
            // An unspent budget must not pile up: a second pass on a full budget ends at the
            // threshold again, not at twice its value.
            EXPECT_EQ(client(group).mBudget, SharedClientControl::Threshold(group)) << "pass " << pass;
            EXPECT_EQ(client(group).mSpeedGroup, group);
            EXPECT_EQ(control->speedGroup(group).mMembers.count(), 1);
        }
    }
    EXPECT_EQ(control->readyClients().count(), 5);
    // All five requests come from the first pass. In the two later passes the clients are ready
    // already, and staying ready asks for nothing.
    EXPECT_EQ(exportRequests, 5) << "each group made its client ready once";
}

TEST_F(SharedClientControlTest, TheSlowestGroupAddsUpWhatItsClientsOverdrewInIndexOrder)
{
    add({2, 6});
    control->PlaceInSpeedGroup(2, 4);
    control->PlaceInSpeedGroup(6, 4);
    // The overdrafts are summed as the pass walks the indexes: 500 at client 2, then 1500 at
    // client 6. Walking the other way would give client 6 (2000 - 1000 - 1) / 409 = 2 credits and
    // client 2 only 1, so the order is part of the result.
    client(2).mBudget = -500;
    client(6).mBudget = -1000;
    queued[2] = 2000;
    queued[6] = 2000;
    fullPass();
    EXPECT_EQ(client(2).mFullPassCredits, 3); // (2000 - 500 - 1) / 409
    EXPECT_EQ(client(6).mFullPassCredits, 1); // (2000 - 1500 - 1) / 409
    // The refill uses the client's own overdraft, not the running sum: -500 + 409 and -1000 + 409.
    EXPECT_EQ(client(2).mBudget, -91);
    EXPECT_EQ(client(6).mBudget, -591);
    // Its slowest client is 1591 bytes beyond the threshold: no room for the group.
    EXPECT_EQ(control->speedGroup(4).mBudget, 0);
}

TEST_F(SharedClientControlTest, IntermediatePassCreditsClientsThatDrainedWell)
{
    add({1, 4, 0});
    control->PlaceInSpeedGroup(1, 1);
    control->PlaceInSpeedGroup(4, 4);
    // These queues are recorded by the full pass and are what the intermediate passes measure
    // progress against.
    queued[1] = 5000;
    queued[0] = 50000;
    fullPass();

    // Group 1 counts only once it was sent its threshold since the full pass.
    control->AddSyncSentData(1, 3000);
    queued[1] = 1000;
    intermediatePass();
    EXPECT_EQ(client(1).mMidPassCredits, 0);
    // The sends add up to 3500, past the group's threshold of 3276. The client's progress is what
    // was sent plus the shrinkage of its queue, 7500 bytes, which makes two whole thresholds.
    control->AddSyncSentData(1, 500);
    intermediatePass();
    EXPECT_EQ(client(1).mMidPassCredits, 2); // (3500 + 5000 - 1000) / 3276
    EXPECT_EQ(client(1).mCredits, client(1).mFullPassCredits + 2);

    // Group 4 always counts, with what its clients were sent asynchronously.
    control->AddAsyncSentData(4, 900);
    intermediatePass();
    EXPECT_EQ(client(4).mMidPassCredits, 2); // 900 / 409

    // Group 0 is never counted, however well it drains.
    queued[0] = 0;
    intermediatePass();
    EXPECT_EQ(client(0).mMidPassCredits, 0);
}

TEST_F(SharedClientControlTest, AsynchronousSendsUseUpAClientsBudget)
{
    add({8});
    fullPass();
    // 6553 - 6000 leaves 553 and the client stays ready. The next send brings the budget to
    // exactly 0, which is already enough to take the client out of the ready set.
    control->AddAsyncSentData(8, 6000);
    EXPECT_TRUE(control->readyClients().IsSet(8, 0));
    control->AddAsyncSentData(8, 553);
    EXPECT_EQ(client(8).mBudget, 0);
    EXPECT_EQ(client(8).mSentBytes, 6553);
    EXPECT_FALSE(control->readyClients().IsSet(8, 0));
    fullPass();
    // The full pass notes the sent counter as the base for the next period, besides refilling the
    // budget.
    EXPECT_EQ(client(8).mSentAtPass, 6553);
    EXPECT_TRUE(control->readyClients().IsSet(8, 0));
}

TEST_F(SharedClientControlTest, SynchronousSendsDecayTheirIntervalAndSize)
{
    // The first interval counts from the construction of the control, as the clock has stood still
    // since then.
    hx::time::test_clock::advance(20000);
    control->AddSyncSentData(2, 1000);
    const service::SpeedGroup& g = control->speedGroup(2);
    EXPECT_EQ(g.mDecayedInterval, 20000);
    EXPECT_EQ(g.mDecayedBytes, 1000);
    hx::time::test_clock::advance(20000);
    control->AddSyncSentData(2, 1000);
    // The old sums keep 125/128 of their value before the new send is added: 20000 becomes 19531
    // and 1000 becomes 976, both rounded down.
    EXPECT_EQ(g.mDecayedInterval, 39531);
    EXPECT_EQ(g.mDecayedBytes, 1976);
    EXPECT_EQ(g.mSends, 2);
    EXPECT_EQ(g.mSentBytes, 2000);
    // No full pass has run, so the budget starts at 0 and goes into debt by the bytes sent.
    EXPECT_EQ(g.mBudget, -2000);
    EXPECT_EQ(control->speedGroup(1).mSends, 0);
}

TEST_F(SharedClientControlTest, LongPausesAndLongSessionsNeitherOverflowNorTurnNegative)
{
    const int32_t largest = std::numeric_limits<int32_t>::max();
    // A 20 s pause: decaying its sum takes more than 32 bits.
    hx::time::test_clock::advance(20000000);
    control->AddSyncSentData(0, 1000);
    hx::time::test_clock::advance(20000);
    control->AddSyncSentData(0, 1000);
    EXPECT_EQ(control->speedGroup(0).mDecayedInterval, 19531250 + 20000);

    // Far more than 2 GiB sent: the counter wraps, and the passes still see what was sent
    // since the last full pass.
    add({0});
    control->PlaceInSpeedGroup(0, 4);
    fullPass();
    // Both counters get the same value, so nothing counts as sent since the pass until the next
    // send.
    client(0).mSentBytes = largest - 100;
    client(0).mSentAtPass = largest - 100;
    control->AddAsyncSentData(0, 1000);
    // The sum is 900 beyond the largest value, and the first step past it lands on the lowest,
    // hence 899. The difference to mSentAtPass, taken with the same wrap, is still 1000.
    EXPECT_EQ(client(0).mSentBytes, std::numeric_limits<int32_t>::min() + 899);
    intermediatePass();
    EXPECT_EQ(client(0).mMidPassCredits, 2); // 1000 / 409

    // A budget that is never refilled stops at the lowest value.
    for (int i = 0; i < 3; ++i)
        control->AddSyncSentData(1, largest);
    // The full pass above left 3276. The first charge brings that to -2147480371, the second would
    // go past the 32-bit range and is held at the minimum, and the third must not wrap it back to
    // a positive budget.
    EXPECT_EQ(control->speedGroup(1).mBudget, std::numeric_limits<int32_t>::min());
}

TEST_F(SharedClientControlTest, WritesItsCountersAsFourLines)
{
    add({0, 1});
    // A client that leaves still counts as added, so the line reads 2 added, 1 removed, 1 current.
    control->removeClients(controlClientSet({1}));
    control->CountDataIn(1234);
    control->CountSingleRowUpdate();
    control->CountMultiRowUpdate();
    control->CountMultiRowUpdate();
    std::ostringstream out;
    out << *control;
    EXPECT_EQ(out.str(), "received Bytes: 1234\n"
                         "send Bytes: ??\n"
                         "Clients, added: 2, removed: 1, current: 1, switched speed-group: 0\n"
                         "received single rows: 1, received multiple rows: 2\n");
}

TEST(SharedClientControlLifetime, CountsConstructionsAndDestructions)
{
    // The counters span the process and other tests construct controls too, so only the
    // differences from these starting values mean anything.
    const int32_t created = SharedClientControl::gCreated.load();
    const int32_t destroyed = SharedClientControl::gDestroyed.load();
    {
        SmartPtr<SharedClientControl> control = new SharedClientControl;
        EXPECT_EQ(SharedClientControl::gCreated.load(), created + 1);
        EXPECT_EQ(SharedClientControl::gDestroyed.load(), destroyed);
    }
    // The inner scope held the only reference, so the destructor has run by its closing brace.
    EXPECT_EQ(SharedClientControl::gDestroyed.load(), destroyed + 1);
}

} // namespace
