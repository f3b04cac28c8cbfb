#pragma once
// A stack of creator functions of one replaceable interface: create asks the creator on top,
// push replaces the implementation for every later create, pop restores the previous one.
// Callers hold the registry's lock around each operation; a creator runs under it, so it may
// create from the same registry on the same thread.

#include "log/FullLog.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <vector>

namespace sl {

template <class Interface> class CreatorStack : public hx::threading::Lockable {
public:
    using Creator = SmartPtr<Interface> (*)();

    // An empty reference, with a log line, when nothing is registered.
    SmartPtr<Interface> create(const char* interfaceName)
    {
        hx::threading::LockableGuard hold(this);
        if (mCreators.empty()) {
            hx::FullLog(hx::LogError) << "no implementation registered for " << interfaceName;
            return SmartPtr<Interface>();
        }
        return mCreators.back()();
    }
    void push(Creator creator)
    {
        hx::threading::LockableGuard hold(this);
        mCreators.push_back(creator);
    }
    // Popping an empty stack does nothing.
    void pop()
    {
        hx::threading::LockableGuard hold(this);
        if (!mCreators.empty())
            mCreators.pop_back();
    }
    size_t size()
    {
        hx::threading::LockableGuard hold(this);
        return mCreators.size();
    }

private:
    std::vector<Creator> mCreators;
};

} // namespace sl
