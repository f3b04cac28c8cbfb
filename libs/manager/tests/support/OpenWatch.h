#pragma once
// Whether anyone opened what lies at a name, for tests of code that must only look at a FIFO or
// a device file: opening a FIFO lets a writer waiting at it go on, a device may act on an open.

#include <string>

namespace test_support {

// Watches what lies at the name, from now on, for opens by any process: give it a name of the
// test's own, as every open of the same file counts.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& name);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Whether it was opened since the watch began or since the last call; an open is counted as
    // it happens, so a finished call that opened it is always seen.
    bool opened();

private:
    int mEvents;
};

} // namespace test_support
