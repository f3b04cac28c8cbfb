// Package ids, records, receipts, the clock estimate, bandwidth figures and the flow log.

#include "transport/Channels/FlowControl.h"
#include "transport/Channels/WallClock.h"

#include "command_line/CommandLine.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using sl::FlowControl;
using sl::FlowLog;
using test_support::TempFolder;

namespace {

int64_t gNowMs = 0;

hx::time::DateTime dateTime(int64_t ms)
{
    hx::time::DateTime t;
    t.seconds = ms / 1000;
    t.milliseconds = static_cast<uint32_t>(ms % 1000);
    return t;
}

hx::time::DateTime fakeNow()
{
    return dateTime(gNowMs);
}

// The wall clock stands at the given local millisecond until moved.
class FlowControlTest : public testing::Test {
protected:
    FlowControlTest() { sl::WallClock::setSource(&fakeNow); }
    ~FlowControlTest() override { sl::WallClock::setSource(nullptr); }

    void at(int64_t ms) { gNowMs = ms; }
    void send(FlowControl& flow, uint16_t id, uint32_t size, int64_t ms, sl::PriorityLevel level = 0)
    {
        at(ms);
        flow.recordOutgoingPackage(level, id, size);
    }
    // A receipt carrying the peer time, processed at the local time.
    void receipt(FlowControl& flow, uint16_t id, int64_t peerMs, int64_t processedMs)
    {
        at(processedMs);
        flow.recordIncomingReceipt(id, dateTime(peerMs));
    }

