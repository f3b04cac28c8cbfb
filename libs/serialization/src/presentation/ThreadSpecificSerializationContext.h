#pragma once
// Where the serialization contexts live: one process-wide map from thread to context, under
// its own recursive lock, and a per-thread binding that finds the calling thread's entry
// without the lock.
//
// A managed thread gets its context when it starts running and loses it (entry erased,
// context destroyed) when it has finished: ManageThreadStates follows the process's thread
// event. Any other thread gets its context on first use and keeps it until Exit. Exit runs at
// library release, when no other thread uses the layer any more; afterwards every thread
// starts afresh.

#include "threading/Threads.h"

#include <pthread.h>

namespace sl {

class SerializationContext;

class ThreadSpecificSerializationContext {
public:
    // The calling thread's context, created and bound on first use.
    static SerializationContext* current();
    // Follows the thread event: Running finds or makes the thread's entry and binds the
    // calling thread to it; Finished erases the entry; other states do nothing.
    static void ManageThreadStates(pthread_t thread, hx::threading::Thread::State state);
    // Counts an initialisation and makes sure the thread event is followed.
    static void Init();
    // Destroys every context and lowers the initialisation count.
    static void Exit();
    // Whether the map holds an entry for the thread (for diagnostics and tests).
    static bool hasContext(pthread_t thread);
};

} // namespace sl
