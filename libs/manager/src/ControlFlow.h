#pragma once
// The process's control-flow trace table: components record that an operation ran by
// counting it in a slot of their own, with the object, the thread and the order of the trace
// among all traces. Diagnostics only; any thread, lock-free.

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace hx::debug {

struct ControlFlowTrace {
    std::atomic<uint32_t> count{0};
    std::atomic<const void*> object{nullptr};
    std::atomic<pthread_t> thread{};
    std::atomic<uint64_t> order{0};
};

constexpr int cControlFlowSlots = 256;
extern ControlFlowTrace gControlFlow[cControlFlowSlots];
// The order the next trace gets.
extern std::atomic<uint64_t> gControlCountTraces;

// Counts the slot and stores the object, the calling thread and the next order; a slot
// outside the table is ignored.
void traceControlFlow(int slot, const void* object);

} // namespace hx::debug
