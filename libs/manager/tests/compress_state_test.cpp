/*
 * Checks the zlib wrapper that packs and unpacks messages in place, so that a list goes in and the
 * same list holds the result. One stream runs across many messages, and an inflater can follow
 * only if it gets them from the stream's start and in order. For that reason the state also
 * records which clients have kept up, and finishing a stream begins a fresh one at the same level.
 * Initialization picks the direction, compressing or decompressing, and has to come before use.
 */
#include "deflate/CompressState.h"
#include "mem/MemoryAtomList.h"

#include "support/ByteBufferText.h"
#include "support/ConsoleLog.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <initializer_list>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using hx::BitArray;
using hx::CompressState;
using hx::mem::kBlockPayload;
using hx::mem::MemoryAtomList;
using test_support::contents;
using test_support::listOf;

namespace {

// The set has 8 places in one row, so the numbers must lie between 0 and 7.
BitArray clients(std::initializer_list<int> numbers)
{
    BitArray set(hx::Point(8, 1));
    for (int n : numbers)
        set.Set(n, 0);
    return set;
}

// The text follows from the generator's state alone, so a given seed repeats it while the threads,
// with different seeds, work on different data.
std::string sample(std::mt19937& rng, size_t n)
{
    // Compressible but not trivial: words from a small vocabulary.
    static const char* const words[] = {"screen ", "tile ", "delta ", "region ", "packet ", "\x01\x02\x03 "};
    std::string s;
    while (s.size() < n)
        s += words[rng() % 6];
    // The last word may run past the wanted size; this cuts the text to exactly n bytes.
    s.resize(n);
    return s;
}

// Compresses with the thread's own state and inflates with a second state of the thread.
void roundTripOnThisThread(uint32_t seed)
{
    std::mt19937 rng(seed);
    CompressState& deflater = *hx::CompressStateSingleton::get();
    ASSERT_EQ(deflater.initializeCompressionStates(1), 0);
    // Starts without any history, so it has to be given the deflater's messages from the first one
    // on, in the order they were written.
    CompressState inflater;
    ASSERT_EQ(inflater.initializeDecompressionStates(CompressState::kWindowBits), 0);
    // The sizes sit around the edges of a block: one byte less than its payload, exactly full, one
    // more, and two full blocks. A single byte and a message of many blocks stand at the ends.
    for (uint32_t size : {1u, kBlockPayload - 1, kBlockPayload, kBlockPayload + 1, 2 * kBlockPayload, 100000u}) {
        const std::string bytes = sample(rng, size);
        MemoryAtomList message = listOf(bytes);
        ASSERT_EQ(deflater.deflate(message), hx::NoError);
        ASSERT_EQ(inflater.inflate(message, size), hx::NoError);
        ASSERT_EQ(contents(message), bytes) << size;
    }
}

} // namespace

TEST(CompressState, MessagesDecodeInOrderEachOnArrival)
{
    roundTripOnThisThread(1);
}

TEST(CompressState, EveryThreadHasItsOwnStream)
{
    std::vector<std::thread> threads;
    std::vector<CompressState*> instances(4);
    // Every thread stays until all have their stream: an ended thread's stream is freed, and its
    // address may be handed out again.
    std::atomic<size_t> holding{0};
    for (size_t t = 0; t < instances.size(); ++t)
        threads.emplace_back([&instances, &holding, t] {
            instances[t] = hx::CompressStateSingleton::get();
            EXPECT_EQ(instances[t], hx::CompressStateSingleton::get());
            // A failed ASSERT leaves only the called function, so the counter below still rises
            // and the other threads do not wait forever.
            roundTripOnThisThread(static_cast<uint32_t>(t + 10));
            ++holding;
            while (holding.load() < instances.size())
                std::this_thread::yield();
        });
    for (auto& thread : threads)
        thread.join();
    // The set drops equal addresses, so four entries mean four different streams.
    EXPECT_EQ(std::set<CompressState*>(instances.begin(), instances.end()).size(), instances.size());
}

