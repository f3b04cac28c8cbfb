#include "unix/CrashSignalStack.h"

#include <sys/mman.h>

namespace hx::basic_service {

CrashSignalStack::CrashSignalStack()
{
    void* stack = mmap(nullptr, cSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
        return;
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = cSize;
    if (sigaltstack(&alternate, &mPrevious) != 0) {
        munmap(stack, cSize);
        return;
    }
    mStack = stack;
}

CrashSignalStack::~CrashSignalStack()
{
    if (!mStack)
        return;
    // A runtime below us (a sanitizer) may free the stack it finds at thread end: it must
    // find its own again, or none.
    sigaltstack(&mPrevious, nullptr);
    munmap(mStack, cSize);
}

} // namespace hx::basic_service
