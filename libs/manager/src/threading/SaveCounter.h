#pragma once
// A count shared by several owners and changed by atomic additions. It is reference counted,
// so every owner holds it alive instead of pointing into another owner's memory.

#include "smart_ptr/SmartPtr.h"

#include <atomic>
#include <cstdint>

namespace hx::threading {

class SaveCounter : public smart_ptr::Obj {
public:
    // Answers the new value.
    int64_t add(int64_t delta) { return mValue.fetch_add(delta) + delta; }
    int64_t value() const { return mValue.load(); }

private:
    std::atomic<int64_t> mValue{0};
};

} // namespace hx::threading
