/*
 * Hands each thread its own context, normally by checking a thread-local binding against a
 * generation counter without taking the lock. On a miss, current() connects to the thread event
 * and calls ManageThreadStates for its own thread, which finds or inserts the map entry and fills
 * the binding. Exit raises the generation because it can reset only its own thread's binding.
 */
#include "presentation/ThreadSpecificSerializationContext.h"

#include "presentation/SerializationContext.h"
#include "delegate/Signals.h"
#include "threading/Locks.h"

#include <atomic>
#include <map>
#include <mutex>

namespace sl {

namespace {

using ContextMap = hx::threading::CreateLockableType<std::map<pthread_t, SerializationContext>>;

// Never destroyed: threads may still end, and objects still be made, during process exit.
ContextMap& contexts()
{
    static ContextMap* map = new ContextMap();
    return *map;
}

// Raised by Exit: a binding of an older generation points at a destroyed context.
std::atomic<uint64_t> gGeneration{1};
std::atomic<int> gInitCalls{0};

// Generation 0 matches no live generation, since the counter starts at 1.
struct Binding {
    uint64_t generation = 0;
    SerializationContext* context = nullptr;
};
thread_local Binding tBinding;

void followThreadEvent()
{
    static std::once_flag connected;
    std::call_once(connected,
                   [] { hx::threading::GetThreadEvent().connect(&ThreadSpecificSerializationContext::ManageThreadStates); });
}

} // namespace

SerializationContext* ThreadSpecificSerializationContext::current()
{
    if (tBinding.context && tBinding.generation == gGeneration.load(std::memory_order_acquire))
        return tBinding.context;
    followThreadEvent();
    ManageThreadStates(pthread_self(), hx::threading::Thread::Running);
    return tBinding.context;
}

// The address of a std::map element survives inserts and erasures of other keys, so a bound
// pointer stays good while other threads come and go.
void ThreadSpecificSerializationContext::ManageThreadStates(pthread_t thread, hx::threading::Thread::State state)
{
    ContextMap& map = contexts();
    hx::threading::LockableGuard guard(&map);
    const bool self = pthread_equal(thread, pthread_self()) != 0;
    if (state == hx::threading::Thread::Running) {
        SerializationContext& context = map.try_emplace(thread).first->second;
        // tBinding is the caller's own, so an event about another thread must leave it alone.
        if (self)
            tBinding = Binding{gGeneration.load(), &context};
    } else if (state == hx::threading::Thread::Finished) {
        map.erase(thread);
        if (self)
            tBinding = Binding{};
    }
}

void ThreadSpecificSerializationContext::Init()
{
    ++gInitCalls;
    followThreadEvent();
}

void ThreadSpecificSerializationContext::Exit()
{
    ContextMap& map = contexts();
    hx::threading::LockableGuard guard(&map);
    // A thread bound in generation 1 finds 2 here afterwards and fetches a new context.
    gGeneration.fetch_add(1);
    map.clear();
    tBinding = Binding{};
    --gInitCalls;
}

bool ThreadSpecificSerializationContext::hasContext(pthread_t thread)
{
    ContextMap& map = contexts();
    hx::threading::LockableGuard guard(&map);
    return map.count(thread) != 0;
}

} // namespace sl
