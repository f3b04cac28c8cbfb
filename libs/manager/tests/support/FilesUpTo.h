#pragma once
// A disk that is full past a size, for tests of writers that must report a failed write: while
// it lives, the files of this process may not grow beyond the size (a write past it fails with
// EFBIG, SIGXFSZ ignored).

#include <csignal>
#include <cstddef>
#include <sys/resource.h>

namespace test_support {

class FilesUpTo {
public:
    explicit FilesUpTo(std::size_t size) : mSignal(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &mLimit);
        const rlimit full{static_cast<rlim_t>(size), mLimit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &full);
    }
    ~FilesUpTo()
    {
        ::setrlimit(RLIMIT_FSIZE, &mLimit);
        std::signal(SIGXFSZ, mSignal);
    }
    FilesUpTo(const FilesUpTo&) = delete;
    FilesUpTo& operator=(const FilesUpTo&) = delete;

private:
    rlimit mLimit{};
    sighandler_t mSignal;
};

} // namespace test_support
