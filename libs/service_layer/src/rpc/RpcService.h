#pragma once
// The process's JSON-RPC connection to the server as the other services see it: calls to the
// server's services (location "server"), calls to other clients' objects by their home name,
// the receiver for calls that arrive, the session state (connected once the home name is
// bound) and the server's clock. Its change signal is the system's connection-changed event.
// Lives on the main thread, like every service.

#include "ErrorID.h"
#include "middleware/common/Addr.h"
#include "middleware/common/RpcReceiver.h"
#include "service/Service.h"
#include "time/DateTime.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace service {

class RpcService : public Service {
public:
    static constexpr const char* cTypeName = "RpcService";
    using SuccessCallback = boost::function<void(const std::string&)>;
    using FailureCallback = boost::function<void(hx::ErrorID)>;

    // method is object "::" method ("kvs::get"); params the compact JSON array text. One
    // answer, or a failure (posted when decided at once, never inside the call).
    virtual void rpc2server(const std::string& method, const std::string& params, const SuccessCallback& onSuccess,
                            const FailureCallback& onFailure) = 0;
    // Every result answer reaches onSuccess; ends with an error answer, connection loss or
    // shutdown; no time-out.
    virtual void res2server(const std::string& method, const std::string& params, const SuccessCallback& onSuccess,
                            const FailureCallback& onFailure) = 0;
    // Ends, calling nothing, the lasting calls to the server's method whose first parameter is
    // subject, once the server has been told to answer them no more.
    virtual void endRes2server(const std::string& method, const std::string& subject) = 0;
    virtual void rpc2client(const middleware::Addr& addr, const std::string& params, const SuccessCallback& onSuccess,
                            const FailureCallback& onFailure) = 0;
    virtual void res2client(const middleware::Addr& addr, const std::string& params, const SuccessCallback& onSuccess,
                            const FailureCallback& onFailure) = 0;
    virtual bool isConnecting() const = 0;
    virtual bool isConnected() const = 0;
    virtual const std::string& home() const = 0;
    virtual hx::time::DateTime currentServerTime() const = 0;
    virtual hx::time::DateTime connectServerTime() const = 0;
    virtual uint32_t sentMsgs() const = 0;
    virtual uint32_t recMsgs() const = 0;
    virtual void setTimeOutMs(unsigned int timeOutMs) = 0;
    virtual middleware::RpcReceiver& rcv() = 0;
};

} // namespace service
