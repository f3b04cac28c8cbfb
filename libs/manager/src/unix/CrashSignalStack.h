#pragma once
// The alternate signal stack of one thread: while it lives, a signal handler of the thread
// runs on a stack of its own, so a stack overflow still reaches the crash report. Every thread
// the runtime starts holds one for the whole of its body (made first, ended last, on that
// thread); whatever alternate stack the thread had before comes back at the end.

#include <csignal>
#include <cstddef>

namespace hx::basic_service {

class CrashSignalStack {
public:
    static constexpr size_t cSize = 64 * 1024;

    CrashSignalStack();
    ~CrashSignalStack();
    CrashSignalStack(const CrashSignalStack&) = delete;
    CrashSignalStack& operator=(const CrashSignalStack&) = delete;

private:
    void* mStack = nullptr; // null when no stack could be mapped or installed
    stack_t mPrevious{};
};

} // namespace hx::basic_service
