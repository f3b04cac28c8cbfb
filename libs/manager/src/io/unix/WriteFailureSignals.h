#pragma once
// Two signals end a program by default where one of its writes fails: SIGPIPE when a pipe's or
// socket's reader has gone (a standard output piped into a reader that closed), SIGXFSZ when a
// file would grow past the file-size limit (a log under "ulimit -f"). Ignored, such writes fail
// with EPIPE or EFBIG, which their callers handle as any failed write. An exec keeps ignored
// signals, so a child puts their defaults back before it runs a program. Header only, for the
// helper programs that link no library of the product.

#include <csignal>

namespace hx::io {

inline constexpr int kWriteFailureSignals[] = {SIGPIPE, SIGXFSZ};

// To be called first in main, before any thread or log exists.
inline void ignoreWriteFailureSignals()
{
    for (int signal : kWriteFailureSignals)
        std::signal(signal, SIG_IGN);
}

// Between fork and exec: the program started gets the default dispositions it may rely on.
// Async-signal-safe.
inline void restoreWriteFailureSignals()
{
    for (int signal : kWriteFailureSignals)
        std::signal(signal, SIG_DFL);
}

} // namespace hx::io
