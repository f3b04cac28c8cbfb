#pragma once
// A process-wide call-queue thread made on first demand while the serialization layer is up and
// let go when its release begins; the name is the thread's name. getSingleton from any thread;
// the last reference finishes the thread after draining its queue (at most 50 s).

#include "LibraryLifetime.h"
#include "SerializationLifetime.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"
#include "threading/Threads.h"
#include "tools/NeverDestroyed.h"

#include <atomic>

namespace sl {

template <const char* Name> class WorkerThread : public hx::threading::ThreadObj {
public:
    // The worker, or none while the serialization layer is not initialised. A worker whose
    // thread could not be made (a process limit, perhaps met only for a moment) refuses every
    // post: it is made again at the next call, so that the work goes on once threads can be made.
    static SmartPtr<WorkerThread> getSingleton()
    {
        hx::threading::LockableGuard hold(&gCreateLock);
        if (!gInitialized && IsSerializationInitialized()) {
            gSingleton = SmartPtr<WorkerThread>(new WorkerThread);
            getSerializationLifetimeEvent().connect(&WorkerThread::onShutdown);
            gInitialized = true;
        } else if (gInitialized && gSingleton->GetState() == Finished) {
            gSingleton = SmartPtr<WorkerThread>(new WorkerThread);
        }
        return gSingleton;
    }

    static void onShutdown(hx::LAYER_LIFETIME value)
    {
        SmartPtr<WorkerThread> last;
        {
            hx::threading::LockableGuard hold(&gCreateLock);
            if (!gInitialized || value != hx::LAYER_RELEASING)
                return;
            getSerializationLifetimeEvent().disconnect(&WorkerThread::onShutdown);
            gInitialized = false;
            last = gSingleton;
            gSingleton = SmartPtr<WorkerThread>();
        }
        // The thread ends outside the lock, so jobs that ask for the worker meanwhile get none.
    }

    ~WorkerThread() override { FinishThread(50000); }

private:
    // Started once the object is whole: a thread that the base's constructor started would read
    // the object's type while this constructor still writes it.
    WorkerThread() : hx::threading::ThreadObj(Name, false, true) { Start(); }

    static SmartPtr<WorkerThread> gSingleton;
    static bool gInitialized;
    // Never destroyed: a thread that outlives main (a timer's, a network thread's) may ask for
    // the worker while exit destroys the process's statics.
    static hx::tools::NeverDestroyed<hx::threading::Lockable> gKeptCreateLock;
    static hx::threading::Lockable& gCreateLock;
};

template <const char* Name> SmartPtr<WorkerThread<Name>> WorkerThread<Name>::gSingleton;
template <const char* Name> bool WorkerThread<Name>::gInitialized = false;
template <const char* Name> hx::tools::NeverDestroyed<hx::threading::Lockable> WorkerThread<Name>::gKeptCreateLock;
template <const char* Name> hx::threading::Lockable& WorkerThread<Name>::gCreateLock = gKeptCreateLock.value;

extern const char ConnectionSettings_WorkerThread_Type[];
using ConnectionSettingsWorker = WorkerThread<ConnectionSettings_WorkerThread_Type>;

} // namespace sl
