#include "depreciated/messaging/SharedPropertyServer.h"

#include "ClassVersion.h"
#include "delegate/QueuedCalls.h"
#include "depreciated/messaging/SharedPropertyClientProxy.h"
#include "depreciated/messaging/SharedPropertyMapFile.h"
#include "depreciated/messaging/SharedPropertyStore.h"
#include "presentation/TypeRepository.h"
#include "rpc/RPC_Server.h"
#include "threading/Threads.h"

#include <unistd.h>

namespace service::messaging {

using hx::delegate::comfort::ReadHold;

void SharedPropertyServer::describe(sl::ClassDescription<SharedPropertyServer>& c)
{
    c.base<SharedPropertyRMI>();
    c.behaviour(sl::IS_SERVER);
    c.xmlName("SharedProperty");
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "SharedPropertyServer", sl::cClassRevision,
                                          sl::cClassRevision);
    c.record().SetClassVersion(&version);
}

void SharedPropertyServer::configureTypeRepository(sl::TypeRepository& types)
{
    types.SetType(getStaticTypeInfo());
    types.SetType(SharedPropertyClientProxy::getStaticTypeInfo(),
                  static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));
}

SharedPropertyServer::SharedPropertyServer()
{
    setWorkBehaviour(sl::IS_SERVER);
}

SharedPropertyServer::SharedPropertyServer(const std::string& name)
    : SharedPropertyRMI(name, cDefaultStayingAliveAfterDisconnect)
{
    setWorkBehaviour(sl::IS_SERVER);
}

SharedPropertyServer::~SharedPropertyServer()
{
    disconnect_all();
}

void SharedPropertyServer::setSlotBase(const std::string& name, DataFormat::DataFormatTypes type,
                                       const SlotBlocks& value)
{
    SetSlotsRequest(cUnansweredRequestId, SlotMap{{name, SlotValue(type, value)}});
}

// Persistence requests ---------------------------------------------------------------------------

bool SharedPropertyServer::takesPersistenceRequest(int channel, unsigned int requestId) const
{
    if (isOwnerOrLocal(channel))
        return true;
    answer(channel, requestId, hx::hx_AccessDenied);
    return false;
}

void SharedPropertyServer::answer(int channel, unsigned int requestId, hx::ErrorID error) const
{
    remoteInvoke(sl::AddressLabel(channel), &SharedPropertyRMI::onIoResponse, requestId, error);
}

void SharedPropertyServer::saveRequest(unsigned int requestId, PersistenceOptions options)
{
    const int channel = sl::SerializationContext::GetCallerChannel();
    if (takesPersistenceRequest(channel, requestId))
        save(channel, requestId, options, true);
}

void SharedPropertyServer::loadRequest(unsigned int requestId, PersistenceOptions options, bool keep)
{
    const int channel = sl::SerializationContext::GetCallerChannel();
    if (takesPersistenceRequest(channel, requestId))
        load(channel, requestId, options, true, keep);
}

void SharedPropertyServer::removeRequest(unsigned int requestId, PersistenceOptions options)
{
    const int channel = sl::SerializationContext::GetCallerChannel();
    if (takesPersistenceRequest(channel, requestId))
        remove(channel, requestId, options, true);
}

template <class Call> bool SharedPropertyServer::postedToOwnerThread(bool toOwnerThread, Call call)
{
    hx::threading::ThreadObj* owner = ownerThread();
    if (!toOwnerThread || !owner || isCurrentThread())
        return false;
    const SmartPtr<SharedPropertyServer> self(this);
    owner->post(hx::delegate::makeFunctorBox([self, call] { call(*self); }));
    return true;
}

void SharedPropertyServer::save(int channel, unsigned int requestId, PersistenceOptions options, bool toOwnerThread)
{
    const auto call = [=](SharedPropertyServer& server) { server.saveFile(channel, requestId, options); };
    if (!postedToOwnerThread(toOwnerThread, call))
        call(*this);
}

void SharedPropertyServer::load(int channel, unsigned int requestId, PersistenceOptions options, bool toOwnerThread,
                                bool keep)
{
    const auto call = [=](SharedPropertyServer& server) { server.loadFile(channel, requestId, options, keep); };
    if (!postedToOwnerThread(toOwnerThread, call))
        call(*this);
}

void SharedPropertyServer::remove(int channel, unsigned int requestId, PersistenceOptions options, bool toOwnerThread)
{
    const auto call = [=](SharedPropertyServer& server) { server.removeFile(channel, requestId, options); };
    if (!postedToOwnerThread(toOwnerThread, call))
        call(*this);
}

