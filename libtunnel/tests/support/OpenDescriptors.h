// Which descriptors a test opened, and which of them a program started now would inherit.
#pragma once

#include <set>
#include <vector>

namespace tx::test {

// The descriptors open in this process, among the first thousand numbers.
std::set<int> openDescriptors();

// What was opened since an earlier `openDescriptors()`: how many of the new descriptors are
// sockets, and those without close-on-exec.
struct OpenedSince {
    int sockets = 0;
    std::vector<int> inherited;
};
OpenedSince openedSince(const std::set<int>& before);

} // namespace tx::test
