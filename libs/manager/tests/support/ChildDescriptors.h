#pragma once
// What the tests of program starts look at in a started process: the descriptors it holds and
// the program it runs, read from /proc.

#include <string>

namespace test_support {

// Whether the process runs the program of that file name, after up to 5 s: a forked child has
// its parent's descriptors until it has replaced its program.
bool becomes(long processId, const std::string& name);

// Whether the process holds no descriptor beyond its standard streams, after up to 5 s: the
// kernel names the new program before it closes the close-on-exec descriptors, and the
// program's loader opens its libraries for a moment, so a held descriptor counts only when it
// stays.
bool holdsOnlyStandardStreams(long processId);

// A loopback listening socket without close-on-exec, as a library may leave its sockets; the
// caller closes it.
int inheritableListener();

} // namespace test_support
