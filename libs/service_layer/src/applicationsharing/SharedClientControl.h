#pragma once
// The relay's one record of its clients, shared by the relay manager and every window content
// of its trees: who the clients are, which speed group each belongs to, how many bytes each
// client and each group may still be sent before the next speed-group pass, which clients may
// take asynchronous updates right now, and the relay's traffic and timing counters.
//
// Clients drain their connections at different rates. Every 64 ms the manager refills the
// budgets from how much is still queued for each client (full pass) and, between two full
// passes, notes the clients that drain well (intermediate pass). Groups are numbered from 0
// (fastest) to 4; a group's threshold T(g) = 6553 >> g bytes (about a tenth of 64 KiB for
// group 0) is both its refill and its measure of an overloaded client.
//
// Counters are 32 bits wide and wrap instead of overflowing: a relay that runs for days passes
// far more than 2 GiB, and only the differences between two readings matter.

#include "mem/BitArray.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"
#include "time/Statistic.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

namespace service {

// One client as the speed-group passes see it.
struct ClientDescriptorEx {
    // Units counted by intermediate passes: the client drained well.
    int32_t mMidPassCredits = 0;
    // Units counted by full passes: the client was overloaded.
    int32_t mFullPassCredits = 0;
    int32_t mCredits = 0;
    int32_t mSpeedGroup = 0;
    // Bytes the client may still be sent asynchronously before the next full pass.
    int32_t mBudget = 0;
    // mSentBytes at the last full pass.
    int32_t mSentAtPass = 0;
    // Bytes queued for the client at the last full pass.
    int32_t mLastPending = 0;
    // The subscriber's channel index.
    int32_t mClientIndex = 0;
    int32_t mGroupSwitches = 0;
    // Bytes sent to the client asynchronously so far.
    int32_t mSentBytes = 0;
    // The largest queued byte count seen at a full pass.
    int32_t mMaxPending = 0;
};

// One speed group: its members, its synchronous send budget and how its sends are spread.
struct SpeedGroup {
    // Its last send counts as now, so that the first send measures the time since then.
    SpeedGroup();

    hx::StatBitArray mMembers;
    // Bytes the group may still be sent synchronously before the next full pass.
    int32_t mBudget = 0;
    int32_t mSentBytes = 0;
    // mSentBytes at the last full pass.
    int32_t mSentAtPass = 0;
    // Process-clock time in µs of the last synchronous send.
    uint64_t mLastSendTime = 0;
    // Sums of send intervals (µs) and send sizes, each decayed by 125/128 per send.
    int32_t mDecayedInterval = 0;
    int32_t mDecayedBytes = 0;
    int32_t mSends = 0;
    int32_t mDecayNumerator = 125;
    int32_t mDecayDenominator = 128;
};

class SharedClientControl : public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
    static constexpr int kSpeedGroupCount = 5;

    // Where the contents' time goes, in the order the effort statistics list it.
    enum Timing {
        SerializationTime,
        DeserializationTime,
        ServerRegionUpdateTime,
        AnyColorRectUpdateTime,
        SyncToAsyncSwitchTime,
        SyncBroadcastTime,
        AsyncBroadcastTime,
        ExternalTime,
        kTimingCount
    };

    // Bytes still queued on the connection of a client index.
    using QueuedBytes = std::function<uint32_t(int clientIndex)>;

    SharedClientControl();
    ~SharedClientControl() override;
    SharedClientControl(const SharedClientControl&) = delete;
    SharedClientControl& operator=(const SharedClientControl&) = delete;

    // Constructions and destructions of the class so far.
    static std::atomic<int32_t> gCreated;
    static std::atomic<int32_t> gDestroyed;

    // The compressor slot for sending to a group: 1 to 4 for groups 0 to 3 on their own
    // stream (perGroup), 6 for group 4 and 5 for every other group on the shared streams.
    static int GetCompressorId(int group, bool perGroup);
    // T(g) = 6553 >> g.
    static int32_t Threshold(int group);

    // Grows the client sets to `columns` client indexes and both descriptor tables to as many
    // slots; set bits and descriptors stay. Never shrinks.
    void AdjustCapacity(int columns);
    int capacity() const { return static_cast<int>(mClients.size()); }

    // The descriptor of a subscriber not yet added, replacing (and deleting) any earlier one;
    // an index outside the capacity is refused (the descriptor is deleted, false answered).
    bool SetPendingClient(int index, std::unique_ptr<ClientDescriptorEx> descriptor);
    // Deletes the pending descriptor of a subscriber that left before being added.
    void ReleasePendingClient(int index);

