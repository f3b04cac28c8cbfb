#pragma once
// What the tests of program starts look at in a started process: the descriptors it holds and
// the program it runs, read from /proc.

#include <string>
#include <vector>

namespace test_support {

// The numbers of the descriptors the process holds.
std::vector<int> descriptorsOf(long processId);

// Whether the process runs the program of that file name, after up to 5 s: a forked child has
// its parent's descriptors until it has replaced its program.
bool becomes(long processId, const std::string& name);

// A loopback listening socket without close-on-exec, as a library may leave its sockets; the
// caller closes it.
int inheritableListener();

} // namespace test_support
