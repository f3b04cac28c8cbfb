#pragma once
// Counts the live instances of a class T that inherits it, so that instances which were
// never destroyed can be reported when the library is released.

#include "threading/Locks.h"

#include <cstdint>
#include <set>
#include <string>

namespace hx {

template <class T> class LifecyclePolicy {
public:
    // 1: live instances at release are an error; 0: a check that does nothing here.
    enum AutoVerify { ASSERT_ON_ACTIVE = 0, LOG_ERROR_ON_ACTIVE = 1 };

    explicit LifecyclePolicy(AutoVerify verify)
    {
        Instances& instances = registry();
        threading::LockableGuard guard(&instances);
        if (instances.created == 0)
            instances.verify = verify; // the first instance decides the check at release
        instances.live.insert(this);
        ++instances.created;
    }
    LifecyclePolicy(const LifecyclePolicy& other) : LifecyclePolicy(other.verifyMode()) {}
    LifecyclePolicy& operator=(const LifecyclePolicy&) { return *this; }
    virtual ~LifecyclePolicy()
    {
        Instances& instances = registry();
        threading::LockableGuard guard(&instances);
        instances.live.erase(this);
    }

    static size_t activeInstances()
    {
        Instances& instances = registry();
        threading::LockableGuard guard(&instances);
        return instances.live.size();
    }
    static uint32_t createdInstances()
    {
        Instances& instances = registry();
        threading::LockableGuard guard(&instances);
        return instances.created;
    }
    static AutoVerify verifyMode()
    {
        Instances& instances = registry();
        threading::LockableGuard guard(&instances);
        return instances.verify;
    }
    // "still <n> active instances." while instances live, else empty: the error text of the
    // release check.
    static std::string activeInstancesNotice()
    {
        const size_t live = activeInstances();
        return live == 0 ? std::string() : "still " + std::to_string(live) + " active instances.";
    }

private:
    struct Instances : threading::Lockable {
        std::set<const LifecyclePolicy*> live;
        uint32_t created = 0;
        AutoVerify verify = LOG_ERROR_ON_ACTIVE;
    };

    static Instances& registry()
    {
        static Instances* instances = new Instances; // instances may outlive static destruction
        return *instances;
    }
};

} // namespace hx
