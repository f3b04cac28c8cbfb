#pragma once
// The process limit at which no thread can be made, for the child processes of tests that show
// what a thread that cannot be made does to its caller.

#include <sys/resource.h>

namespace test_support {

// Makes the process one the process limit binds: root passes the limit, so a process of root
// becomes nobody, for good (only a child process that plays its part may call it). False when it
// could not.
bool bindToTheProcessLimit();

// While it is taken, the soft process limit is 0, so that no thread can be made; the hard limit
// stays, so that the soft one can be given back.
class NoNewThreads {
public:
    NoNewThreads();
    ~NoNewThreads() { lift(); }
    NoNewThreads(const NoNewThreads&) = delete;
    NoNewThreads& operator=(const NoNewThreads&) = delete;

    bool taken() const { return mTaken; }
    // Gives the soft limit back: threads can be made again.
    void lift();

private:
    rlimit mBefore{};
    bool mTaken = false;
};

} // namespace test_support
