// The call and copy machinery of the remotable object: local invocation on the owner thread,
// writing the object as a value or a reference, reading it back (possibly into another
// registered instance) and recording which channels hold synchronized copies.

#include "presentation/IExternizable.h"

#include "log/FullLog.h"
#include "presentation/ReflectedMembers.h"
#include "presentation/XmlMessage.h"
#include "rpc/RPC_Server.h"
#include "time/Statistic.h"

#include <cstdio>

namespace sl {

namespace {

using hx::delegate::comfort::WriteHold;

constexpr unsigned cInvocationLimitQs = 50000;

// One execution of a remote method: the object current and held, the method on the method
// stack. The end raises the object's invoke event; an exception unwinds the same way.
class InvocationScope {
public:
    InvocationScope(IExternizable* object, const MethodInfo* method)
        : mCurrent(object), mAlive(object), mObject(object), mMethod(method),
          mContext(SerializationContext::GetSerializationContext())
    {
        mContext->PushCurrentMethod(method);
    }
    ~InvocationScope()
    {
        if (!mFinished)
            mContext->PopCurrentMethod();
        mObject->mInvokeEvent(mObject, mMethod->GetName());
    }
    InvocationScope(const InvocationScope&) = delete;
    InvocationScope& operator=(const InvocationScope&) = delete;

