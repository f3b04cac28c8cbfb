#include "applicationsharing/SharedClientControl.h"

#include "log/FullLog.h"
#include "time/Clock.h"

#include <algorithm>
#include <limits>
#include <ostream>

namespace service {

namespace {

constexpr int kSpeedGroupTopGroup = SharedClientControl::kSpeedGroupCount - 1;

// Budgets fall with every send and rise only at a pass: one that is not refilled for a long
// time stops at the lowest value instead of wrapping round to a large budget.
int32_t speedGroupSaturated(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The difference of two readings of a wrapping counter.
int64_t speedGroupCounterDiff(int32_t later, int32_t earlier)
{
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

int64_t speedGroupQueued(const SharedClientControl::QueuedBytes& queued, int index)
{
    return std::min<int64_t>(queued(index), std::numeric_limits<int32_t>::max());
}

void speedGroupAddFullPassCredits(ClientDescriptorEx& d, int64_t units)
{
    d.mFullPassCredits = SharedClientControl::wrappedSum(d.mFullPassCredits, units);
    d.mCredits = SharedClientControl::wrappedSum(d.mCredits, units);
}

void speedGroupAddMidPassCredits(ClientDescriptorEx& d, int64_t units)
{
    d.mMidPassCredits = SharedClientControl::wrappedSum(d.mMidPassCredits, units);
    d.mCredits = SharedClientControl::wrappedSum(d.mCredits, units);
}

// sum × 125 / 128 + addend in 64 bits: the product of a sum of long intervals does not fit
// 32 bits, and a sum that would not fit either stays at the largest value.
int32_t speedGroupDecayed(const SpeedGroup& group, int32_t sum, int64_t addend)
{
    const int64_t decayed = static_cast<int64_t>(sum) * group.mDecayNumerator / group.mDecayDenominator;
    return speedGroupSaturated(decayed + addend);
}

template <class Visit> void speedGroupForEachIndex(const hx::StatBitArray& set, Visit visit)
{
    for (auto it = set.grid().begin(); !it.atEnd(); ++it)
        if (it.y() == 0)
            visit(it.x());
}

} // namespace

std::atomic<int32_t> SharedClientControl::gCreated{0};
std::atomic<int32_t> SharedClientControl::gDestroyed{0};

SpeedGroup::SpeedGroup() : mLastSendTime(hx::time::time_qs()) {}

SharedClientControl::SharedClientControl() { ++gCreated; }

SharedClientControl::~SharedClientControl() { ++gDestroyed; }

int SharedClientControl::GetCompressorId(int group, bool perGroup)
{
    if (perGroup && group >= 0 && group < kSpeedGroupTopGroup)
        return group + 1;
    return group == kSpeedGroupTopGroup ? 6 : 5;
}

int32_t SharedClientControl::Threshold(int group) { return 6553 >> group; }

int32_t SharedClientControl::wrappedSum(int32_t a, int64_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void SharedClientControl::AdjustCapacity(int columns)
{
    if (columns <= capacity())
        return;
    const hx::Point size(columns, 1);
    mAllClients.Resize(size);
    mReadyClients.Resize(size);
    for (SpeedGroup& group : mSpeedGroups)
        group.mMembers.Resize(size);
    mClients.resize(static_cast<size_t>(columns));
    mPendingClients.resize(static_cast<size_t>(columns));
}

bool SharedClientControl::SetPendingClient(int index, std::unique_ptr<ClientDescriptorEx> descriptor)
{
    if (!isClientIndex(index))
        return false;
    mPendingClients[static_cast<size_t>(index)] = std::move(descriptor);
    return true;
}

void SharedClientControl::ReleasePendingClient(int index)
{
    if (isClientIndex(index))
        mPendingClients[static_cast<size_t>(index)].reset();
}

ClientDescriptorEx* SharedClientControl::client(int index) const
{
    return isClientIndex(index) ? mClients[static_cast<size_t>(index)].get() : nullptr;
}

ClientDescriptorEx* SharedClientControl::pendingClient(int index) const
{
    return isClientIndex(index) ? mPendingClients[static_cast<size_t>(index)].get() : nullptr;
}

void SharedClientControl::AddClients(const hx::StatBitArray& clients)
{
    speedGroupForEachIndex(clients, [this](int index) {
        if (isClientIndex(index))
            mClients[static_cast<size_t>(index)] = std::move(mPendingClients[static_cast<size_t>(index)]);
    });
    mAllClients.AssignUnion(0, clients.grid(), 0, 1);
    mSpeedGroups[0].mMembers.AssignUnion(0, clients.grid(), 0, 1);
    mAddedCount = wrappedSum(mAddedCount, clients.count());
}

void SharedClientControl::removeClients(const hx::StatBitArray& clients)
{
    speedGroupForEachIndex(clients, [this](int index) {
        if (isClientIndex(index))
            mClients[static_cast<size_t>(index)].reset();
    });
    for (SpeedGroup& group : mSpeedGroups)
        group.mMembers.AssignSubtract(0, clients.grid(), 0, 1);
    mAllClients.AssignSubtract(0, clients.grid(), 0, 1);
    mReadyClients.AssignSubtract(0, clients.grid(), 0, 1);
    mRemovedCount = wrappedSum(mRemovedCount, clients.count());
}

bool SharedClientControl::checkConsistency() const { return mAllClients.bitArrayInBitArray(mReadyClients.grid()) == 1; }

void SharedClientControl::AddSyncSentData(int group, int bytes)
{
    if (group < 0 || group >= kSpeedGroupCount)
        return;
    SpeedGroup& g = mSpeedGroups[static_cast<size_t>(group)];
    g.mSentBytes = wrappedSum(g.mSentBytes, bytes);
    g.mBudget = speedGroupSaturated(static_cast<int64_t>(g.mBudget) - bytes);
    const uint64_t now = hx::time::time_qs();
    // The process clock never runs back; a pause longer than 35 minutes counts as the longest
    // interval a sum can hold.
    const uint64_t interval = now > g.mLastSendTime ? now - g.mLastSendTime : 0;
    g.mDecayedInterval = speedGroupDecayed(
        g, g.mDecayedInterval, static_cast<int64_t>(std::min<uint64_t>(interval, std::numeric_limits<int32_t>::max())));
    g.mDecayedBytes = speedGroupDecayed(g, g.mDecayedBytes, bytes);
    g.mSends = wrappedSum(g.mSends, 1);
    g.mLastSendTime = now;
}

void SharedClientControl::AddAsyncSentData(int clientIndex, int bytes)
{
    ClientDescriptorEx* d = client(clientIndex);
    if (!d)
        return;
    d->mBudget = speedGroupSaturated(static_cast<int64_t>(d->mBudget) - bytes);
    d->mSentBytes = wrappedSum(d->mSentBytes, bytes);
    if (d->mBudget <= 0)
        mReadyClients.Reset(clientIndex, 0);
}

void SharedClientControl::FullPass(const QueuedBytes& queued, const std::function<void()>& requestExport)
{
    for (int group = 0; group < kSpeedGroupCount; ++group)
        fullPassOfGroup(group, queued, requestExport);
}

void SharedClientControl::fullPassOfGroup(int group, const QueuedBytes& queued,
                                          const std::function<void()>& requestExport)
{
    SpeedGroup& g = mSpeedGroups[static_cast<size_t>(group)];
    const int64_t threshold = Threshold(group);
    // What the group was sent beyond its budget is still on its way: a queue of that size is
    // not held against the clients.
    int64_t deficit = g.mBudget < 0 ? -static_cast<int64_t>(g.mBudget) : 0;
    int64_t maxQueued = 0;
    const int readyBefore = mReadyClients.count();
    speedGroupForEachIndex(g.mMembers, [&](int index) {
        const int64_t q = speedGroupQueued(queued, index);
        maxQueued = std::max(maxQueued, q);
        ClientDescriptorEx* d = client(index);
        if (!d)
            return;
        // The slowest group is also sent asynchronously; what its clients overdrew adds up.
        if (group == kSpeedGroupTopGroup && d->mBudget < 0)
            deficit -= d->mBudget;
        const int64_t over = q - deficit;
        if (over > threshold)
            speedGroupAddFullPassCredits(*d, (over - 1) / threshold);
        d->mLastPending = static_cast<int32_t>(q);
        d->mMaxPending = std::max(d->mMaxPending, d->mLastPending);
        d->mBudget = speedGroupSaturated(std::min(d->mBudget + threshold, threshold));
        d->mSentAtPass = d->mSentBytes;
        if (d->mBudget > 0)
            mReadyClients.Set(static_cast<uint32_t>(index), 0);
    });
    if (mReadyClients.count() != readyBefore && requestExport)
        requestExport();
    // A group whose slowest client is far behind gets no fresh budget until it caught up.
    const int64_t excess = std::max<int64_t>(0, maxQueued - threshold);
    const int64_t room = std::max<int64_t>(0, threshold - excess);
    g.mBudget = speedGroupSaturated(std::min(g.mBudget + room, room));
    g.mSentAtPass = g.mSentBytes;
}

void SharedClientControl::IntermediatePass(const QueuedBytes& queued)
{
    // Group 0 has no faster group to move to.
    for (int group = 1; group < kSpeedGroupCount; ++group)
        intermediatePassOfGroup(group, queued);
}

void SharedClientControl::intermediatePassOfGroup(int group, const QueuedBytes& queued)
{
    const SpeedGroup& g = mSpeedGroups[static_cast<size_t>(group)];
    const int64_t threshold = Threshold(group);
    const int64_t sent = speedGroupCounterDiff(g.mSentBytes, g.mSentAtPass);
    const bool topGroup = group == kSpeedGroupTopGroup;
    if (sent < threshold && !topGroup)
        return;
    speedGroupForEachIndex(g.mMembers, [&](int index) {
        ClientDescriptorEx* d = client(index);
        if (!d)
            return;
        // How much of what was queued or sent since the full pass the connection took away.
        int64_t drained = sent + d->mLastPending - speedGroupQueued(queued, index);
        if (topGroup)
            drained += speedGroupCounterDiff(d->mSentBytes, d->mSentAtPass);
        if (drained >= threshold)
            speedGroupAddMidPassCredits(*d, drained / threshold);
    });
}

void SharedClientControl::PlaceInSpeedGroup(int clientIndex, int group)
{
    ClientDescriptorEx* d = client(clientIndex);
    if (!d || group < 0 || group >= kSpeedGroupCount)
        return;
    for (SpeedGroup& g : mSpeedGroups)
        g.mMembers.Reset(clientIndex, 0);
    mSpeedGroups[static_cast<size_t>(group)].mMembers.Set(static_cast<uint32_t>(clientIndex), 0);
    d->mSpeedGroup = group;
}

void SharedClientControl::CountSpeedGroupSwitches(int switches)
{
    mSpeedGroupSwitches = wrappedSum(mSpeedGroupSwitches, switches);
}

void SharedClientControl::CountDataIn(int bytes) { mDataIn = wrappedSum(mDataIn, bytes); }

void SharedClientControl::CountDataDirectOut(int bytes) { mDataDirectOut = wrappedSum(mDataDirectOut, bytes); }

void SharedClientControl::CountDataTranscodedOut(int bytes)
{
    mDataTranscodedOut = wrappedSum(mDataTranscodedOut, bytes);
}

std::ostream& operator<<(std::ostream& os, const SharedClientControl& control)
{
    os << hx::tab << "received Bytes: " << control.dataIn() << '\n';
    os << hx::tab << "send Bytes: " << "??" << '\n';
    os << hx::tab << "Clients, added: " << control.addedCount() << ", removed: " << control.removedCount()
       << ", current: " << control.allClients().count()
       << ", switched speed-group: " << control.speedGroupSwitches() << '\n';
    os << hx::tab << "received single rows: " << control.singleRowUpdates()
       << ", received multiple rows: " << control.multiRowUpdates() << '\n';
    return os;
}

} // namespace service
