// Runs a program all of whose accepts fail with an error number, as under a filter of its calls
// or a security hook that lasts, or with --first only its first one, as for a client lost before
// it was taken, which must cost the next client no pause: with --first the program is killed at
// its first pause (but in the thread sanitizer's build). fail_every_accept [--first] ERRNO PROGRAM [ARGUMENT...]. Ends with 77 when
// this system lets no process filter its own calls, 64 on a bad command line.
#include "support/FilteredCalls.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The thread sanitizer's runtime pauses in a thread of its own in every program of that build,
// which the filter would kill: there the first pause goes unwatched.
bool killedAtFirstPause()
{
#if defined(__SANITIZE_THREAD__)
    return true;
#else
    return test_support::killAtFirstPause();
#endif
}

} // namespace

int main(int argc, char** argv)
{
    const bool first = argc > 1 && std::strcmp(argv[1], "--first") == 0;
    char** arguments = argv + (first ? 1 : 0);
    if (argc - (first ? 1 : 0) < 3 || std::atoi(arguments[1]) <= 0) {
        std::fputs("usage: fail_every_accept [--first] ERRNO PROGRAM [ARGUMENT...]\n", stderr);
        return 64;
    }
    const int error = std::atoi(arguments[1]);
    if (!(first ? test_support::failFirstAccept(error) && killedAtFirstPause()
                : test_support::failEveryAccept(error)))
        return test_support::cNoCallFilter;
    ::execv(arguments[2], arguments + 2);
    std::perror(arguments[2]);
    return 127;
}