    std::vector<uint16_t> ids(const FlowControl& flow)
    {
        std::vector<uint16_t> out;
        for (const auto& record : flow.descriptions())
            out.push_back(record.packageId);
        return out;
    }
};

std::vector<std::string> linesOf(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST_F(FlowControlTest, IdsRunFrom0To65534AndStartAgain)
{
    FlowControl flow;
    EXPECT_EQ(flow.createPackageId(), 0);
    for (int i = 1; i < 65534; ++i)
        flow.createPackageId();
    EXPECT_EQ(flow.createPackageId(), 65534);
    EXPECT_EQ(flow.createPackageId(), 0);
    EXPECT_EQ(flow.createPackageId(), 1);
}

TEST_F(FlowControlTest, StartsUnsynchronisedWithItsInitialFigures)
{
    FlowControl flow;
    EXPECT_EQ(flow.minRoundTrip(), 1000u);
    EXPECT_EQ(flow.currentBandwidth(), 16384u);
    EXPECT_EQ(flow.bandwidth(), 16384u);
    EXPECT_EQ(flow.clockOffset(), 0);
    EXPECT_FALSE(flow.clockSynchronised());
}

TEST_F(FlowControlTest, PendingBytesRiseWithRecordedPackagesAndFallOnceWithTheirReceipt)
{
    FlowControl flow;
    struct NotRecorded {
        sl::PriorityLevel level;
        uint16_t id;
    };
    for (const NotRecorded& c : {NotRecorded{3, 65535}, {7, 5}, {9, 5}, {-1, 5}})
        send(flow, c.id, 100, 10000, c.level);
    EXPECT_TRUE(flow.descriptions().empty());
    for (sl::PriorityLevel level = -1; level <= 9; ++level)
        EXPECT_EQ(flow.getPendingBytes(level), 0u);

    send(flow, 5, 100, 10000, 3);
    send(flow, 6, 40, 10000, 3);
    EXPECT_EQ(flow.getPendingBytes(3), 140u);

    receipt(flow, 99, 20000, 12000); // unknown
    EXPECT_EQ(flow.getPendingBytes(3), 140u);
    receipt(flow, 5, 20000, 12000);
    EXPECT_EQ(flow.getPendingBytes(3), 40u);
    EXPECT_EQ(flow.minRoundTrip(), 1000u); // 2000 ms is no measurement under 1000

    receipt(flow, 5, 20000, 12000); // duplicate
    EXPECT_EQ(flow.getPendingBytes(3), 40u);
    receipt(flow, 6, 20000, 12000);
    EXPECT_EQ(flow.getPendingBytes(3), 0u);
    EXPECT_EQ(flow.descriptions().size(), 2u); // unsynchronised receipts erase nothing
}

// Acknowledgements take ids too, so on a channel that mostly answers the peer the ids come round
// while an acknowledged record is still kept (as a cut, or unsynchronised): the id then names
// the new package, whose receipt must not be lost on the old one.
TEST_F(FlowControlTest, AnIdHandedOutAgainNamesThePackageStillInFlight)
{
    FlowControl flow;
    send(flow, 5, 100, 10000, 3);
    receipt(flow, 5, 20000, 12000);
    ASSERT_EQ(flow.descriptions().size(), 1u); // kept: an unsynchronised receipt erases nothing
    send(flow, 5, 40, 13000, 3);
    EXPECT_EQ(flow.getPendingBytes(3), 40u);

    receipt(flow, 5, 23000, 15000);
    EXPECT_EQ(flow.getPendingBytes(3), 0u);
    ASSERT_EQ(flow.descriptions().size(), 2u);
    EXPECT_TRUE(flow.descriptions().front().acknowledged);
    EXPECT_EQ(flow.descriptions().front().acknowledgedMs, 15000);
    EXPECT_EQ(flow.descriptions().back().acknowledgedMs, 12000);

    receipt(flow, 5, 23000, 16000); // a third receipt finds nothing left to acknowledge
    EXPECT_EQ(flow.descriptions().front().acknowledgedMs, 15000);
    EXPECT_EQ(flow.descriptions().back().acknowledgedMs, 12000);
}

TEST_F(FlowControlTest, TheFirstRoundTripUnder1000MsSynchronisesTheClock)
{
    FlowControl flow;
    send(flow, 0, 100, 10000);
    receipt(flow, 0, 15200, 10300);
    EXPECT_EQ(flow.clockOffset(), -5050);
    EXPECT_TRUE(flow.clockSynchronised());
    EXPECT_EQ(flow.minRoundTrip(), 300u);
    const FlowControl::MsgDescription& record = flow.descriptions().front();
    EXPECT_EQ(record.receivedMs, 0);
    EXPECT_EQ(record.timeToServer, 0u);
    EXPECT_EQ(record.timeFromServer, 0u);
    EXPECT_EQ(record.roundTrip, 300u);
    EXPECT_EQ(record.sentMs, 10000);
    EXPECT_EQ(record.acknowledgedMs, 10300);

    // An equal round trip keeps the offset, whatever the peer's clock says now.
    send(flow, 1, 100, 11000);
    receipt(flow, 1, 99000, 11300);
    EXPECT_EQ(flow.clockOffset(), -5050);
    EXPECT_EQ(flow.minRoundTrip(), 300u);
}

TEST_F(FlowControlTest, ReceiptsMeasureTheRunInFlightAndKeepTheCutAsBaseline)
{
    TempFolder logs;
    FlowControl flow(std::make_unique<FlowLog>(logs.path(), fakeNow()));
    send(flow, 0, 100, 10000);
    receipt(flow, 0, 15200, 10300); // offset -5050
    send(flow, 1, 1000, 11000);
    send(flow, 2, 2000, 11010);
    send(flow, 3, 3000, 11020);

    // Received at local 11100, a round trip of 200: no cut, the run is 1 and 0.
    receipt(flow, 1, 16150, 11200);
    EXPECT_EQ(flow.minRoundTrip(), 200u);
    EXPECT_EQ(flow.clockOffset(), -5050);
    EXPECT_EQ(flow.currentBandwidth(), 11000u); // 1100 bytes in 100 ms
    EXPECT_EQ(flow.bandwidth(), 11000u);         // 1000 ms to send, 11100 to receive

    // Received at local 11150: the run is 2, 1 and 0.
    receipt(flow, 2, 16200, 11300);
    EXPECT_EQ(flow.currentBandwidth(), 3100u * 1000 / 140);
    EXPECT_EQ(ids(flow), (std::vector<uint16_t>{3, 2, 1, 0}));
    EXPECT_EQ(flow.getPendingBytes(0), 3000u);

    // Package 2 was received before 4 was sent: it is the cut, 1 and 0 go.
    send(flow, 4, 500, 12000);
    receipt(flow, 4, 17100, 12100);
    EXPECT_EQ(flow.currentBandwidth(), 3500u * 1000 / 50);
    EXPECT_EQ(ids(flow), (std::vector<uint16_t>{4, 3, 2}));
    EXPECT_EQ(flow.getPendingBytes(0), 3000u);

    // Received "before" it was sent: its own cut, an empty run, everything older goes, also
    // the unacknowledged 3 with its bytes.
    send(flow, 5, 700, 13000);
    receipt(flow, 5, 17000, 13100);
    EXPECT_EQ(flow.currentBandwidth(), 0u);
    EXPECT_EQ(ids(flow), (std::vector<uint16_t>{5}));
    EXPECT_EQ(flow.getPendingBytes(0), 0u);

    const std::vector<std::string> lines = linesOf(flow.flowLog().path());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         FlowLog::kHeader,
                         "100,100000,100,0,0,1,0,0,16384",
                         "1000,11000,1100,100,100,2,1000,11100,11000",
                         "2000,22142,3100,140,150,3,1010,11150,22142",
                         "500,70000,3500,50,50,2,980,12051,70000",
                         "700,0,0,4294966246,1150,0,0,0,70000",
                     }));
}

