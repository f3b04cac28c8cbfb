#include "mem/CachingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(CachingAllocator, ThreadsShareOnePoolSafely)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            std::vector<Pooled<3>*> objects;
            for (int round = 0; round < 50; ++round) {
                for (int i = 0; i < 20; ++i)
                    objects.push_back(new Pooled<3>);
                for (auto* object : objects)
                    delete object;
                objects.clear();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(Pooled<3>::pool().chunksHeld(), 2);
}
