#pragma once
// Window managers, windows and contents are copies of the presenting side's: only the home
// sends their events. A peer that merely shares the RPC server must not change a copy, nor
// have its events passed on to the copy's subscribers as if the home had sent them.

#include "presentation/IExternizable.h"
#include "presentation/RpcCall.h"

namespace service {

namespace window_manager {

// Whether the running call is a received one from another channel than the object's home. A
// window or content that came inside an event of its manager or window took the same home
// then. A refused call is logged and left with sl_InsufficientRights; calls made in this
// process (no caller channel) always pass.
bool refusedFromStranger(const sl::IExternizable& object, const char* event);

// The record of an event that needs no other check: one from a stranger is refused before
// any layer takes it.
template <class Method> class HomeEventCall : public sl::RpcCall<Method> {
public:
    using sl::RpcCall<Method>::RpcCall;

    void rawInvoke(sl::IExternizable* object, const sl::ArgContainer& args) const override
    {
        if (refusedFromStranger(*object, this->GetName().c_str()))
            return;
        sl::RpcCall<Method>::rawInvoke(object, args);
    }
};

} // namespace window_manager

} // namespace service