// The cut, the run and the cleanup as plain scans over the records, newest first, beside the
// flow control's own bookkeeping, over random traffic with receipts out of order.
TEST_F(FlowControlTest, RunsAndCutsMatchPlainScansOverTheRecords)
{
    struct Record {
        uint16_t id;
        uint32_t size;
        int64_t sentMs;
        int64_t receivedMs = -1;
    };
    TempFolder logs;
    FlowControl flow(std::make_unique<FlowLog>(logs.path(), fakeNow()));
    std::vector<Record> model; // newest first
    std::vector<std::string> expectedRuns;
    std::mt19937 random(7);
    int64_t now = 100000;
    uint16_t nextId = 0;
    for (int step = 0; step < 3000; ++step) {
        now += random() % 7;
        if (random() % 3 != 0 || model.empty()) {
            const uint32_t size = 1 + random() % 3000;
            send(flow, nextId, size, now);
            model.insert(model.begin(), Record{nextId++, size, now});
            continue;
        }
        // A receipt for one of the older records still in flight, at a peer time around ours.
        std::vector<size_t> open;
        for (size_t i = 0; i < model.size(); ++i)
            if (model[i].receivedMs == -1)
                open.push_back(i);
        if (open.empty())
            continue;
        const size_t qi = open[open.size() - 1 - random() % std::min<size_t>(open.size(), 4)];
        const int64_t peerMs = now - flow.clockOffset() - static_cast<int64_t>(random() % 40);
        const bool synchronised = flow.clockSynchronised();
        receipt(flow, model[qi].id, peerMs + 20, now);
        const FlowControl::MsgDescription& measured = *std::find_if(
            flow.descriptions().begin(), flow.descriptions().end(),
            [&](const FlowControl::MsgDescription& d) { return d.packageId == model[qi].id; });
        model[qi].receivedMs = measured.receivedMs;
        EXPECT_EQ(synchronised, measured.receivedMs != 0);
        size_t cut = model.size();
        for (size_t i = 0; i < model.size() && cut == model.size(); ++i)
            if (model[i].receivedMs >= 1 && model[i].receivedMs <= model[qi].sentMs)
                cut = i;
        uint32_t count = 0, bytes = 0;
        if (flow.clockSynchronised())
            for (size_t i = qi; i < (cut < qi ? model.size() : cut); ++i, ++count)
                bytes += model[i].size;
        expectedRuns.push_back(std::to_string(bytes) + "," + std::to_string(count));
        if (cut < model.size())
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(cut) + 1, model.end());
        std::vector<uint16_t> modelIds;
        for (const Record& r : model)
            modelIds.push_back(r.id);
        ASSERT_EQ(ids(flow), modelIds) << step;
    }
    std::vector<std::string> runs;
    const std::vector<std::string> lines = linesOf(flow.flowLog().path());
    for (const std::string& line : std::vector<std::string>(lines.begin() + 1, lines.end())) {
        std::vector<std::string> fields;
        std::stringstream in(line);
        for (std::string field; std::getline(in, field, ',');)
            fields.push_back(field);
        runs.push_back(fields.at(2) + "," + fields.at(5));
    }
    EXPECT_EQ(runs, expectedRuns);
    EXPECT_GT(expectedRuns.size(), 500u);
}

TEST_F(FlowControlTest, TheGreetingResponseChangesNothing)
{
    TempFolder logs;
    FlowControl flow(std::make_unique<FlowLog>(logs.path(), fakeNow()));
    const uint16_t greeting = flow.createPackageId();
    send(flow, greeting, 6, 10000, sl::FramedProtocol::kControlPriority);
    receipt(flow, greeting, 15200, 10300);
    EXPECT_FALSE(flow.clockSynchronised());
    EXPECT_EQ(flow.minRoundTrip(), 1000u);
    EXPECT_EQ(linesOf(flow.flowLog().path()).size(), 1u);
}

TEST_F(FlowControlTest, AtMost4096RecordsAreKept)
{
    FlowControl flow;
    for (uint16_t id = 0; id <= FlowControl::kMaxDescriptions; ++id)
        send(flow, id, id == 0 ? 1000 : 1, 10000);
    EXPECT_EQ(flow.descriptions().size(), FlowControl::kMaxDescriptions);
    EXPECT_EQ(flow.descriptions().back().packageId, 1);
    EXPECT_EQ(flow.getPendingBytes(0), FlowControl::kMaxDescriptions);
    receipt(flow, 0, 15200, 10300);
    EXPECT_FALSE(flow.clockSynchronised());
    EXPECT_EQ(flow.getPendingBytes(0), FlowControl::kMaxDescriptions);
}

