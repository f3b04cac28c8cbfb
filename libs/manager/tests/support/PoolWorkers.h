#pragma once
// The workers of the process-wide pool. The pool adds a worker whenever work comes while all
// of its workers are busy and keeps it (up to its maximum), so a count of a process's threads
// that must not grow leaves them out: how many there are depends on how work overlapped.

#include "threading/ThreadPool.h"

#include <cstddef>

namespace test_support {

inline size_t poolWorkers()
{
    hx::threading::ThreadPool* pool = hx::threading::ThreadPool::GetSingletonPtr();
    if (!pool)
        return 0;
    const auto workers = pool->NumberThreads();
    return workers.first + workers.second;
}

} // namespace test_support
