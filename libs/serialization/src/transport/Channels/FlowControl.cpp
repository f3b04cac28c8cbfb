#include "transport/Channels/FlowControl.h"

#include "log/FullLog.h"
#include "transport/Channels/WallClock.h"

#include <algorithm>

namespace sl {
namespace {

// Milliseconds since 1970 in 64-bit arithmetic that wraps (a peer's time may be anything).
int64_t toMs(const hx::time::DateTime& time)
{
    return static_cast<int64_t>(static_cast<uint64_t>(time.seconds) * 1000u + time.milliseconds);
}

uint32_t low32(int64_t value)
{
    return static_cast<uint32_t>(value);
}

} // namespace

FlowControl::MsgDescriptions FlowControl::MsgDescriptions::find(PriorityLevel level) const
{
    MsgDescriptions found;
    for (const MsgDescription& record : *this)
        if (record.level == level)
            found.push_back(record);
    return found;
}

FlowControl::FlowControl() : FlowControl(FlowLog::openIfEnabled(WallClock::now())) {}

FlowControl::FlowControl(std::unique_ptr<FlowLog> log) : mFlowLog(log ? std::move(log) : std::make_unique<FlowLog>())
{
    reset();
}

FlowControl::~FlowControl() = default;

void FlowControl::reset()
{
    mMinRoundTrip = kInitialRoundTrip;
    mCurrentBandwidth = kInitialBandwidth;
    mBandwidth = kInitialBandwidth;
    for (auto& pending : mPendingBytesByPriority)
        pending.store(0);
    mClockOffset = 0;
    mClockSynchronised = false;
    mDescriptions.clear();
    mNextPackageId = 0;
    mCutCandidates.clear();
}

uint16_t FlowControl::createPackageId()
{
    const uint16_t id = mNextPackageId;
    mNextPackageId = id + 1 == FramedProtocol::kNoPackageId ? 0 : id + 1;
    return id;
}

uint64_t FlowControl::getPendingBytes(PriorityLevel level) const
{
    return FramedProtocol::isValidPriority(level) ? mPendingBytesByPriority[level].load() : 0;
}

void FlowControl::subtractPending(const MsgDescription& record)
{
    std::atomic<uint64_t>& pending = mPendingBytesByPriority[record.level];
    pending.store(pending.load() - std::min<uint64_t>(pending.load(), record.size));
}

void FlowControl::recordOutgoingPackage(PriorityLevel level, uint16_t packageId, uint32_t size)
{
    if (packageId == FramedProtocol::kNoPackageId || level == FramedProtocol::kControlPriority ||
        !FramedProtocol::isValidPriority(level))
        return;
    MsgDescription record;
    record.level = level;
    record.packageId = packageId;
    record.size = size;
    record.sendTime = WallClock::now();
    record.sentMs = toMs(record.sendTime);
    record.serial = mNextSerial++;
    mSizesMade += size;
    record.sizesUpToHere = mSizesMade;
    mDescriptions.push_front(record);
    mPendingBytesByPriority[level].fetch_add(size);
    if (mDescriptions.size() > kMaxDescriptions)
        eraseFrom(kMaxDescriptions);
}

void FlowControl::eraseFrom(size_t index)
{
    if (index >= mDescriptions.size())
        return;
    for (size_t i = index; i < mDescriptions.size(); ++i)
        if (!mDescriptions[i].acknowledged)
            subtractPending(mDescriptions[i]);
    while (!mCutCandidates.empty() && mCutCandidates.back().serial <= mDescriptions[index].serial)
        mCutCandidates.pop_back();
    mDescriptions.erase(mDescriptions.begin() + static_cast<std::ptrdiff_t>(index), mDescriptions.end());
}

void FlowControl::addCutCandidate(const MsgDescription& record)
{
    auto at = std::find_if(mCutCandidates.begin(), mCutCandidates.end(),
                           [&record](const CutCandidate& c) { return c.serial < record.serial; });
    // A newer record received no later is a cut whenever this one would be.
    if (at != mCutCandidates.begin() && std::prev(at)->receivedMs <= record.receivedMs)
        return;
    auto dominated = at;
    while (dominated != mCutCandidates.end() && dominated->receivedMs >= record.receivedMs)
        ++dominated;
    at = mCutCandidates.erase(at, dominated);
    mCutCandidates.insert(at, CutCandidate{record.serial, record.receivedMs});
}

void FlowControl::recordIncomingReceipt(uint16_t packageId, const hx::time::DateTime& peerTime)
{
    // Receipts come in the order of the packages, so the search starts at the oldest record. Ids
    // come round after 65535 packages, acknowledgements included, while acknowledged records may
    // stay (as a cut, or all while the clock is unsynchronised): the id names the oldest record
    // still waiting for its receipt, and a receipt for none of them changes nothing.
    const auto waiting = [packageId](const MsgDescription& record) {
        return record.packageId == packageId && !record.acknowledged;
    };
    const auto found = std::find_if(mDescriptions.rbegin(), mDescriptions.rend(), waiting);
    if (found == mDescriptions.rend())
        return;
    stopMeasure(*found, peerTime);
    if (found->receivedMs >= 1)
        addCutCandidate(*found);
    updateCycleTimeAndSyncClock(*found, peerTime);
    updateBandwidthAndCleanUp(static_cast<size_t>(mDescriptions.rend() - found) - 1);
}

void FlowControl::stopMeasure(MsgDescription& record, const hx::time::DateTime& peerTime)
{
    record.acknowledged = true;
    record.acknowledgedMs = toMs(WallClock::now());
    if (mClockSynchronised) {
        record.receivedMs = static_cast<int64_t>(static_cast<uint64_t>(toMs(peerTime)) +
                                                 static_cast<uint64_t>(static_cast<int64_t>(mClockOffset)));
        record.timeToServer = low32(record.receivedMs) - low32(record.sentMs);
        const auto fromServer = static_cast<int32_t>(low32(record.acknowledgedMs) - low32(record.receivedMs));
        record.timeFromServer = fromServer < 0 ? 0 : static_cast<uint32_t>(fromServer);
        record.roundTrip = record.timeToServer + record.timeFromServer;
    } else {
        record.receivedMs = 0;
        record.timeToServer = 0;
        record.timeFromServer = 0;
        record.roundTrip = low32(record.acknowledgedMs) - low32(record.sentMs);
    }
    subtractPending(record);
}

void FlowControl::updateCycleTimeAndSyncClock(MsgDescription& record, const hx::time::DateTime& peerTime)
{
    if (record.roundTrip >= mMinRoundTrip)
        return;
    mMinRoundTrip = record.roundTrip;
    const uint32_t milliseconds = record.sendTime.milliseconds - static_cast<uint32_t>(peerTime.milliseconds);
    const uint32_t seconds = static_cast<uint32_t>(record.sendTime.seconds) - static_cast<uint32_t>(peerTime.seconds);
    mClockOffset = static_cast<int32_t>(record.roundTrip / 2 + milliseconds + seconds * 1000u);
    mClockSynchronised = true;
}

void FlowControl::updateBandwidthAndCleanUp(size_t acknowledged)
{
    const MsgDescription q = mDescriptions[acknowledged];
    // The cut: the newest record the peer had received by the time q was sent.
    const auto cutAt = std::partition_point(mCutCandidates.begin(), mCutCandidates.end(),
                                            [&q](const CutCandidate& c) { return c.receivedMs > q.sentMs; });
    const size_t cut = cutAt == mCutCandidates.end() ? mDescriptions.size() : indexOf(cutAt->serial);

    // The run still in flight when q was sent: q and the older records down to the cut.
    uint32_t count = 0;
    uint32_t bytes = 0;
    size_t oldest = acknowledged;
    if (mClockSynchronised) {
        const size_t end = cut < acknowledged ? mDescriptions.size() : cut;
        if (end > acknowledged) {
            count = static_cast<uint32_t>(end - acknowledged);
            oldest = end - 1;
            const MsgDescription& g = mDescriptions[oldest];
            bytes = static_cast<uint32_t>(q.sizesUpToHere - (g.sizesUpToHere - g.size));
        }
        mCurrentBandwidth = (bytes * 1000u) / std::max<uint32_t>(q.timeToServer, 1);
    }
    uint32_t sendDuration = 0;
    uint32_t receiveDuration = 0;
    if (count > 0) {
        sendDuration = low32(q.sentMs) - low32(mDescriptions[oldest].sentMs);
        receiveDuration = low32(q.receivedMs) - low32(mDescriptions[oldest].receivedMs);
    }
    if (count >= 2 && sendDuration >= q.timeToServer / 2) {
        // The peer took more than 1.2 times as long to receive the run as we took to send it:
        // the link was the bottleneck.
        if ((sendDuration * 12u) / 10 < receiveDuration)
            mBandwidth = mCurrentBandwidth;
        else
            mBandwidth = std::max(mBandwidth, mCurrentBandwidth);
    }
    mFlowLog->write({q.size, mCurrentBandwidth, bytes, q.timeToServer, q.timeFromServer, count, sendDuration,
                     receiveDuration, mBandwidth});
    // The cut stays as the baseline of later receipts; older records go.
    eraseFrom(cut + 1);
}

void FlowControl::logProfile(PriorityLevel level) const
{
    hx::FullLog line(hx::LogProfile);
    line << "pending packages of prio " << level << ": ";
    const MsgDescriptions records = mDescriptions.find(level);
    for (auto record = records.rbegin(); record != records.rend(); ++record)
        line << "{" << record->packageId << "," << record->size << "}, ";
}

} // namespace sl
