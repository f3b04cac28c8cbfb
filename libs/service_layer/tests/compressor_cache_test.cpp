#include "applicationsharing/CompressorCache.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"

#include "support/ByteBufferText.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

using hx::BitArray;
using hx::CompressState;
using hx::mem::MemoryAtomList;
using service::CompressorCache;

namespace {

constexpr uint32_t kCacheTestLimit = 1u << 20;

BitArray cacheClients(std::initializer_list<int> numbers)
{
    BitArray set(hx::Point(32, 1));
    for (int n : numbers)
        set.Set(n, 0);
    return set;
}

// Screen-like bytes that differ per block, so that each block adds output to the stream.
std::string cacheBlockBytes(int n)
{
    std::string bytes;
    for (int i = 0; i < 4000; ++i)
        bytes += static_cast<char>((i % 16 < 3 ? 200 : 10) + (i / 256 + n) % 7);
    return bytes;
}

struct CacheSentBlock {
    uint32_t state = 0;
    std::string packed;
    std::string plain;
};

CacheSentBlock cacheSendBlock(CompressorCache& cache, int id, const BitArray& clients, int n)
{
    CacheSentBlock sent;
    sent.plain = cacheBlockBytes(n);
    MemoryAtomList block = test_support::listOf(sent.plain);
    sent.state = 0xdeadbeef;
    EXPECT_EQ(cache.deflateBlock(id, clients, block, sent.state), hx::NoError);
    sent.packed = test_support::contents(block);
    return sent;
}

std::vector<int> cacheFollowers(const CompressState& slot)
{
    std::vector<int> numbers;
    for (int n = 0; n < slot.connectedClients().width(); ++n)
        if (slot.connectedClients().IsSet(n, 0))
            numbers.push_back(n);
    return numbers;
}

std::string cacheReceiveBlock(CompressorCache& cache, int id, const CacheSentBlock& sent)
{
    int64_t local = -2;
    EXPECT_EQ(cache.acceptBlock(id, sent.state, local), hx::NoError);
    EXPECT_EQ(local, sent.state);
    MemoryAtomList block = test_support::listOf(sent.packed);
    EXPECT_EQ(cache.inflateBlock(id, block, kCacheTestLimit), hx::NoError);
    return test_support::contents(block);
}

} // namespace

TEST(CompressorCache, AFreshCacheCountsNothingAndListsEveryCompressor)
{
    CompressorCache cache;
    cache.removeClients(cacheClients({1, 2}));
    EXPECT_EQ(cache.GetNumberCompressorReset(), 0u);
    EXPECT_EQ(cache.GetNumberDecompressorReset(), 0u);
    EXPECT_EQ(cache.GetTimeCompressingQs(), 0u);
    EXPECT_EQ(cache.GetTimeDecompressingQs(), 0u);
    for (int id = 0; id < CompressorCache::kCompressorIds; ++id) {
        EXPECT_EQ(cache.compressor(id)->mode(), CompressState::NoStream);
        EXPECT_EQ(cache.decompressor(id)->position(), -1);
    }

    std::ostringstream text;
    text << cache;
    std::string expected = " reset compressor: 0, reset decompressor: 0\n";
    for (int k = 0; k < 8; ++k)
        expected += "    compressor (" + std::to_string(k)
                    + ") in: 0 blocks with 0 bytes, out: 0 bytes, 0 resets; decompressor: 0 blocks with 0 bytes, "
                      "out: 0 bytes, 0 resets;\n";
    EXPECT_EQ(text.str(), expected);
}