TEST(CompressState, FreshStreamIsKeptAndEmptyMessagesProduceNothing)
{
    CompressState state;
    ASSERT_EQ(state.initializeCompressionStates(1), 0);
    // The second call reports success but changes nothing: the stream keeps level 1, not 6.
    EXPECT_EQ(state.initializeCompressionStates(6), 0);
    EXPECT_EQ(state.level(), 1u);
    MemoryAtomList empty;
    ASSERT_EQ(state.deflate(empty), hx::NoError);
    EXPECT_TRUE(empty.empty());
    // An empty message writes no bytes, not even a flush marker, so the stream still counts as
    // unused.
    EXPECT_TRUE(state.isFresh());
}

TEST(CompressState, FinishingStartsAFreshStreamAtTheRecordedLevel)
{
    CompressState state;
    state.initializeCompressionStates(3);
    MemoryAtomList out;
    const std::string text(3000, 'f');
    ASSERT_EQ(state.deflate(out, text.data(), static_cast<unsigned>(text.size())), hx::NoError);
    // Ends the stream. The state goes straight on to a new one, still deflating and at level 3,
    // without another initialization.
    ASSERT_EQ(state.flush(out, Z_FINISH), hx::NoError);
    EXPECT_EQ(state.mode(), CompressState::Deflating);
    EXPECT_TRUE(state.isFresh());
    EXPECT_EQ(state.level(), 3u);

    std::string packed = contents(out);
    std::string unpacked(text.size(), '\0');
    // Holds the room available before the call and the unpacked length after it.
    uLongf size = unpacked.size();
    // uncompress accepts only a complete stream with its checksum, so success shows that finishing
    // wrote the end.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &size,
                         reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
              Z_OK);
    EXPECT_EQ(unpacked, text);
}

TEST(CompressState, StoredStretchesInsideOneStream)
{
    CompressState state;
    state.initializeCompressionStates(6);
    EXPECT_EQ(state.levelInEffect(), 6u);
    MemoryAtomList out;
    const std::string packedAlready(20000, 'p');
    ASSERT_EQ(state.disableCompression(out), hx::NoError) << "the first switch acts at once";
    EXPECT_EQ(state.levelInEffect(), 0u);
    const uint32_t before = out.length();
    state.deflate(out, packedAlready.data(), static_cast<unsigned>(packedAlready.size()));
    // Switching back may still write to the list, so the length is taken after this call. Stored
    // data cannot come out smaller than its 20000 bytes.
    ASSERT_EQ(state.enableCompression(out), hx::NoError);
    EXPECT_GE(out.length() - before, packedAlready.size()) << "stored, not compressed";
    EXPECT_EQ(state.levelInEffect(), 6u);
    const std::string tail(20000, 't');
    MemoryAtomList message = listOf(tail);
    state.deflate(message);
    EXPECT_LT(message.length(), 1000u);
    // Both parts belong to one stream, so they are joined in the order they were written before
    // inflating.
    out.push_back(message);

    CompressState inflater;
    inflater.initializeDecompressionStates(CompressState::kWindowBits);
    // The largest unsigned value stands where the round trip passes the exact size; the 40000
    // bytes come out whole all the same.
    ASSERT_EQ(inflater.inflate(out, static_cast<unsigned>(-1)), hx::NoError);
    EXPECT_EQ(contents(out), packedAlready + tail);

    CompressState idle;
    idle.initializeDecompressionStates(CompressState::kWindowBits);
    MemoryAtomList nothing;
    // On a state that inflates, the switch is accepted and writes nothing.
    EXPECT_EQ(idle.disableCompression(nothing), hx::NoError);
    EXPECT_TRUE(nothing.empty());
}

