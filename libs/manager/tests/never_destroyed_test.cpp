// The statics that exit leaves in place: a value whose type is made at compile time stays so,
// and so is there before any static constructor of the process runs.
#include "tools/NeverDestroyed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// The build fails when either would be made only as the process starts.
__constinit hx::tools::NeverDestroyed<std::mutex> gKeptMutex;
__constinit hx::tools::NeverDestroyed<std::atomic<int>> gKeptCount;

} // namespace

TEST(NeverDestroyed, AValueMadeAtCompileTimeIsThereFromTheStart)
{
    const std::lock_guard<std::mutex> hold(gKeptMutex.value);
    EXPECT_EQ(gKeptCount.value.fetch_add(1), 0);
}
