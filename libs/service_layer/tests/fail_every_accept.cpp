// Runs a program all of whose accepts fail with an error number, as under a filter of its calls
// or a security hook that lasts: fail_every_accept ERRNO PROGRAM [ARGUMENT...]. Ends with 77 when
// this system lets no process filter its own calls, 64 on a bad command line.
#include "support/FilteredCalls.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3 || std::atoi(argv[1]) <= 0) {
        std::fputs("usage: fail_every_accept ERRNO PROGRAM [ARGUMENT...]\n", stderr);
        return 64;
    }
    if (!test_support::failEveryAccept(std::atoi(argv[1])))
        return test_support::cNoCallFilter;
    ::execv(argv[2], argv + 2);
    std::perror(argv[2]);
    return 127;
}
