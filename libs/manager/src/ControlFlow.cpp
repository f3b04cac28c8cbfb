/*
 * Counts calls per slot and keeps the latest object, thread and place in one order across slots.
 */
#include "ControlFlow.h"

namespace hx::debug {

ControlFlowTrace gControlFlow[cControlFlowSlots];
std::atomic<uint64_t> gControlCountTraces{0};

void traceControlFlow(int slot, const void* object)
{
    if (slot < 0 || slot >= cControlFlowSlots)
        return;
    ControlFlowTrace& trace = gControlFlow[slot];
    trace.count.fetch_add(1);
    trace.object.store(object);
    trace.thread.store(pthread_self());
    // The first accepted call stores 0, the next 1, whatever their slots.
    trace.order.store(gControlCountTraces.fetch_add(1));
}

} // namespace hx::debug