    // Each index's pending descriptor becomes its current one (an index without one gets an
    // empty slot); the clients join the current clients and speed group 0.
    void AddClients(const hx::StatBitArray& clients);
    // Deletes the clients' descriptors and takes them out of every set.
    void removeClients(const hx::StatBitArray& clients);
    // Every ready client is a current client.
    bool checkConsistency() const;

    // Charges a synchronous send to a group and folds it into the group's decayed sums.
    void AddSyncSentData(int group, int bytes);
    // Charges an asynchronous send to one client; a client whose budget is used up is no
    // longer ready until the next full pass.
    void AddAsyncSentData(int clientIndex, int bytes);

    // Refills the budgets of every group and its members from the bytes queued for them and
    // counts the overloaded clients; `requestExport` runs after each group whose pass changed
    // the number of ready clients, so that the contents serve those that became ready.
    void FullPass(const QueuedBytes& queued, const std::function<void()>& requestExport);
    // Counts the clients of groups 1 to 4 that drained well since the last full pass.
    void IntermediatePass(const QueuedBytes& queued);

    // Test hook: nothing in the system moves clients between groups, so only tests place a
    // current client in a group (its descriptor's group follows; no switch is counted).
    void PlaceInSpeedGroup(int clientIndex, int group);

    // The current client's descriptor; null for an empty slot or an index outside the tables.
    ClientDescriptorEx* client(int index) const;
    ClientDescriptorEx* pendingClient(int index) const;
    const hx::StatBitArray& allClients() const { return mAllClients; }
    const hx::StatBitArray& readyClients() const { return mReadyClients; }
    SpeedGroup& speedGroup(int group) { return mSpeedGroups.at(static_cast<size_t>(group)); }
    const SpeedGroup& speedGroup(int group) const { return mSpeedGroups.at(static_cast<size_t>(group)); }

    int32_t addedCount() const { return mAddedCount; }
    int32_t removedCount() const { return mRemovedCount; }
    int32_t speedGroupSwitches() const { return mSpeedGroupSwitches; }
    void CountSpeedGroupSwitches(int switches);

    // Traffic kept by the contents.
    int32_t dataIn() const { return mDataIn; }
    int32_t dataDirectOut() const { return mDataDirectOut; }
    int32_t dataTranscodedOut() const { return mDataTranscodedOut; }
    int32_t singleRowUpdates() const { return mSingleRowUpdates; }
    int32_t multiRowUpdates() const { return mMultiRowUpdates; }
    void CountDataIn(int bytes);
    void CountDataDirectOut(int bytes);
    void CountDataTranscodedOut(int bytes);
    void CountSingleRowUpdate() { mSingleRowUpdates = wrappedSum(mSingleRowUpdates, 1); }
    void CountMultiRowUpdate() { mMultiRowUpdates = wrappedSum(mMultiRowUpdates, 1); }

    // Started and stopped by the contents (hx::time::StopWatch).
    hx::time::StopWatchCounter& timing(Timing which) { return mTimings.at(which); }
    const hx::time::StopWatchCounter& timing(Timing which) const { return mTimings.at(which); }

    // a + b modulo 2^32, as a signed value.
    static int32_t wrappedSum(int32_t a, int64_t b);

private:
    void fullPassOfGroup(int group, const QueuedBytes& queued, const std::function<void()>& requestExport);
    void intermediatePassOfGroup(int group, const QueuedBytes& queued);
    bool isClientIndex(int index) const { return index >= 0 && index < capacity(); }

    std::vector<std::unique_ptr<ClientDescriptorEx>> mClients;
    std::vector<std::unique_ptr<ClientDescriptorEx>> mPendingClients;
    hx::StatBitArray mAllClients;
    std::array<SpeedGroup, kSpeedGroupCount> mSpeedGroups;
    hx::StatBitArray mReadyClients;
    int32_t mAddedCount = 0;
    int32_t mRemovedCount = 0;
    int32_t mSpeedGroupSwitches = 0;
    int32_t mDataIn = 0;
    int32_t mDataDirectOut = 0;
    int32_t mDataTranscodedOut = 0;
    int32_t mSingleRowUpdates = 0;
    int32_t mMultiRowUpdates = 0;
    std::array<hx::time::StopWatchCounter, kTimingCount> mTimings{};
};

// Four indented lines: bytes received, bytes sent ("??": not kept), the client counts and
// the received row updates.
std::ostream& operator<<(std::ostream& os, const SharedClientControl& control);

} // namespace service