TEST_F(FlowControlTest, EveryFlowLogIsAFileOfItsOwnInAPrivateFolder)
{
    TempFolder logs;
    FlowLog first(logs.path(), dateTime(1800000000000));
    FlowLog second(logs.path(), dateTime(1800000000000));
    ASSERT_TRUE(first.isOpen());
    ASSERT_TRUE(second.isOpen());
    EXPECT_NE(first.path(), second.path());
    const std::string folder = logs / FlowLog::kFolder;
    EXPECT_EQ(test_support::modeOf(folder) & 0777, 0700u);
    for (const FlowLog* log : {&first, &second}) {
        EXPECT_EQ(log->path().rfind(folder + "/flow_log_2027-01-15T08_00_00Z_" + std::to_string(getpid()) + "_", 0), 0u)
            << log->path();
        EXPECT_EQ(test_support::modeOf(log->path()) & 0777, 0600u);
        EXPECT_EQ(linesOf(log->path()), std::vector<std::string>{FlowLog::kHeader});
    }
    EXPECT_EQ(std::string(FlowLog::kHeader).size(), 277u);
}

// Under a umask that takes the owner's own bits (277) the private folder was 0500, and no flow
// log could be made in it by a user who is no root.
TEST_F(FlowControlTest, TheFlowLogsFolderIsTheOwnersToWriteWhateverTheUmask)
{
    TempFolder logs;
    const mode_t saved = ::umask(0277);
    const FlowLog log(logs.path(), dateTime(1800000000000));
    ::umask(saved);
    EXPECT_TRUE(log.isOpen());
    EXPECT_EQ(test_support::modeOf(logs / FlowLog::kFolder) & 0777, 0700u);
}

// A disk that fills up ends the flow log inside a line; the line written once there is room
// again starts a line of its own, not at the end of the cut one.
TEST_F(FlowControlTest, TheFirstLineAfterAFullDiskStartsALineOfItsOwn)
{
    TempFolder logs;
    const std::string disk = logs / "disk";
    const test_support::SmallDisk small(disk, "16k");
    if (!small.mounted())
        GTEST_SKIP() << "this process may not mount a file system";
    test_support::writeFile(disk + "/filler", std::string(8192, 'f'));
    FlowLog log(disk, fakeNow());
    ASSERT_TRUE(log.isOpen());
    FlowLog::Line before;
    before.fill(4000000000u);
    for (int n = 0; n < 100; ++n)
        log.write(before);
    ASSERT_EQ(::unlink((disk + "/filler").c_str()), 0);
    const FlowLog::Line after{1, 2, 3, 4, 5, 6, 7, 8, 9};
    log.write(after);
    // and the one after it needs no line end of its own first
    log.write(after);

    const std::string whole = "4000000000,4000000000,4000000000,4000000000,4000000000,4000000000,4000000000,"
                              "4000000000,4000000000";
    const std::vector<std::string> lines = linesOf(log.path());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), FlowLog::kHeader);
    EXPECT_EQ(lines[lines.size() - 2], "1,2,3,4,5,6,7,8,9");
    EXPECT_EQ(lines.back(), "1,2,3,4,5,6,7,8,9");
    // No line before holds anything of another: all are whole but the one the disk cut.
    for (size_t n = 1; n + 2 < lines.size(); ++n)
        EXPECT_EQ(whole.rfind(lines[n], 0), 0u) << "line " << n << ": " << lines[n];
    EXPECT_NE(lines[lines.size() - 3], whole);
}

TEST_F(FlowControlTest, AFlowLogFolderThatIsNotPrivateGetsNoFile)
{
    TempFolder logs;
    TempFolder elsewhere;
    const std::string folder = logs / FlowLog::kFolder;

    ASSERT_EQ(symlink(elsewhere.path().c_str(), folder.c_str()), 0);
    EXPECT_FALSE(FlowLog(logs.path(), fakeNow()).isOpen());
    unlink(folder.c_str());

    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    chmod(folder.c_str(), 0755);
    EXPECT_FALSE(FlowLog(logs.path(), fakeNow()).isOpen());

    // Another user's private folder, made first in a shared log folder: only root could write
    // into it, and its owner would read every flow log.
    if (geteuid() == 0) {
        chmod(folder.c_str(), 0700);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(FlowLog(logs.path(), fakeNow()).isOpen());
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

TEST_F(FlowControlTest, TheOptionSwitchesTheFlowLogOn)
{
    TempFolder logs;
    EXPECT_FALSE(FlowControl().flowLog().isOpen());
    hx::commandLineInterface::globalInstance(("--enableFlowLog --sessionLogPath " + logs.path()).c_str());
    FlowControl flow;
    hx::commandLineInterface::globalInstance("");
    ASSERT_TRUE(flow.flowLog().isOpen());
    EXPECT_EQ(flow.flowLog().path().rfind(logs / FlowLog::kFolder, 0), 0u);
}
