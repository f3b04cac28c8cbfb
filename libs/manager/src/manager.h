#pragma once
// Process-wide singletons held under one recursive lock per held type.

#include <boost/thread/recursive_mutex.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace hx {

// How many times the runtime library was brought up in this process.
extern std::atomic<int32_t> gCountManagerInitializations;

class ISingletonBase {
public:
    static int32_t GetManagerInitCount() { return gCountManagerInitializations.load(); }
};

template <class T> class ISingleton : public ISingletonBase {
public:
    // A singleton that is destroyed directly leaves no dangling pointer behind.
    virtual ~ISingleton()
    {
        if (pSingletonPtr == this)
            pSingletonPtr = nullptr;
    }

    // The singleton, created on demand with the given arguments when there is none.
    template <class... Args> static T* GetDynamicSingletonPtr(Args&&... args)
    {
        std::lock_guard<boost::recursive_mutex> guard(GetSingletonLock());
        if (!pSingletonPtr) {
            T* created = nullptr;
            try {
                created = new T(std::forward<Args>(args)...);
            } catch (...) {
                pSingletonPtr = nullptr;
                throw;
            }
            pSingletonPtr = created;
            isDynamic = true;
            mManagerInitializations = GetManagerInitCount();
        }
        return GetSingletonPtr();
    }

    // Deletes the singleton under the lock and forgets it.
    static void ReleaseSingleton()
    {
        std::lock_guard<boost::recursive_mutex> guard(GetSingletonLock());
        T* singleton = GetSingletonPtr();
        pSingletonPtr = nullptr;
        delete singleton;
        mManagerInitializations = 0;
        isDynamic = false;
    }

    static T* GetSingletonPtr() { return static_cast<T*>(pSingletonPtr.load()); }
    static bool IsDynamic() { return isDynamic; }
    static int32_t GetSingletonInitCount() { return mManagerInitializations; }
    // Never destroyed: a thread that outlives main (the timer's, the pool's) may still ask for a
    // singleton while exit destroys the process's statics.
    static boost::recursive_mutex& GetSingletonLock()
    {
        static boost::recursive_mutex* lock = new boost::recursive_mutex;
        return *lock;
    }

protected:
    // The first object constructed becomes the singleton; creation runs under the lock or
    // once at start-up before other threads look for it.
    ISingleton()
    {
        if (!pSingletonPtr)
            pSingletonPtr = this;
    }

private:
    // Kept as the holder part: the held object is complete only after its constructor. Read
    // without the lock by those that only use an existing singleton.
    static inline std::atomic<ISingleton*> pSingletonPtr{nullptr};
    static inline bool isDynamic = false;
    static inline int32_t mManagerInitializations = 0;
};

} // namespace hx
