#pragma once
// Counts every heap allocation of a benchmark program: include it in exactly one source file
// of the program, which then replaces the global allocation functions.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench_support {
inline std::atomic<uint64_t> gAllocations{0};
} // namespace bench_support

void* operator new(std::size_t size)
{
    bench_support::gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    bench_support::gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
