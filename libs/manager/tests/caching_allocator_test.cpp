#include "mem/CachingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using hx::mem::CachingAllocator;

namespace {

// Slot of 56 + 12 -> 72 bytes: a 720-byte chunk holds 10 of them.
template <int Tag> struct Pooled : CachingAllocator<Pooled<Tag>, 2, 720> {
    char payload[56];
};

struct Bigger : Pooled<9> {
    char more[100];
};

} // namespace

TEST(CachingAllocator, SlotGeometry)
{
    auto& pool = Pooled<0>::pool();
    EXPECT_EQ(pool.slotSize(), 72u);
    EXPECT_EQ(pool.elementsPerChunk(), 10);
    Pooled<0>::operator delete(nullptr); // nothing happens
    EXPECT_EQ(pool.chunksHeld(), 0);
}

TEST(CachingAllocator, FreedEarlierSlotIsReusedFirst)
{
    std::vector<Pooled<1>*> objects;
    for (int i = 0; i < 5; ++i)
        objects.push_back(new Pooled<1>);
    std::set<std::uintptr_t> addresses;
    for (auto* object : objects) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(object) % 8, 0u);
        addresses.insert(reinterpret_cast<std::uintptr_t>(object));
    }
    EXPECT_EQ(addresses.size(), 5u);
    Pooled<1>* second = objects[1];
    delete second;
    auto* again = new Pooled<1>;
    EXPECT_EQ(again, second);
    objects[1] = again;
    for (auto* object : objects)
        delete object;
}

TEST(CachingAllocator, WhollyFreeChunkReturnsOnlyWithEnoughSpareSlots)
{
    auto& pool = Pooled<2>::pool();
    std::vector<Pooled<2>*> objects;
    for (int i = 0; i < 40; ++i) // four chunks of ten
        objects.push_back(new Pooled<2>);
    EXPECT_EQ(pool.chunksHeld(), 4);
    // Free chunk 0 completely: 10 free slots are not more than 2 x 10, so it stays.
    for (int i = 0; i < 10; ++i)
        delete objects[i];
    EXPECT_EQ(pool.chunksHeld(), 4);
    // Free chunk 1 and 2: once more than 20 slots are free a wholly free chunk goes back.
    for (int i = 10; i < 30; ++i)
        delete objects[i];
    EXPECT_EQ(pool.chunksHeld(), 3);
    EXPECT_EQ(pool.freeSlots(), 20);
    // Allocation reaches the row without chunk again once the free slots are used up.
    for (int i = 0; i < 30; ++i)
        objects[i] = new Pooled<2>;
    EXPECT_EQ(pool.chunksHeld(), 4);
    for (auto* object : objects)
        delete object;
}

TEST(CachingAllocator, DerivedLargerObjectsComeFromTheHeap)
{
    auto* object = new Bigger;
    object->more[99] = 1;
    delete static_cast<Bigger*>(object);
    EXPECT_EQ(Pooled<9>::pool().chunksHeld(), 0);
}

// Four threads, each making `batch` objects and freeing them again, `rounds` times.
template <class Object> void makeAndFreeOnFourThreads(int rounds, int batch)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([rounds, batch] {
            std::vector<Object*> objects;
            for (int round = 0; round < rounds; ++round) {
                for (int i = 0; i < batch; ++i)
                    objects.push_back(new Object);
                for (auto* object : objects)
                    delete object;
                objects.clear();
            }
        });
    for (auto& thread : threads)
        thread.join();
}

TEST(CachingAllocator, ThreadsShareOnePoolSafely)
{
    makeAndFreeOnFourThreads<Pooled<3>>(50, 20);
    EXPECT_LE(Pooled<3>::pool().chunksHeld(), 2);
}

namespace {

// Slot of 72 bytes: a chunk of 128 of them, of which a thread keeps up to 32.
template <int Tag> struct Cached : CachingAllocator<Cached<Tag>, 2, 72 * 128> {
    char payload[56];
};

// Frees its object when the thread's objects die, after the thread's caches went back
// (it was made first, so it dies last).
template <int Tag> struct FreedAtThreadEnd {
    ~FreedAtThreadEnd() { delete object; }
    Cached<Tag>* object = nullptr;
};

} // namespace

TEST(CachingAllocator, OnlyPoolsOfManySlotsPerChunkKeepSlotsInTheirThreads)
{
    EXPECT_EQ(Pooled<0>::pool().cachedSlotsLimit(), 0);
    EXPECT_EQ(Cached<0>::pool().cachedSlotsLimit(), 32);
    using HalfChunks = CachingAllocator<Cached<0>, 2, 72 * 64>;
    EXPECT_EQ(HalfChunks::pool().cachedSlotsLimit(), 16);
}