TEST(CompressState, ClientsThatMissedAMessageNeedAFreshStream)
{
    CompressState state;
    EXPECT_FALSE(state.hasSufficientState(clients({1})));
    state.initializeCompressionStates(1);
    // Nothing has been compressed yet, so clients that were not recorded can still join.
    EXPECT_TRUE(state.hasSufficientState(clients({5, 7})));
    state.updateConnectedClients(clients({1, 2}));
    MemoryAtomList message = listOf("first message");
    state.deflate(message);
    // Client 3 arrives after the first message and lacks its history. Client 2 is in both sets and
    // can go on decoding.
    state.updateConnectedClients(clients({2, 3}));
    EXPECT_FALSE(state.hasSufficientState(clients({3})));
    EXPECT_TRUE(state.hasSufficientState(clients({2})));
    state.removeClients(clients({2}));
    EXPECT_FALSE(state.hasSufficientState(clients({2})));

    BitArray wide(hx::Point(100, 1));
    wide.Set(90, 0);
    // Client 90 lies outside the 8 places used so far. It counts as not up to date, and afterwards
    // the recorded set is 100 wide.
    EXPECT_FALSE(state.hasSufficientState(wide));
    EXPECT_EQ(state.connectedClients().width(), 100);
}

TEST(CompressState, BadInputAnswersErrors)
{
    CompressState deflater;
    deflater.initializeCompressionStates(1);
    MemoryAtomList stream = listOf(std::string(50000, 'b'));
    deflater.deflate(stream);
    deflater.flush(stream, Z_FINISH);
    stream.push_back("trailing", 8);

    CompressState inflater;
    inflater.initializeDecompressionStates(CompressState::kWindowBits);
    // Inflating replaces the list's content, so the first attempt works on a copy and leaves the
    // input for the second.
    MemoryAtomList capped(stream);
    // The data unpacks to 50000 bytes, over the limit of 10000 given here.
    EXPECT_EQ(inflater.inflate(capped, 0, 10000), hx::sl_DataContentError);
    inflater.initializeDecompressionStates(CompressState::kWindowBits);
    EXPECT_EQ(inflater.inflate(stream, 0), hx::sl_DataContentError);
    // The bytes after the stream's end cause the error, yet what was unpacked before them stays in
    // the list.
    EXPECT_EQ(stream.length(), 50000u);

    MemoryAtomList any = listOf("bytes");
    EXPECT_EQ(inflater.deflate(any), hx::dl_CompressionError) << "an inflate stream does not deflate";
    EXPECT_EQ(deflater.inflate(any, 0), hx::dl_CompressionError);
    // A call in the wrong direction leaves the message as it was.
    EXPECT_EQ(contents(any), "bytes");
}

TEST(CompressState, AFailedStartIsLoggedAndLeavesNoStream)
{
    test_support::ConsoleLog log(1);
    CompressState badLevel;
    // zlib's levels end at 9, so it refuses 12.
    EXPECT_EQ(badLevel.initializeCompressionStates(12), Z_STREAM_ERROR);
    CompressState badWindow;
    // A running stream comes first, so that the failed restart below has something to end; that is
    // the one reset counted.
    badWindow.initializeDecompressionStates(14);
    EXPECT_EQ(badWindow.initializeDecompressionStates(3), Z_STREAM_ERROR);
    for (const CompressState* state : {&badLevel, &badWindow}) {
        EXPECT_EQ(state->mode(), CompressState::NoStream);
        EXPECT_EQ(state->position(), -1);
    }
    EXPECT_EQ(badWindow.inflateResets(), 1u) << "the running stream ended";
    const std::string text = log.take();
    EXPECT_NE(text.find("deflateInit2 returned error: -2, close the stack!\n"), std::string::npos) << text;
    EXPECT_NE(text.find("inflateInit2 returned error: -2, close the stack!\n"), std::string::npos) << text;
}

TEST(CompressState, StatisticsLine)
{
    CompressState state;
    state.initializeCompressionStates(1);
    MemoryAtomList message = listOf(std::string(100, 's'));
    state.deflate(message);
    const uint32_t packed = message.length();
    // Releasing the stream counts as a reset, which gives the "1 resets" in the compressor's half
    // of the line.
    state.releaseCompressionStates();
    std::ostringstream line;
    line << state;
    EXPECT_EQ(line.str(), "in: 1 blocks with 100 bytes, out: " + std::to_string(packed) +
                              " bytes, 1 resets; decompressor: 0 blocks with 0 bytes, out: 0 bytes, 0 resets;");
}
