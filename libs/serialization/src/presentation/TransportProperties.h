#pragma once
// The transport properties of a message: its priority level. Method records and applications
// own them; packages refer to them.

#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <cstdint>

namespace sl {

// 0 to 8 on a framed channel.
using PriorityLevel = int32_t;

class TransportProperties : public hx::smart_ptr::Obj {
public:
    explicit TransportProperties(PriorityLevel level = 0) : mLevel(level) {}

    // Read and written under g_lock.
    PriorityLevel level() const;
    void setLevel(PriorityLevel level);

    static hx::threading::Lockable& g_lock;

private:
    PriorityLevel mLevel;
};

} // namespace sl