hx::ErrorID SharedPropertyServer::saveFile(int channel, unsigned int requestId, PersistenceOptions options)
{
    std::string path;
    hx::ErrorID error = sharedPropertyMapPath(getInstanceName(), options, path);
    if (error == hx::NoError) {
        // A change from another thread must not run while the slots are walked.
        ReadHold hold(*this);
        error = SharedPropertyMapFile::write(path, mSlots);
    }
    answer(channel, requestId, error);
    return error;
}

hx::ErrorID SharedPropertyServer::loadFile(int channel, unsigned int requestId, PersistenceOptions options, bool keep)
{
    std::string path;
    SlotMap changes;
    hx::ErrorID error = sharedPropertyMapPath(getInstanceName(), options, path);
    if (error == hx::NoError)
        error = SharedPropertyMapFile::read(path, changes);
    if (error == hx::NoError) {
        if (!keep)
            ClearRequest();
        if (!changes.empty())
            setSlotsLocal(changes);
    }
    answer(channel, requestId, error);
    return error;
}

hx::ErrorID SharedPropertyServer::removeFile(int channel, unsigned int requestId, PersistenceOptions options)
{
    std::string path;
    hx::ErrorID error = sharedPropertyMapPath(getInstanceName(), options, path);
    if (error == hx::NoError && unlink(path.c_str()) != 0)
        error = hx::hx_CouldNotWriteFile;
    answer(channel, requestId, error);
    return error;
}

hx::ErrorID SharedPropertyServer::getListing(std::list<std::string>& names, const std::string& pattern,
                                             PersistenceOptions options)
{
    names.clear();
    return appendListing(names, pattern, options);
}

hx::ErrorID SharedPropertyServer::appendListing(std::list<std::string>& names, const std::string& pattern,
                                                PersistenceOptions options)
{
    return appendSharedPropertyMapListing(names, pattern, options);
}

// Deferred operations ----------------------------------------------------------------------------

void SharedPropertyServer::scheduleSaveOperation(PersistenceOptions options)
{
    mScheduledOperation = SaveOperation;
    mScheduledOptions = options;
    mScheduledSlots = slotsSnapshot();
}

void SharedPropertyServer::scheduleDeleteOperation(PersistenceOptions options)
{
    mScheduledOperation = DeleteOperation;
    mScheduledOptions = options;
}

bool SharedPropertyServer::isServiceConnected() const
{
    const SmartPtr<sl::RPC_Server> server = getRpcServer();
    return server && server->channelState(cServiceChannelName) == 3;
}

std::string SharedPropertyServer::getServiceZozName() const
{
    const SmartPtr<sl::RPC_Server> server = getRpcServer();
    return server ? server->resolve(cServiceChannelName) : std::string();
}

void SharedPropertyServer::connectServiceProxy()
{
    const SmartPtr<sl::RPC_Server> server = getRpcServer();
    if (mServiceProxy || !server)
        return;
    hx::smart_ptr::HoldAlive pin;
    const auto made = server->createRawPtr(pin, getServiceZozName() + getInstanceName(),
                                           SharedPropertyClientProxy::getStaticTypeInfo()->GetXmlName(), sl::IS_CLIENT,
                                           true, sl::LifeCycleCfg());
    mServiceProxy = SmartPtr<SharedPropertyClientProxy>(dynamic_cast<SharedPropertyClientProxy*>(made.second));
    if (mServiceProxy)
        mServiceProxy->subscribe(sl::LifeCycleCfg());
}

void SharedPropertyServer::processScheduledOperation()
{
    // The proxy to the service's copy is made only when there is something to carry out.
    if (mScheduledOperation == NoOperation || !isServiceConnected())
        return;
    connectServiceProxy();
    if (!mServiceProxy || !(mServiceProxy->getSubscribtionState() & (Subscribing | Subscribed)))
        return;
    if (mScheduledOperation == DeleteOperation) {
        mServiceProxy->remove(mScheduledOptions);
    } else {
        mServiceProxy->addSlots(mScheduledSlots);
        mServiceProxy->save(mScheduledOptions);
    }
    mScheduledOperation = NoOperation;
    mScheduledSlots.clear();
}

void SharedPropertyServer::onRPC_ServerAdded(SmartPtr<sl::RPC_Server> server)
{
    SharedPropertyRMI::onRPC_ServerAdded(server);
    if (server)
        server->getOnChangedRouteEvent()->connect(this, &SharedPropertyServer::onServiceChangedState);
}

void SharedPropertyServer::onServiceChangedState(int, const std::string&, sl::ConnectorState)
{
    processScheduledOperation();
}

} // namespace service::messaging