TEST(CachingAllocator, AThreadReusesTheSlotsItFreedAndGivesThemBackWhenItEnds)
{
    auto& pool = Cached<1>::pool();
    std::thread([&pool] {
        auto* first = new Cached<1>;
        // The thread took half its cache's worth in one go; what it keeps counts as free.
        EXPECT_EQ(pool.keptSlots(), 15);
        EXPECT_EQ(pool.freeSlots(), 127);
        delete first;
        auto* again = new Cached<1>;
        EXPECT_EQ(again, first);
        std::vector<Cached<1>*> objects;
        for (int i = 0; i < 100; ++i)
            objects.push_back(new Cached<1>);
        EXPECT_EQ(pool.freeSlots(), pool.chunksHeld() * 128 - 101);
        delete again;
        for (auto* object : objects)
            delete object;
        EXPECT_GT(pool.keptSlots(), 0);
        EXPECT_LE(pool.keptSlots(), 32);
        EXPECT_EQ(pool.freeSlots(), pool.chunksHeld() * 128);
    }).join();
    EXPECT_EQ(pool.keptSlots(), 0);
    EXPECT_EQ(pool.freeSlots(), pool.chunksHeld() * 128);
    EXPECT_EQ(pool.chunksHeld(), 1);
}

TEST(CachingAllocator, SlotsFreedOnAnotherThreadAndAtTheThreadsEndAllReturn)
{
    auto& pool = Cached<2>::pool();
    std::vector<Cached<2>*> made;
    std::thread([&made] {
        static thread_local FreedAtThreadEnd<2> late;
        late.object = new Cached<2>;
        for (int i = 0; i < 1000; ++i)
            made.push_back(new Cached<2>);
    }).join();
    std::thread([&made] {
        for (auto* object : made)
            delete object;
    }).join();
    EXPECT_EQ(pool.keptSlots(), 0);
    EXPECT_EQ(pool.freeSlots(), pool.chunksHeld() * 128);
    EXPECT_LE(pool.chunksHeld(), 2);
}

TEST(CachingAllocator, ThreadsMakingAndFreeingByTurnsShareACachedPoolSafely)
{
    makeAndFreeOnFourThreads<Cached<3>>(200, 50);
    auto& pool = Cached<3>::pool();
    EXPECT_EQ(pool.keptSlots(), 0);
    EXPECT_EQ(pool.freeSlots(), pool.chunksHeld() * 128);
}

namespace {

struct CachedBigger : Cached<7> {
    char more[100];
};

} // namespace

// A larger derived object is never handed a slot nor kept as one, also by a pool whose
// threads keep slots: it would spill into its neighbours, and its heap block would reach the
// bit grid once the cache went back.
TEST(CachingAllocator, DerivedLargerObjectsOfAPoolThatKeepsSlotsComeFromTheHeap)
{
    auto& pool = Cached<7>::pool();
    std::thread([&pool] {
        auto* small = new Cached<7>;
        std::vector<CachedBigger*> bigger;
        for (int i = 0; i < 40; ++i) {
            bigger.push_back(new CachedBigger);
            std::memset(bigger.back()->more, i, sizeof bigger.back()->more);
        }
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(bigger[i]->more[99], char(i)) << i;
        for (auto* object : bigger)
            delete object;
        delete small;
        EXPECT_EQ(pool.keptSlots(), 16);
    }).join();
    EXPECT_EQ(pool.keptSlots(), 0);
    EXPECT_EQ(pool.freeSlots(), pool.chunksHeld() * 128);
}

// The object dies after the thread's caches went back, on a pool the thread had not used
// before: it goes to the pool, as nothing would give a cache opened now back.
TEST(CachingAllocator, AnObjectFreedAfterTheThreadsCachesWentBackGoesToItsPool)
{
    auto& pool = Cached<8>::pool();
    Cached<8>* object = nullptr;
    std::thread([&object] { object = new Cached<8>; }).join();
    std::thread([object] {
        static thread_local FreedAtThreadEnd<8> late;
        late.object = object;
        delete new Cached<9>;
    }).join();
    EXPECT_EQ(pool.keptSlots(), 0);
    EXPECT_EQ(pool.freeSlots(), pool.chunksHeld() * 128);
}

// A thread's cache leaves the pool's count with the thread: one thread after another, each
// counts its own slots only.
TEST(CachingAllocator, ThreadsOneAfterAnotherCountOnlyTheSlotsTheyKeep)
{
    auto& pool = Cached<10>::pool();
    for (int round = 0; round < 3; ++round)
        std::thread([&pool] {
            auto* object = new Cached<10>;
            EXPECT_EQ(pool.keptSlots(), 15);
            delete object;
        }).join();
    EXPECT_EQ(pool.keptSlots(), 0);
}
