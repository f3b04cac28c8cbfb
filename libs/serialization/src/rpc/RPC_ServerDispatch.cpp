// The RPC server's traffic: every received package dispatched command by command to object
// methods or static methods, and the outgoing calls of each thread sent in the order they
// began.

#include "rpc/RPC_Server.h"

#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "presentation/AddressLabel.h"
#include "presentation/IExternizable.h"
#include "presentation/IntrospectorServer.h"
#include "presentation/RpcCall.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"
#include "presentation/SerializationContextScopes.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "rpc/NameResolution.h"
#include "threading/Posting.h"
#include "time/Clock.h"

#include <memory>

namespace sl {

namespace {

constexpr const char* cPingMethod = "Ping";

uint64_t sizeOf(const SerialScatterGather& package)
{
    return uint64_t{package.textPart().length()} + package.binaryPart().length();
}

// One call of the calling thread's queue of outgoing calls.
struct OutgoingSlot {
    AddressLabel label;
    SmartPtr<SerialScatterGather> package;
    SmartPtr<RPC_Server> server;
};

// The queue of the calling thread: its slots are reused, `used` of them belong to calls that
// are being serialized or wait for the outermost one.
struct OutgoingQueue {
    std::vector<OutgoingSlot> outgoing;
    size_t used = 0;
};

OutgoingQueue& outgoingQueue()
{
    thread_local OutgoingQueue queue;
    return queue;
}

} // namespace

// Dispatch ---------------------------------------------------------------------------------------

void RPC_Server::onWriteEvent(PackagePtr& package)
{
    dispatch(package, 0);
}

void RPC_Server::dispatch(PackagePtr& package, size_t first)
{
    AccessRpcServerContext access(mSelf);
    if (!access)
        return;
    const bool fromNetwork = isNetworkChannel(package->sourceChannel());
    RPC_ServerContext current(mSelf, false);
    CallerChannelScope caller(package->sourceChannel());
    DeserializingMessageContext incoming(package, mTypes);
    XmlMessage& message = *incoming.message();
    const std::string networkAddress = getNetworkAddress();
    for (size_t index = 0; message.HasUnparsedCommands(); ++index) {
        Message::ReadCommand command(message);
        if (!command.found || index < first)
            continue;
        const std::string relative = AddressLabel::CutPrefixPathSegment(networkAddress, command.targetPath);
        if (command.isStatic) {
            dispatchStaticCall(message, relative, command.targetPath, command.methodName, fromNetwork);
        } else if (!dispatchInstanceCall(package, index, message, relative, command.targetPath, command.methodName,
                                         fromNetwork)) {
            break;
        }
    }
    SerializationContext::GetSerializationContext()->PopDeserializingMessage();
}

void RPC_Server::dispatchStaticCall(XmlMessage& message, const std::string& relative, const std::string& path,
                                    const std::string& method, bool fromNetwork)
{
    const TypeInfo* type = mTypes->GetType(relative);
    if (!type) {
        std::string directory, last;
        AddressLabel::SplitPath(directory, last, path);
        type = mTypes->GetType(last);
    }
    const auto* call = type ? dynamic_cast<const RpcCallBase*>(type->GetMethod(method)) : nullptr;
    // Peers on network channels call no static method; a member reached as static runs nowhere.
    if (call && !fromNetwork && call->GetSignature()->IsStatic()) {
        call->Invoke(nullptr, message);
        return;
    }
    // Both names come from the package as the peer wrote them. A fixed line: a log reader finds
    // the record at the same place whatever this file's layout.
    constexpr int kNoEntryPointLine = 659;
    hx::FullLog(hx::LogError).site("libs/serialization/src/presentation/RPC_Server", kNoEntryPointLine)
        << "could not find entry point for: " << hx::printableText(path) << "::" << hx::printableText(method);
    if (const SmartPtr<NameResolution> names = getNameResolution())
        names->HandleMissingType(path, method);
}

bool RPC_Server::dispatchInstanceCall(PackagePtr& package, size_t index, XmlMessage& message,
                                      const std::string& relative, const std::string& path, const std::string& method,
                                      bool fromNetwork)
{
    hx::smart_ptr::HoldAlive pin;
    IExternizable* object = mObjects->getIExternizableInstance(pin, relative);
    if (!object)
        object = mObjects->getIExternizableInstance(pin, AddressLabel::CutPrefixPathSegment(path));
    const SmartPtr<NameResolution> names = getNameResolution();
    if (!object) {
        mStatistics.callsFailed.fetch_add(1);
        if (method != cPingMethod && names)
            names->HandleMissingObject(relative, method);
        return true;
    }
    if (method == cPingMethod) {
        countSuccess(package);
        return true;
    }
    const MethodInfo* record = object->getTypeInfo()->GetMethod(method);
    if (fromNetwork && record && (record->GetRole() & RolePrivate)) {
        mStatistics.callsFailed.fetch_add(1);
        if (names)
            names->HandleMethodInvokeError(relative, method, hx::sl_InsufficientRights);
        return true;
    }
    const IExternizable::InvokeResult result = object->localInvoke(method, message);
    if (result.first == hx::NoError) {
        countSuccess(package);
        return true;
    }
    if (result.first == hx::hx_AsyncExec && result.second) {
        // This command and the rest run on the owner thread; none runs twice.
        SmartPtr<RPC_Server> self(this);
        auto moved = std::make_shared<PackagePtr>(package);
        auto call = hx::delegate::makeFunctorBox([self, moved, index] { self->dispatch(*moved, index); },
                                                 result.second->GetThreadInfo());
        result.second->post(call);
        return false;
    }
    mStatistics.callsFailed.fetch_add(1);
    if (names)
        names->HandleMethodInvokeError(relative, method, result.first);
    return true;
}

void RPC_Server::countSuccess(const PackagePtr& package)
{
    mStatistics.callsDispatched.fetch_add(1);
    mStatistics.bytesReceived.fetch_add(sizeOf(*package));
}

// Outgoing calls -------------------------------------------------------------------------------

RPC_Server::CreateAndSendMessageContext::CreateAndSendMessageContext(AddressLabel* label,
                                                                     const SmartPtr<RPC_Server>& server)
    : mContext(SerializationContext::GetSerializationContext()),
      mMessage(mContext->PushSerializingMessage(label)),
      mLabel(label),
      mAccess(server)
{
    if (mAccess)
        mSlot = mAccess->onBeginSerialization();
}

RPC_Server::CreateAndSendMessageContext::~CreateAndSendMessageContext()
{
    if (mAccess)
        mAccess->onEndSerialization(*mMessage, mLabel, mSlot);
    mContext->PopSerializingMessage();
}

size_t RPC_Server::onBeginSerialization()
{
    OutgoingQueue& queue = outgoingQueue();
    if (queue.outgoing.size() == queue.used)
        queue.outgoing.emplace_back();
    queue.outgoing[queue.used].server = this;
    return queue.used++;
}

void RPC_Server::onEndSerialization(XmlMessage& message, AddressLabel* label, size_t slot)
{
    OutgoingQueue& queue = outgoingQueue();
    OutgoingSlot& call = queue.outgoing[slot];
    call.label = *label;
    if (message.hasContent()) {
        call.package = message.GetBinaryPackage();
        call.package->setSourceChannel(getChannelId());
        call.package->setCreationTime(hx::time::time_ms());
        call.package->SetApplicationProperties(label->getTransportProperties());
    }
    label->setPackage(call.package);
    if (slot != 0)
        return;
    // The outermost call of the thread: every queued call leaves, in the order it began. A
    // channel without work thread may deliver at once and the receiver may call back on this
    // thread: those calls queue afresh while these slots are being sent.
    const size_t used = queue.used;
    queue.used = 0;
    std::vector<OutgoingSlot> sending;
    sending.swap(queue.outgoing);
    for (size_t i = 0; i < used; ++i) {
        OutgoingSlot& queued = sending[i];
        if (queued.package && sizeOf(*queued.package) > 0 && queued.server->isConnected())
            queued.server->send(queued.label, queued.package);
        queued.package.reset();
        queued.server.reset();
    }
    if (queue.outgoing.capacity() < sending.capacity())
        queue.outgoing.swap(sending);
}

void RPC_Server::send(const AddressLabel& label, const SmartPtr<SerialScatterGather>& package)
{
    const uint64_t size = sizeOf(*package);
    if (getWriteEvent()(label, package, gEmptyEvent) != 0) {
        const int role = label.getRoleFlags();
        if (role & RoleEvent)
            mStatistics.eventsSent.fetch_add(1);
        else if (role & RoleRequest)
            mStatistics.requestsSent.fetch_add(1);
        else if (role & RoleResponse)
            mStatistics.responsesSent.fetch_add(1);
        else
            mStatistics.otherCallsSent.fetch_add(1);
    }
    mStatistics.bytesSent.fetch_add(size);
    mStatistics.packagesSent.fetch_add(1);
}

} // namespace sl
