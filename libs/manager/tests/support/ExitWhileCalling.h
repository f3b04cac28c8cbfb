#pragma once
// A child process that exits while one of its threads makes a call without pause, as a thread
// that outlives main (the timer's, the pool's) may go on while exit destroys the statics: what
// the call uses must outlast them.

#include <gtest/gtest.h>

#include <functional>

namespace test_support {

// Whether the child ended with exit code 0: it makes the call once on its main thread, starts a
// thread that repeats it until the process ends, and exits with 0.
testing::AssertionResult exitsWhileCalling(const std::function<void()>& call);

} // namespace test_support
