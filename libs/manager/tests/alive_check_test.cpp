/*
 * Checks that the life sign ends for the existing copies when the owner is destroyed or calls
 * release, and that a copy taken afterwards starts out dead.
 */
#include "smart_ptr/AliveCheck.h"

#include <gtest/gtest.h>

#include <memory>

TEST(AliveCheckTest, CopiesExpireWhenTheOwnerGoesAndNeverKeepItAlive)
{
    // Held on the heap so that the owner can be destroyed while both copies stay in scope.
    auto owner = std::make_unique<hx::AliveCheck>();
    hx::AliveCheck copy(*owner);
    hx::AliveCheck copyOfCopy(copy);
    EXPECT_TRUE(owner->isAlive());
    EXPECT_TRUE(copy.isAlive());
    EXPECT_TRUE(copyOfCopy.isAlive());

    owner.reset();
    EXPECT_FALSE(copy.isAlive());
    EXPECT_FALSE(copyOfCopy.isAlive());

    // A copy made from a copy after the owner is gone is gone too.
    hx::AliveCheck late(copy);
    EXPECT_FALSE(late.isAlive());
}

TEST(AliveCheckTest, ReleaseEndsTheLifeSignBeforeDestruction)
{
    hx::AliveCheck owner;
    hx::AliveCheck copy(owner);
    owner.release();
    EXPECT_FALSE(owner.isAlive());
    EXPECT_FALSE(copy.isAlive());
}