// A stream goes on while everybody addressed has followed it from its start; a newcomer makes
// it start anew, and a receiver following the sender's states decodes every block.
TEST(CompressorCache, AStreamStartsAnewOnlyForAClientThatMissedPartOfIt)
{
    CompressorCache sender;
    CompressState& slot = *sender.compressor(3);

    const CacheSentBlock first = cacheSendBlock(sender, 3, cacheClients({1, 2}), 1);
    EXPECT_EQ(first.state, 0u);
    EXPECT_EQ(sender.GetNumberCompressorReset(), 0u) << "no stream ran before";
    EXPECT_EQ(cacheFollowers(slot), (std::vector<int>{1, 2}));

    const CacheSentBlock second = cacheSendBlock(sender, 3, cacheClients({1, 2, 5}), 2);
    EXPECT_EQ(second.state, 0u);
    EXPECT_EQ(sender.GetNumberCompressorReset(), 1u);
    EXPECT_EQ(cacheFollowers(slot), (std::vector<int>{1, 2, 5}));

    const CacheSentBlock third = cacheSendBlock(sender, 3, cacheClients({1}), 3);
    EXPECT_EQ(third.state, second.packed.size()) << "the position reached so far";
    EXPECT_EQ(sender.GetNumberCompressorReset(), 1u);
    EXPECT_EQ(cacheFollowers(slot), (std::vector<int>{1}));

    CompressorCache receiver;
    for (const CacheSentBlock* sent : {&first, &second, &third})
        EXPECT_EQ(cacheReceiveBlock(receiver, 3, *sent), sent->plain);
    EXPECT_EQ(receiver.GetNumberDecompressorReset(), 1u) << "the second state 0 ended a running stream";
    EXPECT_EQ(receiver.decompressor(3)->position(), static_cast<int64_t>(second.packed.size() + third.packed.size()));
}

TEST(CompressorCache, AClientThatLeftDoesNotFollowAnyStreamWhenItsIndexComesBack)
{
    CompressorCache cache;
    cacheSendBlock(cache, 1, cacheClients({1, 2}), 1);
    cacheSendBlock(cache, 5, cacheClients({2}), 2);
    cache.removeClients(cacheClients({2}));
    EXPECT_NE(cacheSendBlock(cache, 1, cacheClients({1}), 3).state, 0u) << "client 1 still follows";
    EXPECT_EQ(cacheSendBlock(cache, 5, cacheClients({2}), 4).state, 0u);
    EXPECT_EQ(cache.GetNumberCompressorReset(), 1u);
}

TEST(CompressorCache, AReceiverDecodesOnlyAtItsOwnPosition)
{
    CompressorCache sender;
    const CacheSentBlock start = cacheSendBlock(sender, 2, cacheClients({1}), 1);
    const CacheSentBlock next = cacheSendBlock(sender, 2, cacheClients({1}), 2);

    CompressorCache receiver;
    int64_t local = 0;
    EXPECT_EQ(receiver.acceptBlock(2, next.state, local), hx::hx_DoesNotMatch) << "no stream yet";
    EXPECT_EQ(local, -1);
    EXPECT_EQ(receiver.acceptBlock(2, UINT32_MAX, local), hx::hx_DoesNotMatch) << "-1 is no position";
    EXPECT_EQ(receiver.decompressor(2)->mode(), CompressState::NoStream);

    EXPECT_EQ(cacheReceiveBlock(receiver, 2, start), start.plain);
    const int64_t reached = receiver.decompressor(2)->position();
    for (uint32_t wrong : {next.state - 1, next.state + 1, 7u}) {
        EXPECT_EQ(receiver.acceptBlock(2, wrong, local), hx::hx_DoesNotMatch) << wrong;
        EXPECT_EQ(local, reached);
    }
    EXPECT_EQ(cacheReceiveBlock(receiver, 2, next), next.plain) << "a refused block leaves the stream as it was";

    // State 0 re-initialises slot 10, whatever stood there.
    EXPECT_EQ(receiver.acceptBlock(2, 0, local), hx::NoError);
    EXPECT_EQ(local, 0);
    EXPECT_TRUE(receiver.decompressor(2)->isFresh());
    EXPECT_EQ(receiver.GetNumberDecompressorReset(), 1u);
    MemoryAtomList stale = test_support::listOf(next.packed);
    EXPECT_NE(receiver.inflateBlock(2, stale, kCacheTestLimit), hx::NoError) << "a block from the middle of a stream";
}

TEST(CompressorCache, AnInflatedBlockIsCapped)
{
    CompressorCache sender;
    const CacheSentBlock big = cacheSendBlock(sender, 4, cacheClients({1}), 1);
    CompressorCache receiver;
    int64_t local = 0;
    ASSERT_EQ(receiver.acceptBlock(4, big.state, local), hx::NoError);
    MemoryAtomList block = test_support::listOf(big.packed);
    EXPECT_EQ(receiver.inflateBlock(4, block, 1000), hx::sl_DataContentError);
    EXPECT_EQ(test_support::contents(block), big.packed);
}

