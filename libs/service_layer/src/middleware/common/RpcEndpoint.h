#pragma once
// One party of the JSON-RPC conversation as the services see it: places one-shot calls
// (rpc: one answer, a time-out) and lasting calls (res: many answers, no time-out, ended by
// the peer's error answer, the connection's end or the caller's endRes), serves
// incoming calls through its receiver, reports its connection state through the session
// change signal and carries the home name it signs its calls with. Bound to the thread that
// creates it; every callback it calls runs there.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "middleware/common/Addr.h"
#include "middleware/common/RpcReceiver.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace service::middleware {

class RpcEndpoint : public hx::SingleThreadPolicy, public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
    using SuccessCallback = boost::function<void(const std::string&)>;
    using FailureCallback = boost::function<void(hx::ErrorID)>;
    using SessionChangeSignal = hx::delegate::signal0<>;

    ~RpcEndpoint() override = default;

    virtual void onCreationDone();
    virtual void onShutdownBegin();
    // After onShutdownBegin at the process's end: waits (bounded) until what was sent before,
    // such as the last answer, has left, so that the connection under it may go right after.
    // A close while the process runs on (a process's endpoint that moves) does not wait.
    virtual void awaitCloses() const {}
    virtual void rpc(const Addr& target, const std::string& params, const SuccessCallback& onSuccess,
                     const FailureCallback& onFailure) = 0;
    virtual void res(const Addr& target, const std::string& params, const SuccessCallback& onSuccess,
                     const FailureCallback& onFailure) = 0;
    // Forgets, calling nothing, the lasting calls to target whose first parameter is the text
    // subject. For calls the peer was told to answer no more (an unsubscription): it sends
    // them no end, so they would otherwise wait for the rest of the connection.
    virtual void endRes(const Addr& target, const std::string& subject) = 0;
    virtual SessionChangeSignal& sessionChangeEvent() const = 0;
    virtual bool isConnecting() const = 0;
    virtual bool isConnected() const = 0;
    virtual uint32_t connections() const = 0;
    virtual const std::string& home() const = 0;
    virtual void home(const std::string& name) = 0;
    virtual uint32_t sentMsgs() const = 0;
    virtual uint32_t recMsgs() const = 0;
    virtual hx::ErrorID lastError() const = 0;
    virtual void setTimeOutMs(unsigned int timeOutMs) = 0;

    RpcReceiver& receiver() { return mReceiver; }
    bool creationDone() const { return mCreationDone; }
    bool shutdownBegun() const { return mShutdownBegun; }

private:
    RpcReceiver mReceiver;
    bool mCreationDone = false;
    bool mShutdownBegun = false;
};

} // namespace service::middleware
