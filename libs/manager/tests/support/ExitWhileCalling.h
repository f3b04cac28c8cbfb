#pragma once
// Child processes that exit while one of their threads makes a call without pause, as a thread
// that outlives main (the timer's, the pool's) may go on while exit destroys the statics: what
// the call uses must outlast them.

#include <gtest/gtest.h>

#include <functional>

namespace test_support {

// Whether a row of children each ended with exit code 0 and without a sanitizer's report: each
// makes the call once on its main thread, starts a thread that repeats it until the process
// ends, and exits with 0 once that thread is calling. Each child is a new run of this test
// program with only the current case, which it runs anew up to the same call of this helper:
// what the case does before the call is done again in each child, and no thread or state that
// earlier cases left in this process reaches it. What the children write to their standard
// error, such as the thread sanitizer's reports, shows in this process's.
testing::AssertionResult exitsWhileCalling(const std::function<void()>& call);

// Whether this process is such a child: a case that makes what outlives the process only in the
// test process (a captured output's temporary file) asks it before the call.
bool runsAsAnExitingChild();

} // namespace test_support