TEST(CompressorCache, ResetsOfSlotsWithoutAStreamAreNotCounted)
{
    CompressorCache cache;
    cacheSendBlock(cache, 1, cacheClients({1}), 1);
    cacheSendBlock(cache, 1, cacheClients({2}), 2);
    cacheSendBlock(cache, 6, cacheClients({1}), 3);
    cacheSendBlock(cache, 6, cacheClients({3}), 4);
    int64_t local = 0;
    cache.acceptBlock(5, 0, local);
    cache.acceptBlock(5, 0, local);
    EXPECT_EQ(cache.GetNumberCompressorReset(), 2u);
    EXPECT_EQ(cache.GetNumberDecompressorReset(), 1u);

    cache.compressor(6)->releaseCompressionStates();
    EXPECT_EQ(cache.GetNumberCompressorReset(), 1u);
    EXPECT_EQ(cache.compressor(6)->deflateResets(), 2u);

    cache.releaseCompressionStates();
    EXPECT_EQ(cache.GetNumberCompressorReset(), 0u);
    EXPECT_EQ(cache.GetNumberDecompressorReset(), 0u);
    EXPECT_EQ(cache.decompressor(5)->inflateResets(), 2u);
}

// Ids come from peers: one outside 0-7 names no slot and leaves every stream alone.
TEST(CompressorCache, IdsOutsideZeroToSevenAreRefusedWithoutTouchingAStream)
{
    for (int id : {-1, 8, 15, 16, INT_MIN, INT_MAX}) {
        CompressorCache cache;
        MemoryAtomList block = test_support::listOf("tile bytes");
        uint32_t state = 77;
        EXPECT_EQ(cache.deflateBlock(id, cacheClients({1}), block, state), hx::hx_WrongParameter) << id;
        EXPECT_EQ(state, 77u);
        int64_t local = 77;
        EXPECT_EQ(cache.acceptBlock(id, 0, local), hx::hx_WrongParameter) << id;
        EXPECT_EQ(local, 77);
        EXPECT_EQ(cache.inflateBlock(id, block, kCacheTestLimit), hx::hx_WrongParameter) << id;
        EXPECT_EQ(test_support::contents(block), "tile bytes");
        EXPECT_EQ(cache.compressor(id), nullptr);
        EXPECT_EQ(cache.decompressor(id), nullptr);
        for (int k = 0; k < CompressorCache::kCompressorIds; ++k) {
            EXPECT_EQ(cache.compressor(k)->mode(), CompressState::NoStream) << id;
            EXPECT_EQ(cache.decompressor(k)->mode(), CompressState::NoStream) << id;
        }
    }
}

// What a slot sends is an ordinary zlib stream with a 16 KiB window, each block complete at
// its end, so any zlib decoder follows it.
TEST(CompressorCache, ASentStreamInflatesWithPlainZlib)
{
    CompressorCache cache;
    std::vector<CacheSentBlock> blocks;
    for (int n = 0; n < 4; ++n)
        blocks.push_back(cacheSendBlock(cache, 1, cacheClients({1}), n));
    const auto header = static_cast<unsigned char>(blocks.front().packed.at(0));
    EXPECT_EQ((header >> 4) + 8, 14) << "window bits";

    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    for (const CacheSentBlock& sent : blocks) {
        std::string out(sent.plain.size() + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(sent.packed.data()));
        z.avail_in = static_cast<uInt>(sent.packed.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(inflate(&z, Z_SYNC_FLUSH), Z_OK);
        EXPECT_EQ(z.avail_in, 0u);
        out.resize(out.size() - z.avail_out);
        EXPECT_EQ(out, sent.plain);
    }
    inflateEnd(&z);
}

// The position travels as 32 bits, and 0 means a new stream: a stream that has gone past that
// range starts anew rather than send a position the receiver cannot match.
TEST(CompressorCache, AStreamPastThirtyTwoBitPositionsStartsAnew)
{
    CompressorCache cache;
    cacheSendBlock(cache, 1, cacheClients({1}), 1);
    cache.compressor(1)->stream()->total_out = (uint64_t(1) << 32) + 5;
    const CacheSentBlock after = cacheSendBlock(cache, 1, cacheClients({1}), 2);
    EXPECT_EQ(after.state, 0u);
    EXPECT_EQ(cache.GetNumberCompressorReset(), 1u);

    CompressorCache receiver;
    EXPECT_EQ(cacheReceiveBlock(receiver, 1, after), after.plain);
}
