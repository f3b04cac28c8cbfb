#pragma once
// The most this test process has held in memory so far, in KiB: a step that decodes or keeps
// far more than it should shows as a rise of the peak around it.

#include <sys/resource.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define MELKO_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MELKO_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef MELKO_TEST_ADDRESS_SANITIZER
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* block);
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
}
#endif

namespace test_support {

// The process's peak as /proc tells it ("VmHWM"), which a reset lowers; getrusage's, which keeps
// the peak of threads that have ended, where /proc cannot be read.
inline long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Sets the process's peak back to what it holds now; the peak then.
inline long resetPeakResidentKiB()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return peakResidentKiB();
}

#ifdef MELKO_TEST_ADDRESS_SANITIZER
namespace heap_rise {

inline std::atomic<bool> following{false};
inline std::atomic<long long> inUse{0};
inline std::atomic<long long> most{0};

inline void onMalloc(const volatile void*, size_t size)
{
    if (!following.load(std::memory_order_relaxed))
        return;
    const long long now = inUse.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
}

inline void onFree(const volatile void* block)
{
    if (block && following.load(std::memory_order_relaxed))
        inUse.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(block)));
}

} // namespace heap_rise
#endif

// How far the memory in use rose above its level at the start while the step ran, in KiB.
// The address sanitizer keeps freed blocks resident in its quarantine, so there the resident
// peak would also count what the step allocated and freed again, and by an amount that depends
// on the cases that ran before in the process: its own count of the blocks in use is followed
// instead (a block the step frees lowers it, one it keeps or holds at its height raises it).
inline long memoryRiseKiBDuring(const std::function<void()>& step)
{
#ifdef MELKO_TEST_ADDRESS_SANITIZER
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(&heap_rise::onMalloc, &heap_rise::onFree) != 0;
    if (installed) {
        heap_rise::inUse = 0;
        heap_rise::most = 0;
        heap_rise::following = true;
        step();
        heap_rise::following = false;
        return static_cast<long>(heap_rise::most.load() / 1024);
    }
#endif
    // A peak an earlier case of the process reached would hide the step's own: the kernel lets
    // the process set its peak back to what it holds now.
    const long before = resetPeakResidentKiB();
    step();
    return peakResidentKiB() - before;
}

} // namespace test_support
