// Runs a program all of whose accepts fail with an error number, as under a filter of its calls
// or a security hook that lasts, or with --first only its first one, as for a client lost before
// it was taken, which must cost the next client no pause: with --first the program is killed at
// its first pause. fail_every_accept [--first] ERRNO PROGRAM [ARGUMENT...]. Ends with 77 when
// this system lets no process filter its own calls, 64 on a bad command line.
#include "support/FilteredCalls.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const bool first = argc > 1 && std::strcmp(argv[1], "--first") == 0;
    char** arguments = argv + (first ? 1 : 0);
    if (argc - (first ? 1 : 0) < 3 || std::atoi(arguments[1]) <= 0) {
        std::fputs("usage: fail_every_accept [--first] ERRNO PROGRAM [ARGUMENT...]\n", stderr);
        return 64;
    }
    const int error = std::atoi(arguments[1]);
    if (!(first ? test_support::failFirstAccept(error) && test_support::killAtFirstPause()
                : test_support::failEveryAccept(error)))
        return test_support::cNoCallFilter;
    ::execv(arguments[2], arguments + 2);
    std::perror(arguments[2]);
    return 127;
}
