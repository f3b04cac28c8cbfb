#pragma once
// Counts the live instances of a class T that inherits it, so that instances which were
// never destroyed are reported when the library is released.

#include "LibraryLifetime.h"
#include "log/FullLog.h"
#include "threading/Locks.h"

#include <cstdint>
#include <set>
#include <string>

namespace hx {

template <class T> class LifecyclePolicy {
public:
    // 1: live instances at release are logged as an error; 0: asks for a check that does
    // nothing on this platform.
    enum AutoVerify { ASSERT_ON_ACTIVE = 0, LOG_ERROR_ON_ACTIVE = 1 };

    explicit LifecyclePolicy(AutoVerify verify)
    {
        bool first = false;
        {
            Instances& instances = registry();
            threading::LockableGuard guard(&instances);
            first = instances.created == 0;
            if (first)
                instances.verify = verify; // the first instance decides the check at release
            instances.live.insert(this);
            ++instances.created;
        }
        // Connected outside the set's lock: the release calls the check while it holds the
        // signal, and the check takes the set's lock.
        if (first && verify == LOG_ERROR_ON_ACTIVE)
            getManagerLifetimeEvent().connect(&LifecyclePolicy::logErrorActiveInstances);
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
    // The release check, called for either lifetime phase, so a release reports twice.
    static void logErrorActiveInstances(LAYER_LIFETIME)
    {
        // A fixed line: the release report names the same place whatever this file's layout.
        constexpr int kReportLine = 52;
        const std::string notice = activeInstancesNotice();
        if (!notice.empty())
            FullLog(LogError).site("libs/manager/src/policies/LifecyclePolicy", kReportLine) << notice << "\n";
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
