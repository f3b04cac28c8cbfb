#pragma once
// A process out of descriptors, for tests that show what a socket, pipe or event loop that
// cannot be made does to its caller.

#include <sys/resource.h>

#include <vector>

namespace test_support {

// While it lives, this process has no descriptor left: its limit is the highest one open, and
// copies fill every free number below. The descriptors and the limit are given back at its end.
class NoDescriptorsLeft {
public:
    NoDescriptorsLeft();
    ~NoDescriptorsLeft() { giveBack(); }
    NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
    NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;

    // Closes the copies and restores the limit before the end of the object's life.
    void giveBack();

private:
    rlimit mLimit{};
    bool mLowered = false;
    std::vector<int> mCopies;
};

} // namespace test_support
