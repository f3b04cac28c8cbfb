#include "manager.h"

#include "support/ExitWhileCalling.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Held : hx::ISingleton<Held> {
    explicit Held(int v = 0) : value(v) {}
    int value;
};

struct Failing : hx::ISingleton<Failing> {
    Failing() { throw std::runtime_error("no"); }
};

} // namespace

TEST(SingletonTest, CreatedOnDemandOnceAndStamped)
{
    hx::gCountManagerInitializations = 3;
    Held* first = Held::GetDynamicSingletonPtr(7);
    EXPECT_EQ(Held::GetDynamicSingletonPtr(9), first);
    EXPECT_EQ(first->value, 7);
    EXPECT_TRUE(Held::IsDynamic());
    EXPECT_EQ(Held::GetSingletonInitCount(), 3);

    Held::ReleaseSingleton();
    EXPECT_EQ(Held::GetSingletonPtr(), nullptr);
    hx::gCountManagerInitializations = 4;
    EXPECT_EQ(Held::GetDynamicSingletonPtr()->value, 0);
    EXPECT_EQ(Held::GetSingletonInitCount(), 4);
    Held::ReleaseSingleton();
    hx::gCountManagerInitializations = 0;
}

TEST(SingletonTest, DirectConstructionRegistersTheFirstOnly)
{
    {
        Held first(1);
        EXPECT_EQ(Held::GetSingletonPtr(), &first);
        EXPECT_FALSE(Held::IsDynamic());
        EXPECT_EQ(Held::GetSingletonInitCount(), 0);
        Held second(2);
        EXPECT_EQ(Held::GetSingletonPtr(), &first);
    }
    EXPECT_EQ(Held::GetSingletonPtr(), nullptr); // no dangling singleton
}

TEST(SingletonTest, FailedCreationLeavesNoSingleton)
{
    EXPECT_THROW(Failing::GetDynamicSingletonPtr(), std::runtime_error);
    EXPECT_EQ(Failing::GetSingletonPtr(), nullptr);
}

// A thread that outlives main (the timer's, whose calls may release the last hold of an object
// that asks for the timer as it goes) may still ask for a singleton while exit destroys the
// process's statics: the process ends as it should instead of aborting on a destroyed lock.
TEST(SingletonTest, AThreadAskingDuringExitLetsTheProcessEnd)
{
    EXPECT_TRUE(test_support::exitsWhileCalling([] { Held::GetDynamicSingletonPtr(1); }));
}
