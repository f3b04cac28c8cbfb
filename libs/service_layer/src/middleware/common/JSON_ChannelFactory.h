#pragma once
// How a JSON-RPC endpoint gets its channels: operator() starts opening one and returns at
// once; later exactly one of the two callbacks is called from the factory's transport thread
// (a listening factory calls the channel callback once per accepted peer). Used on the
// thread that creates it; the endpoint owns it.

#include "ErrorID.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include <boost/function.hpp>

#include <cstdint>

namespace service::middleware {

class JSON_ChannelFactory : public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
    using Channel = SmartPtr<sl::JSON2TransportLayerAdapter>;
    using ChannelCallback = boost::function<void(const Channel&)>;
    using FailureCallback = boost::function<void(hx::ErrorID)>;

    ~JSON_ChannelFactory() override = default;

    virtual void operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure) = 0;
    // The number of channels asked for so far.
    virtual uint32_t connectAttempts() const = 0;
};

} // namespace service::middleware
