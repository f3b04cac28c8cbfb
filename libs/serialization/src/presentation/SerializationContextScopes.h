#pragma once
// Scope guards over the calling thread's serialization context. Each pushes its entries when
// it is made and pops exactly those when it ends; they are used strictly nested on one
// thread, like the stacks they change.

#include "presentation/SerializationContext.h"
#include "smart_ptr/SmartPtr.h"

namespace sl {

class IExternizable;
class RPC_Server;
class SerialScatterGather;
class TypeRepository;
class XmlMessage;

// The server is current while the block runs; the RPC server's dispatch of a received
// package uses it with sending = false.
class RPC_ServerContext {
public:
    RPC_ServerContext(const SmartPtr<RPC_Server>& server, bool sending, RPC_Server* unused = nullptr);
    ~RPC_ServerContext();
    RPC_ServerContext(const RPC_ServerContext&) = delete;
    RPC_ServerContext& operator=(const RPC_ServerContext&) = delete;
};

// The object is being serialized or invoked, and the server current, while the block runs.
// The remotable object passes the server it is registered with (possibly empty); the remote
// invocation uses it with sending = true.
class IExternizableAndRpcServerContext {
public:
    IExternizableAndRpcServerContext(const SmartPtr<RPC_Server>& server, const IExternizable* object, bool sending);
    ~IExternizableAndRpcServerContext();
    IExternizableAndRpcServerContext(const IExternizableAndRpcServerContext&) = delete;
    IExternizableAndRpcServerContext& operator=(const IExternizableAndRpcServerContext&) = delete;
};

// The object is on top of the calling thread's current-object stack while the block runs.
class CurrentObjectScope {
public:
    explicit CurrentObjectScope(const IExternizable* object)
        : mContext(SerializationContext::GetSerializationContext())
    {
        mContext->PushCurrentObject(object);
    }
    ~CurrentObjectScope() { mContext->PopCurrentObject(); }
    CurrentObjectScope(const CurrentObjectScope&) = delete;
    CurrentObjectScope& operator=(const CurrentObjectScope&) = delete;

private:
    SerializationContext* mContext;
};

// The channel of a call is the caller channel of what runs while the block runs: the RPC
// server's dispatch of a received package, and a subscription handled on a channel's behalf.
class CallerChannelScope {
public:
    explicit CallerChannelScope(int32_t channel) : mContext(SerializationContext::GetSerializationContext())
    {
        mContext->PushCallerChannel(channel);
    }
    ~CallerChannelScope() { mContext->PopCallerChannel(); }
    CallerChannelScope(const CallerChannelScope&) = delete;
    CallerChannelScope& operator=(const CallerChannelScope&) = delete;

private:
    SerializationContext* mContext;
};

// Holds one scratch channel set of the thread's pool and gives it back when the block ends;
// a query that fills a set for its caller takes it through the guard the caller passes.
class StatBitArrayContext {
public:
    StatBitArrayContext() = default;
    ~StatBitArrayContext();
    StatBitArrayContext(const StatBitArrayContext&) = delete;
    StatBitArrayContext& operator=(const StatBitArrayContext&) = delete;

    // A cleared set of at least `bits` columns, taken on the first call; later calls answer
    // the same set, cleared and widened when needed.
    hx::StatBitArray& acquire(unsigned bits);
    // The set taken, or null.
    hx::StatBitArray* get() const { return mArray; }

private:
    hx::StatBitArray* mArray = nullptr;
};

// Takes a message of the thread's deserializing pool, loaded with the package's text and
// binary parts. It gives nothing back by itself: its user calls PopDeserializingMessage()
// on the context once it has read the package, exactly once per guard.
class DeserializingMessageContext {
public:
    DeserializingMessageContext(const SmartPtr<SerialScatterGather>& package,
                                const SmartPtr<TypeRepository>& repository);
    XmlMessage* message() const { return mMessage; }

private:
    XmlMessage* mMessage;
};

} // namespace sl
