/*
 * Enters servers, objects, scratch sets and received packages into the calling thread's context
 * for the length of a block. The destructors look the context up again instead of storing it, so a
 * guard must end on the thread that made it. The scratch guard touches the pool only once a set is
 * asked for, and the message guard only pushes.
 */
#include "presentation/SerializationContextScopes.h"

#include "presentation/SerialScatterGather.h"
#include "presentation/TypeRepository.h"
#include "rpc/RPC_Server.h"

#include <algorithm>

namespace sl {

RPC_ServerContext::RPC_ServerContext(const SmartPtr<RPC_Server>& server, bool sending, RPC_Server*)
{
    SerializationContext::GetSerializationContext()->PushCurrentRPC_Server(server, sending);
}

RPC_ServerContext::~RPC_ServerContext()
{
    SerializationContext::GetSerializationContext()->PopCurrentRPC_Server();
}

IExternizableAndRpcServerContext::IExternizableAndRpcServerContext(const SmartPtr<RPC_Server>& server,
                                                                   const IExternizable* object, bool sending)
{
    SerializationContext* context = SerializationContext::GetSerializationContext();
    context->PushCurrentObject(object);
    context->PushCurrentRPC_Server(server, sending);
}

IExternizableAndRpcServerContext::~IExternizableAndRpcServerContext()
{
    SerializationContext* context = SerializationContext::GetSerializationContext();
    context->PopCurrentRPC_Server();
    context->PopCurrentObject();
}

StatBitArrayContext::~StatBitArrayContext()
{
    // A guard that never acquired must not pop, or it would give back the set of an enclosing
    // guard.
    if (mArray)
        SerializationContext::GetSerializationContext()->PopStatBitArray();
}

hx::StatBitArray& StatBitArrayContext::acquire(unsigned bits)
{
    if (!mArray) {
        mArray = SerializationContext::GetSerializationContext()->PushStatBitArray(bits);
        return *mArray;
    }
    mArray->Reset();
    // Widens to exactly the requested bits, without the pool's rounding; the pool compares sizes
    // at its next push of this set and restores the common one.
    if (static_cast<unsigned>(mArray->width()) < bits)
        mArray->Resize(hx::Point(static_cast<int32_t>(bits), std::max<int32_t>(mArray->height(), 1)));
    return *mArray;
}

DeserializingMessageContext::DeserializingMessageContext(const SmartPtr<SerialScatterGather>& package,
                                                         const SmartPtr<TypeRepository>& repository)
    : mMessage(SerializationContext::GetSerializationContext()->PushDeserializingMessage(
          package->textPart(), package->binaryPart(), repository))
{
}

} // namespace sl
