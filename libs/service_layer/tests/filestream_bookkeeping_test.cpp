// The bookkeeping under the remote file streams: the request tracker that joins identical
// requests and routes answers to the waiting proxies, and the block cache with its least
// recently used freeing and its block-order assembly (on the test clock).
#include "block_device/ActionTracker.h"
#include "block_device/BlockCache.h"
#include "deflate/CompressState.h"
#include "support/ByteText.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <string>
#include <zlib.h>

namespace {

using test_support::bytes;
using test_support::text;
using service::block_device::BasicActionTracker;
using service::block_device::BlockCache;
using service::block_device::ObjectProxyLCI;
using service::block_device::RequestRecord;
using hx::mem::MemoryAtomList;

ObjectProxyLCI* proxy(uintptr_t n)
{
    return reinterpret_cast<ObjectProxyLCI*>(n * 16);
}

RequestRecord record(uintptr_t requester, int32_t sequence)
{
    return {0, proxy(requester), sequence};
}

TEST(ActionTracker, EqualKeysShareTheLargestTransactionAndSwappingEndsIt)
{
    BasicActionTracker tracker;
    uint32_t transaction = 0;
    EXPECT_FALSE(tracker.has(transaction, 7));
    tracker.insert(7, 10, record(1, 40));
    tracker.insert(7, 12, record(2, 41));
    tracker.insert(7, 12, record(3, 42));
    tracker.insert(9, 13, record(1, 43));
    ASSERT_TRUE(tracker.has(transaction, 7));
    EXPECT_EQ(transaction, 12u);

    BasicActionTracker::Actions actions;
    ASSERT_TRUE(tracker.swapActions(actions, 12));
    EXPECT_EQ(actions.first, 7u);
    ASSERT_EQ(actions.second.size(), 2u);
    EXPECT_EQ(actions.second[0].mSequence, 41);
    EXPECT_EQ(actions.second[1].mSequence, 42);
    EXPECT_FALSE(tracker.hasAction(12));
    EXPECT_FALSE(tracker.swapActions(actions, 12));
    ASSERT_TRUE(tracker.has(transaction, 7));
    EXPECT_EQ(transaction, 10u);
    EXPECT_TRUE(tracker.eraseAction(10));
    EXPECT_FALSE(tracker.has(transaction, 7));
    EXPECT_EQ(tracker.size(), 1u);
}

TEST(ActionTracker, EraseActionsClearsRequestersAndEndsTransactionsNobodyWaitsFor)
{
    struct Case {
        const char* name;
        std::set<int32_t> sequences;
        bool all;
        size_t cleared;
        std::set<int32_t> erased;
    };
    const Case cases[] = {
        {"all of requester 1", {}, true, 3, {20, 22}},
        {"only sequence 41", {41}, false, 1, {}},
        {"sequences 40 and 42", {40, 42}, false, 2, {20, 22}},
        {"an unknown sequence", {99}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BasicActionTracker tracker;
        tracker.insert(1, 20, record(1, 40));
        tracker.insert(2, 21, record(1, 41));
        tracker.insert(2, 21, record(2, 50));
        tracker.insert(3, 22, record(1, 42));
        std::set<int32_t> erased;
        EXPECT_EQ(tracker.eraseActions(proxy(1), c.all ? nullptr : &c.sequences, &erased), c.cleared);
        EXPECT_EQ(erased, c.erased);
        // The transaction another proxy still waits for stays, its cleared record skipped.
        BasicActionTracker::Actions actions;
        ASSERT_TRUE(tracker.getActions(actions, 21));
        EXPECT_EQ(actions.second[1].mRequester, proxy(2));
        EXPECT_EQ(actions.second[0].mRequester == nullptr, c.all || c.sequences.count(41));
    }
    BasicActionTracker tracker;
    tracker.insert(5, 30, record(2, 60));
    tracker.insert(5, 31, RequestRecord{});
    std::set<int32_t> erased;
    EXPECT_EQ(tracker.eraseActions(proxy(1), nullptr, &erased), 0u);
    EXPECT_EQ(erased, std::set<int32_t>{31}) << "a transaction without any requester ends too";
}

MemoryAtomList deflated(const std::string& plain)
{
    hx::CompressState state;
    state.initializeCompressionStates(1);
    MemoryAtomList list = bytes(plain);
    EXPECT_EQ(list.compress(state.stream(), Z_FINISH), hx::NoError);
    return list;
}

class BlockCacheTest : public ::testing::Test {
protected:
    void SetUp() override { hx::time::test_clock::freeze(true); }
    void TearDown() override { hx::time::test_clock::freeze(false); }
    static void later() { hx::time::test_clock::advance(5000); }
    BlockCache mCache;
};

TEST_F(BlockCacheTest, PiecesAppendUntilCompleteAndAStartReplacesTheBlockButNotTheTotal)
{
    mCache.append(3, bytes("ab"), false, true, false);
    mCache.append(3, bytes("cd"), false, false, true);
    ASSERT_TRUE(mCache.find(3));
    EXPECT_EQ(text(mCache.find(3)->mContent), "abcd");
    EXPECT_TRUE(mCache.find(3)->mComplete);
    mCache.append(3, bytes("x"), false, true, false);
    EXPECT_EQ(text(mCache.find(3)->mContent), "x");
    EXPECT_FALSE(mCache.find(3)->mComplete);
    EXPECT_EQ(mCache.total(), 5u);
    EXPECT_EQ(mCache.clear(), 5u);
    EXPECT_EQ(mCache.total(), 0u);
    EXPECT_FALSE(mCache.find(3));
}

TEST_F(BlockCacheTest, FreeContentDropsCompleteChunksLeastRecentlyUsedFirst)
{
    mCache.append(0, bytes("old"), false, true, true);
    later();
    mCache.append(1, bytes("new!"), false, true, true);
    later();
    mCache.append(2, bytes("part"), false, true, false);
    later();
    mCache.touch(0); // block 0 is now the most recently used
    EXPECT_EQ(mCache.freeContent(1), 4u);
    EXPECT_FALSE(mCache.find(1));
    EXPECT_TRUE(mCache.find(0));
    EXPECT_EQ(mCache.freeContent(100), 3u) << "the incomplete chunk is skipped";
    EXPECT_TRUE(mCache.find(2));
    EXPECT_EQ(mCache.freeContent(100), 0u);
    EXPECT_EQ(mCache.total(), 4u);
    EXPECT_EQ(BlockCache().freeContent(10), 0u);
}

TEST_F(BlockCacheTest, MoveAssemblesInBlockOrderInflatingAndEmptiesTheCache)
{
    mCache.append(2, deflated("cc"), true, true, true);
    mCache.append(0, bytes("aa"), false, true, true);
    mCache.append(1, deflated("bb"), true, true, true);
    MemoryAtomList out;
    EXPECT_EQ(mCache.move(out), hx::NoError);
    EXPECT_EQ(text(out), "aabbcc");
    EXPECT_EQ(mCache.size(), 0u);
    EXPECT_EQ(mCache.total(), 0u);
}

TEST_F(BlockCacheTest, ABlockThatInflatesBeyondOneChunkOrIsNoStreamIsRefused)
{
    // 1 MiB of zeros deflates to about 1 KiB: a bomb for a 64 KiB block.
    mCache.append(0, deflated(std::string(1 << 20, '\0')), true, true, true);
    MemoryAtomList out;
    EXPECT_EQ(mCache.move(out), hx::sl_DataContentError);
    EXPECT_TRUE(out.empty());

    mCache.append(0, bytes("not zlib"), true, true, true);
    EXPECT_NE(mCache.move(out), hx::NoError);
    EXPECT_TRUE(out.empty());

    mCache.append(0, deflated(std::string(BlockCache::cChunkSize, 'x')), true, true, true);
    EXPECT_EQ(mCache.move(out), hx::NoError);
    EXPECT_EQ(out.length(), BlockCache::cChunkSize);
}

} // namespace
