#pragma once
// The bookkeeping half of a framed channel. It hands out the package ids of version-1
// frames (0 to 65534, then 0 again), keeps one record per written package that the peer is
// to acknowledge with the unacknowledged bytes per priority, and on every receipt measures
// the round trip and the travel times to and from the peer, keeps an estimate of the offset
// between the peer's clock and ours and two bandwidth figures, and writes them to the flow
// log.
//
// Made, used and destroyed on the channel's worker thread, without locks; only the pending
// byte counters are read from other threads (each is one atomic word). Calendar time comes
// from WallClock.

#include "policies/CallPolicy.h"
#include "presentation/TransportProperties.h"
#include "time/DateTime.h"
#include "transport/Channels/FlowLog.h"
#include "transport/Channels/FramedProtocol.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

namespace sl {

class FlowControl : public hx::SingleThreadPolicy {
public:
    struct MsgDescription {
        PriorityLevel level = 0;
        uint16_t packageId = 0;
        // The whole frame as written, header and package id included.
        uint32_t size = 0;
        hx::time::DateTime sendTime;
        // sendTime in milliseconds, also for records still in flight, whose durations it measures.
        int64_t sentMs = 0;
        // The fields below are set when the receipt is processed.
        // In local milliseconds: -1 while no receipt came, 0 when it came unsynchronised.
        int64_t receivedMs = -1;
        int64_t acknowledgedMs = 0;
        uint32_t timeToServer = 0;
        uint32_t timeFromServer = 0;
        uint32_t roundTrip = 0;
        // A receipt was processed; later receipts for the record change nothing.
        bool acknowledged = false;
        // Records are numbered as they are made; with the sizes of all records up to this one
        // added up, a run of records measures in constant time.
        uint64_t serial = 0;
        uint64_t sizesUpToHere = 0;
    };

    // Newest record first.
    class MsgDescriptions : public std::deque<MsgDescription> {
    public:
        // Copies of the records of one priority, newest first.
        MsgDescriptions find(PriorityLevel level) const;
    };

    // Without receipts nothing would ever erase records: beyond this many the oldest goes,
    // taking its unacknowledged bytes with it.
    static constexpr size_t kMaxDescriptions = 4096;
    static constexpr uint32_t kInitialRoundTrip = 1000;
    static constexpr uint32_t kInitialBandwidth = 16384;

    // The flow log when "enableFlowLog" is given.
    FlowControl();
    // With the given flow log (tests).
    explicit FlowControl(std::unique_ptr<FlowLog> log);
    ~FlowControl() override;

    // The next id; 65535 is never handed out.
    uint16_t createPackageId();
    // Records a package handed to the layer below; packages without id and control frames
    // (priority 7) are not recorded, nor priorities outside 0 to 8.
    void recordOutgoingPackage(PriorityLevel level, uint16_t packageId, uint32_t size);
    // A receipt from the peer: the acknowledged (or greeted) id and the peer's time. It names the
    // oldest record of that id still waiting for its receipt; without one it changes nothing.
    void recordIncomingReceipt(uint16_t packageId, const hx::time::DateTime& peerTime);
    // One profile line with the records of that priority, oldest first.
    void logProfile(PriorityLevel level) const;

    // Any thread.
    uint64_t getPendingBytes(PriorityLevel level) const;

    uint32_t minRoundTrip() const { return mMinRoundTrip; }
    uint32_t currentBandwidth() const { return mCurrentBandwidth; }
    uint32_t bandwidth() const { return mBandwidth; }
    int32_t clockOffset() const { return mClockOffset; }
    bool clockSynchronised() const { return mClockSynchronised; }
    const MsgDescriptions& descriptions() const { return mDescriptions; }
    const FlowLog& flowLog() const { return *mFlowLog; }

private:
    void reset();
    void stopMeasure(MsgDescription& record, const hx::time::DateTime& peerTime);
    void updateCycleTimeAndSyncClock(MsgDescription& record, const hx::time::DateTime& peerTime);
    void updateBandwidthAndCleanUp(size_t acknowledged);
    void subtractPending(const MsgDescription& record);
    size_t indexOf(uint64_t serial) const { return static_cast<size_t>(mDescriptions.front().serial - serial); }
    // Erases the records from the index to the oldest; those not acknowledged take their
    // pending bytes with them.
    void eraseFrom(size_t index);
    // Notes a received record as a possible cut.
    void addCutCandidate(const MsgDescription& record);

    uint32_t mMinRoundTrip = kInitialRoundTrip;
    uint32_t mCurrentBandwidth = kInitialBandwidth;
    uint32_t mBandwidth = kInitialBandwidth;
    std::array<std::atomic<uint64_t>, FramedProtocol::kPriorities> mPendingBytesByPriority{};
    int32_t mClockOffset = 0;
    bool mClockSynchronised = false;
    std::unique_ptr<FlowLog> mFlowLog;
    MsgDescriptions mDescriptions;
    uint16_t mNextPackageId = 0;
    uint64_t mNextSerial = 1;
    uint64_t mSizesMade = 0;
    // The records that can still be a cut, newest first: received (received time 1 or more)
    // and received earlier than every newer one; so the received times fall towards the
    // oldest, and the cut of a receipt is found by bisection.
    struct CutCandidate {
        uint64_t serial;
        int64_t receivedMs;
    };
    std::deque<CutCandidate> mCutCandidates;
};

} // namespace sl