    // What the method left in its entry of the method stack.
    SerializationContext::MethodResult finish()
    {
        mFinished = true;
        return mContext->PopCurrentMethod();
    }

private:
    CurrentObjectScope mCurrent;
    hx::smart_ptr::HoldAlive mAlive;
    IExternizable* mObject;
    const MethodInfo* mMethod;
    SerializationContext* mContext;
    bool mFinished = false;
};

const RpcCallBase* callRecordOf(const MethodInfo* method)
{
    return dynamic_cast<const RpcCallBase*>(method);
}

} // namespace

// Local invocation ------------------------------------------------------------------------

const MethodInfo* IExternizable::findMethod(const std::string& name) const
{
    return getTypeInfo()->GetMethod(name);
}

IExternizable::InvokeResult IExternizable::localInvoke(const std::string& methodName, Message& message)
{
    hx::smart_ptr::HoldAlive alive(this);
    if (isShutDown())
        return {hx::sl_ObjectIsFinishing, nullptr};
    const RpcCallBase* call = callRecordOf(findMethod(methodName));
    if (!call)
        return {onFailedLocalInvoke(methodName, message) ? hx::NoError : hx::sl_UnknownMethod, nullptr};
    if (!isCurrentThread() && !(call->GetRole() & RoleOnReceivingThread))
        return {hx::hx_AsyncExec, ownerThread()};

    char name[512];
    std::snprintf(name, sizeof name, "%s::%s", getTypeInfo()->GetCppName_c_str(), methodName.c_str());
    hx::time::MonitorCallDuration watch(name, cInvocationLimitQs);
    InvocationScope invocation(this, call);
    if (call->GetRole() & RoleRequest)
        mResponseChannel = SerializationContext::GetCallerChannel();
    call->Invoke(this, message);
    const SerializationContext::MethodResult result = invocation.finish();
    return {result.mResult, result.mThread};
}

hx::ErrorID IExternizable::rawInvoke(const std::string& methodName, const ArgContainer& args)
{
    if (isShutDown())
        return hx::sl_ObjectIsFinishing;
    const RpcCallBase* call = callRecordOf(findMethod(methodName));
    if (!call)
        return onFailedRawInvoke(methodName, args) ? hx::NoError : hx::sl_UnknownMethod;
    InvocationScope invocation(this, call);
    call->rawInvoke(this, args);
    return invocation.finish().mResult;
}

bool IExternizable::isWithinRequestContext() const
{
    const MethodInfo* running = SerializationContext::GetCurrentMethod().first;
    return running && (running->GetRole() & RoleRequest);
}

bool IExternizable::rpcServerIsActive() const
{
    RPC_Server::AccessRpcServerContext server(getRpcServer());
    return server && server->isConnected();
}

SmartPtr<hx::threading::ThreadInfo> IExternizable::getWorkingThreadInfo() const
{
    if (hx::threading::ThreadObj* owner = ownerThread())
        return owner->GetThreadInfo();
    return ownerThreadId() ? hx::threading::Thread::getThreadInfo(ownerThreadId())
                           : SmartPtr<hx::threading::ThreadInfo>();
}

// Remote invocation -----------------------------------------------------------------------

void IExternizable::sendCall(const SmartPtr<RPC_Server>& server, AddressLabel& label, const MethodInfo* record,
                             const SignatureInfo* signature, const ArgContainer& args) const
{
    RPC_Server::CreateAndSendMessageContext outgoing(&label, server);
    if (!label.FinishAddressLabel(this, record))
        return;
    IExternizableAndRpcServerContext sending(server, this, true);
    Message& message = outgoing.message();
    Message::WriteCommand command(message, label);
    signature->serializeArgs(message, args);
}

// Writing ---------------------------------------------------------------------------------

void IExternizable::serialize(Message& message) const
{
    WriteHold hold(*this);
    auto* self = const_cast<IExternizable*>(this);
    // An object gets its name and its registration at its first serialization; it keeps its
    // directory.
    if (mInstanceName.empty()) {
        std::string directory, name;
        AddressLabel::SplitPath(directory, name, RPC_Server::getNewObjName());
        self->registerAs(directory, name);
    } else if (!mRpcServer) {
        self->registerAs(mZozDirectory, mInstanceName);
    }
    const TypeInfo* record = getTypeInfo();
    const AddressLabel* label = message.callLabel();
    if (message.carriesReferences() && isSynchronizedWith(label)) {
        Message::WriteReference reference(message, record->GetXmlName_c_str(), mInstanceName.c_str());
        return;
    }
    if (label)
        self->setAsSynchronized(label, false);
    Message::WriteComplexType complex(message, record->GetXmlName_c_str());
    CurrentObjectScope current(this);
    rawSerialize(message, record, 0);
}

void IExternizable::rawSerialize(Message& message) const
{
    const TypeInfo* record = getTypeInfo();
    Message::WriteComplexType complex(message, record->GetXmlName_c_str());
    CurrentObjectScope current(this);
    rawSerialize(message, record, 0);
}

void IExternizable::rawSerialize(Message& message, const TypeInfo* type, int depth) const
{
    if (const TypeInfo* base = type->GetBaseClass())
        rawSerialize(message, base, depth + 1);
    writeOwnMembers(message, this, type);
}

// Reading ---------------------------------------------------------------------------------

IExternizable* IExternizable::deserialize(Message& message)
{
    Message::ReadComplexType complex(message);
    IExternizable* target = rawDeserialize(this, message, getTypeInfo());
    if (const MethodInfo* running = SerializationContext::GetCurrentMethod().first; target && running) {
        AddressLabel from(SerializationContext::GetCallerChannel());
        from.setRoleFlags(running->GetRole());
        target->setAsSynchronized(&from, true);
    }
    return target;
}

IExternizable* IExternizable::rawDeserialize(Message& message)
{
    Message::ReadComplexType complex(message);
    return rawDeserialize(this, message, getTypeInfo());
}

IExternizable* IExternizable::rawDeserialize(IExternizable* object, Message& message, const TypeInfo* type)
{
    IExternizable* target = type->GetBaseClass() ? rawDeserialize(object, message, type->GetBaseClass()) : object;
    if (!target || !target->getTypeInfo()->isSameOrDerivedFrom(object->getTypeInfo())) {
        SerializationContext::GetCurrentMethod().second.mResult = hx::sl_WrongType;
        return nullptr;
    }
    CurrentObjectScope current(target);
    const std::string remembered = target->getInstanceName();
    readOwnMembers(target, message, type);
    std::string received;
    {
        WriteHold hold(*target);
        if (target->mInstanceName == remembered)
            return target;
        received.swap(target->mInstanceName);
        target->mInstanceName = remembered;
    }
    // The message named another instance. Only a plain name is taken, so the object stays
    // inside its parent's directory.
    if (!AddressLabel::IsValidName(received)) {
        hx::FullLog(hx::LogError) << "a received object name of " << received.size()
                                  << " characters is no valid name: the object keeps its name";
        return target;
    }
    const IExternizable* parent = SerializationContext::GetCurrentParent(target);
    if (target->registerAs(parent ? parent->getZozDirectory() : std::string(), received))
        return target;
    const SmartPtr<RPC_Server> server = SerializationContext::GetCurrentRPC_Server();
    if (!server)
        return target;
    hx::smart_ptr::HoldAlive pin;
    IExternizable* registered = server->getIExternizableInstance(pin, target->getZozPath());
    if (!registered || registered == target)
        return target;
    // Another instance of the path stands in for the value only when it is of the type read.
    if (!registered->getTypeInfo()->isSameOrDerivedFrom(object->getTypeInfo())) {
        SerializationContext::GetCurrentMethod().second.mResult = hx::sl_WrongType;
        return nullptr;
    }
    return registered;
}

// Synchronization records ------------------------------------------------------------------

bool IExternizable::isSynchronizedWith(const AddressLabel* label) const
{
    if (!label)
        return false;
    if (isSubscribedBy(label))
        return true;
    if (!(mSubscribtionState & Subscribed) || mHomeChannel < 0)
        return false;
    if (label->GetSingleCastAddress() == mHomeChannel)
        return true;
    const hx::StatBitArray* channels = label->GetMultiCastAddress();
    return channels && channels->count() == 1 && mHomeChannel < channels->width() && channels->IsSet(mHomeChannel, 0);
}

void IExternizable::setAsSynchronized(const AddressLabel* label, bool received)
{
    if (!label || (getWorkBehaviour() & cDataBehaviour))
        return;
    const IExternizable* current = SerializationContext::GetCurrentObject();
    if (!mRootObj && current && current != this) {
        mRootObj = const_cast<IExternizable*>(current);
        mRootObj->RegisterChild(this);
    }
    IExternizable* root = mRootObj ? mRootObj : this;

    const int32_t role = label->getRoleFlags();
    bool fromHome = false, toSubscribers = false;
    if (role & (AddressLabel::EVENT | AddressLabel::RESPONSE)) {
        fromHome = received;
        toSubscribers = !received;
    } else if (role & AddressLabel::REQUEST) {
        fromHome = !received;
        toSubscribers = received;
    } else {
        return;
    }

    const int single = label->GetSingleCastAddress();
    const hx::StatBitArray* destinations = label->GetMultiCastAddress();
    const int width = single >= 0 ? single + 1 : (destinations && destinations->count() > 0 ? destinations->width() : 0);
    if (width == 0)
        return;
    StatBitArrayContext scratch;
    hx::StatBitArray& channels = scratch.acquire(static_cast<unsigned>(width));

    const int32_t rootState = root->mSubscribtionState;
    const bool rootConnecting = (rootState & (Subscribing | Subscribed)) != 0;
    const int peer = (rootState & Subscribing) ? SerializationContext::GetCallerChannel() : root->mHomeChannel;
    const bool peerInSet = peer >= 0 && peer < channels.width();
    if (fromHome && rootConnecting) {
        if (peerInSet)
            channels.Set(peer, 0);
    } else if (toSubscribers) {
        if (mRootObj) {
            hx::threading::LockableGuard guard(&root->mSubscribtionStateMatrix);
            channels.AssignUnion(0, root->mSubscribtionStateMatrix.grid(), Subscriber, 1);
        }
        hx::threading::LockableGuard guard(&mSubscribtionStateMatrix);
        channels.AssignUnion(0, mSubscribtionStateMatrix.grid(), WeakRootSubscriber, 1);
    }

    // Only the label's destinations.
    if (single >= 0) {
        const bool candidate = channels.IsSet(single, 0);
        channels.Reset();
        if (candidate)
            channels.Set(single, 0);
    } else {
        channels.AssignIntersect(0, destinations->grid(), 0, 1);
        if (channels.width() > destinations->width())
            channels.Reset(hx::Rect(destinations->width(), 0, channels.width(), 1));
    }

    if (rootConnecting && fromHome && !(mSubscribtionState & Subscribed) && peerInSet && channels.IsSet(peer, 0))
        setSubscribtionState(Subscribed | (mSubscribtionState & RootSubscription), peer, false, hx::NoError);
    if (mHomeChannel >= 0 && mHomeChannel < channels.width())
        channels.Reset(mHomeChannel, 0);
    if (toSubscribers && channels.count() > 0)
        onSubscriberConnected(channels);
}

bool refusedFromOtherThanHome(const IExternizable& object, const std::string& method)
{
    const int caller = SerializationContext::GetCallerChannel();
    if (caller < 0 || caller == object.getHomeChannel())
        return false;
    hx::FullLog(hx::LogError) << "refused \"" << method << "\" from channel " << caller << " for '"
                              << object.getZozPath() << "' (home channel " << object.getHomeChannel() << ")";
    SerializationContext::GetCurrentMethod().second.mResult = hx::sl_InsufficientRights;
    return true;
}

// "Copy" ----------------------------------------------------------------------------------

void CopyRpcCall::Invoke(IExternizable* object, Message& message) const
{
    const int caller = SerializationContext::GetCallerChannel();
    const int32_t state = object->mSubscribtionState;
    const int home = object->mHomeChannel;
    // Only the home sends the object's state, and only while the object subscribes to it.
    if (!(state & (IExternizable::Subscribing | IExternizable::Subscribed)) || home < 0 || caller != home) {
        hx::FullLog(hx::LogError) << "refused \"Copy\" from channel " << caller << " for '" << object->getZozPath()
                                  << "' (state " << state << ", home channel " << home << ")";
        SerializationContext::GetCurrentMethod().second.mResult = hx::sl_InsufficientRights;
        return;
    }
    object->setSubscribtionState(state, home, false, hx::NoError);
    {
        Message::TryReadReference reference(message);
        if (!reference.objectName.empty())
            object->setSubscribtionState(IExternizable::Subscribed | (state & IExternizable::RootSubscription), caller,
                                         false, hx::NoError);
        else
            object->deserialize(message);
    }
    ArgContainer args;
    args.mArgs[0] = object;
    args.mCount = 1;
    rawInvoke(object, args);
}

void CopyRpcCall::rawInvoke(IExternizable* object, const ArgContainer& args) const
{
    Pointer method;
    std::memcpy(&method, GetAddress().data(), sizeof method);
    (object->*method)(*static_cast<const IExternizable*>(args.mArgs[0]));
}

} // namespace sl
