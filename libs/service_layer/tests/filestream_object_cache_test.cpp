// The pairing of proxies by hash per RPC server and type, the shared level counter, the
// periodic trimming of cached content to 10000000 bytes (on the stepped test clock), the cache
// life cycle, and threads that trim while others pair and unpair proxies.
#include "block_device/BasicObjectProxy.h"
#include "block_device/ObjectCache.h"
#include "support/FramedNodes.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

namespace {

using service::block_device::BasicObjectProxy;
using service::block_device::ObjectCache;
using service::block_device::ObjectProxyLCI;
using test_support::FramedNode;

// A proxy whose content is a list of pieces, freed oldest first.
class PieceProxy : public BasicObjectProxy<sl::IExternizable> {
public:
    explicit PieceProxy(const std::string& hash) { mHash = hash; }
    void syncWith(const ObjectProxyLCI*) override {}
    uint32_t freeContent(uint32_t bytes) override
    {
        std::lock_guard<std::mutex> hold(mMutex);
        uint32_t freed = 0;
        while (freed < bytes && !mPieces.empty()) {
            freed += mPieces.front();
            mPieces.pop_front();
        }
        addInstanceSize(-static_cast<int64_t>(freed));
        return freed;
    }
    void hold(uint32_t bytes)
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mPieces.push_back(bytes);
        addInstanceSize(bytes);
        touch();
    }

private:
    std::mutex mMutex;
    std::deque<uint32_t> mPieces;
};

class ObjectCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts with no caches, so the check runs on this test's timer.
        ObjectCache::onShutdown(hx::LAYER_RELEASING);
        hx::time::test_clock::freeze(true);
    }
    void TearDown() override
    {
        for (auto& entry : mProxies) {
            PieceProxy* proxy = entry.second.get();
            entry.first->run([proxy] { ObjectCache::unregisterObj(proxy); });
        }
        mProxies.clear();
        ObjectCache::onShutdown(hx::LAYER_RELEASING);
        hx::time::test_clock::freeze(false);
    }
    PieceProxy* make(FramedNode& node, const std::string& hash)
    {
        SmartPtr<PieceProxy> proxy(new PieceProxy(hash));
        node.run([&] {
            node->assignObject(proxy.get());
            ObjectCache::registerObj(proxy.get());
        });
        mProxies.emplace_back(&node, proxy);
        return proxy.get();
    }

    test_support::SteppedTimer mTimer;
    const FramedNode::WhileWaiting mServeTimer = [this] { mTimer.timer().ProcessPendingCallbacks(); };
    FramedNode mA{"A", demo::testTypes(), mServeTimer};
    FramedNode mB{"B", demo::testTypes(), mServeTimer};
    std::vector<std::pair<FramedNode*, SmartPtr<PieceProxy>>> mProxies;
};

TEST_F(ObjectCacheTest, TheFirstProxyOfAHashIsItsMasterPerServerAndLaterOnesItsSlaves)
{
    PieceProxy* first = make(mA, "x");
    PieceProxy* second = make(mA, "x");
    PieceProxy* other = make(mA, "y");
    PieceProxy* elsewhere = make(mB, "x");
    EXPECT_TRUE(first->isMaster());
    EXPECT_TRUE(second->isSlave());
    EXPECT_EQ(second->getMaster(), first);
    EXPECT_EQ(first->hasSlaves(), 1u);
    EXPECT_TRUE(other->isMaster());
    EXPECT_TRUE(elsewhere->isMaster()) << "another RPC server has caches of its own";

    hx::smart_ptr::HoldAlive alive;
    EXPECT_EQ(ObjectCache::getCachedObj(alive, &*mA, first->getTypeInfo(), "x"), first);
    ObjectCache::unregisterObj(second);
    EXPECT_FALSE(second->isSlave());
    EXPECT_EQ(first->hasSlaves(), 0u);

    // A proxy that calls itself master of "x" without holding the entry takes nothing away.
    PieceProxy stranger("x");
    stranger.declareAsMaster();
    ObjectCache::unregisterObj(&stranger);
    EXPECT_EQ(ObjectCache::getCachedObj(alive, &*mA, first->getTypeInfo(), "x"), first);
    ObjectCache::unregisterObj(first);
    EXPECT_FALSE(ObjectCache::getCachedObj(alive, &*mA, first->getTypeInfo(), "x"));
    EXPECT_FALSE(ObjectCache::isEmpty(other));
}

TEST_F(ObjectCacheTest, MastersShareTheLevelCounterWhichOutlivesTheCache)
{
    PieceProxy* a = make(mA, "a");
    PieceProxy* b = make(mA, "b");
    a->hold(100);
    b->hold(50);
    EXPECT_EQ(ObjectCache::dataSize(a), 150);
    ObjectCache::unregisterObj(b);
    EXPECT_EQ(ObjectCache::dataSize(a), 100) << "a leaving master takes its size along";
    ObjectCache::onShutdown(hx::LAYER_RELEASING);
    EXPECT_FALSE(ObjectCache::isCheckRunning());
    a->hold(10); // the counter is still the master's to change
    EXPECT_EQ(a->getInstanceSize(), 110u);
    ObjectCache::getSingleton(&*mA, a->getTypeInfo());
    EXPECT_TRUE(ObjectCache::isCheckRunning()) << "the next use starts the check again";
}

TEST_F(ObjectCacheTest, AboveTheLimitTheNextCheckFreesTheLeastRecentlyUsedMastersFirst)
{
    PieceProxy* oldest = make(mA, "1");
    PieceProxy* middle = make(mA, "2");
    PieceProxy* newest = make(mA, "3");
    for (PieceProxy* proxy : {oldest, middle, newest}) {
        proxy->hold(2000000);
        proxy->hold(2000000);
        hx::time::test_clock::advance(1000000);
    }
    ASSERT_EQ(ObjectCache::dataSize(oldest), 12000000);
    mTimer.ticks(130); // one check period of 2000 ms
    EXPECT_LE(ObjectCache::dataSize(oldest), 10000000);
    EXPECT_EQ(oldest->getInstanceSize(), 2000000u);
    EXPECT_EQ(middle->getInstanceSize(), 4000000u);
    EXPECT_EQ(newest->getInstanceSize(), 4000000u);
}

TEST_F(ObjectCacheTest, TrimmingWhileOtherThreadsPairAndUnpairRunsCleanInOneLockOrder)
{
    PieceProxy* master = make(mA, "m");
    std::vector<SmartPtr<PieceProxy>> slaves;
    for (int i = 0; i < 4; ++i) {
        slaves.emplace_back(new PieceProxy("m"));
        mA.run([&] { mA->assignObject(slaves.back().get()); });
    }
    ObjectCache& cache = ObjectCache::getSingleton(master);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                PieceProxy* slave = slaves[static_cast<size_t>(t * 2 + i % 2)].get();
                ObjectCache::registerObj(slave);
                ObjectCache::unregisterObj(slave);
            }
        });
    threads.emplace_back([&] {
        while (!stop) {
            master->hold(1000);
            cache.reshapeCache(5000);
        }
    });
    threads.emplace_back([&] {
        while (!stop)
            cache.reshapeCache(0);
    });
    threads[0].join();
    threads[1].join();
    stop = true;
    threads[2].join();
    threads[3].join();
    EXPECT_EQ(master->hasSlaves(), 0u);
    for (const auto& slave : slaves)
        EXPECT_FALSE(slave->isSlave());
}

} // namespace
