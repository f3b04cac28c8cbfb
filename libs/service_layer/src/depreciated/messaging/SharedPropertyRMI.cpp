#include "depreciated/messaging/SharedPropertyRMI.h"

#include "depreciated/messaging/PersistedSharedProperty.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"
#include "presentation/SerializationContextScopes.h"
#include "presentation/XmlMessage.h"
#include "rpc/RPC_Server.h"
#include "tools/NeverDestroyed.h"

namespace service::messaging {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;
using hx::mem::MemoryAtomList;

namespace {

// Never destroyed: the thread that learns of a lost channel may tell of it while exit destroys
// the process's statics.
hx::tools::NeverDestroyed<SharedPropertyRMI::SubscriptionChangedSignal> gKeptSubscriptionChanged;

} // namespace

SharedPropertyRMI::SubscriptionChangedSignal& SharedPropertyRMI::gSusbcribtionChanged = gKeptSubscriptionChanged.value;

namespace {

int callerChannel() { return sl::SerializationContext::GetCallerChannel(); }

// The object's members in a fresh message: (printed text, binary appendix); two empty blocks
// for no object.
SlotBlocks serialized(const sl::ISerializable* value)
{
    if (!value)
        return {};
    SmartPtr<sl::XmlMessage> message(new sl::XmlMessage());
    value->serialize(*message);
    const SmartPtr<sl::SerialScatterGather> package = message->GetBinaryPackage();
    return SlotBlocks(MemoryAtomList(package->textPart()), MemoryAtomList(package->binaryPart()));
}

SmartPtr<sl::XmlMessage> messageOf(const SlotBlocks& blocks)
{
    SmartPtr<sl::XmlMessage> message(new sl::XmlMessage());
    std::string text;
    blocks.first.peek(text);
    message->Initialize(text.c_str(), blocks.second);
    return message;
}

} // namespace

SharedPropertyRMI::RequestInfo::RequestInfo(unsigned int requestId)
    : mCallerChannel(callerChannel()), mRequestId(requestId)
{
}

SharedPropertyRMI::RequestInfo::RequestInfo(unsigned int requestId, const SlotMap& changes)
    : mCallerChannel(callerChannel()), mRequestId(requestId), mRequestedSlots(changes)
{
}

SharedPropertyRMI::SharedPropertyRMI() = default;

SharedPropertyRMI::SharedPropertyRMI(const std::string& name, bool stayAlive)
    : RecordingStreamSourceBase(name), mStayAlive(stayAlive)
{
}

SharedPropertyRMI::~SharedPropertyRMI() = default;

void SharedPropertyRMI::describe(sl::ClassDescription<SharedPropertyRMI>& c)
{
    c.base<sl::IPersistable>();
    c.behaviour(sl::IS_INTERFACE);
    c.method<&SharedPropertyRMI::configureLifeTimeRequest>("configureLifeTimeRequest", sl::AddressLabel::REQUEST);
    c.method<&SharedPropertyRMI::onConfigureLifeTimeEvent>("onConfigureLifeTimeEvent", sl::AddressLabel::EVENT);
    c.method<&SharedPropertyRMI::SetSlotsRequest>("SetSlotsRequest", sl::AddressLabel::REQUEST);
    c.method<&SharedPropertyRMI::OnSetSlotsEvent>("OnSetSlotsEvent", sl::AddressLabel::EVENT);
    c.method<&SharedPropertyRMI::OnSetSlotResponse>("OnSetSlotResponse", sl::AddressLabel::RESPONSE);
    c.method<&SharedPropertyRMI::ClearRequest>("ClearRequest", sl::AddressLabel::REQUEST);
    c.method<&SharedPropertyRMI::OnClearEvent>("OnClearEvent", sl::AddressLabel::EVENT);
    c.method<&SharedPropertyRMI::saveRequest>("saveRequest", sl::AddressLabel::REQUEST);
    c.method<&SharedPropertyRMI::loadRequest>("loadRequest", sl::AddressLabel::REQUEST);
    c.method<&SharedPropertyRMI::removeRequest>("removeRequest", sl::AddressLabel::REQUEST);
    c.method<&SharedPropertyRMI::onIoResponse>("onIoResponse", sl::AddressLabel::RESPONSE);
    c.method<&SharedPropertyRMI::getRecordingStreamSourceLCI>("getRecordingStreamSourceLCI", sl::AddressLabel::PRIVATE);
    c.property("mSlots", &SharedPropertyRMI::mSlots);
    static const unsigned int syncPeriod = cDefaultSyncPeriodMs;
    static const bool stayingAlive = cDefaultStayingAliveAfterDisconnect;
    c.staticProperty("cDefaultSyncPeriodMs", &syncPeriod);
    c.staticProperty("cDefaultStayingAliveAfterDisconnect", &stayingAlive);
    c.enumConstant<USER>("USER");
    c.enumConstant<GLOBAL>("GLOBAL");
    c.enumConstant<SHARED>("SHARED");
}

// Reading slots ------------------------------------------------------------------------------

bool SharedPropertyRMI::hasSlot(const std::string& name) const
{
    ReadHold hold(*this);
    return mSlots.count(name) != 0;
}

DataFormat::DataFormatTypes SharedPropertyRMI::getSlotContentType(const std::string& name) const
{
    ReadHold hold(*this);
    const auto found = mSlots.find(name);
    return found == mSlots.end() ? DataFormat::EMPTY : found->second.first;
}

DataFormat::DataFormatTypes SharedPropertyRMI::getSlot(const std::string& name, MemoryAtomList& first,
                                                       MemoryAtomList& second) const
{
    ReadHold hold(*this);
    const auto found = mSlots.find(name);
    if (found == mSlots.end())
        return DataFormat::EMPTY;
    first = MemoryAtomList(found->second.second.first);
    second = MemoryAtomList(found->second.second.second);
    return found->second.first;
}

bool SharedPropertyRMI::getSlot(const std::string& name, sl::ISerializable* target)
{
    SlotBlocks blocks;
    if (!target || getSlot(name, blocks.first, blocks.second) != DataFormat::ZOZ_XML)
        return false;
    return target->rawDeserialize(*messageOf(blocks)) != nullptr;
}

std::string SharedPropertyRMI::getSlotAsString(const std::string& name) const
{
    SlotBlocks blocks;
    if (getSlot(name, blocks.first, blocks.second) == DataFormat::EMPTY)
        return "";
    std::string text;
    blocks.first.peek(text);
    text.erase(text.find_last_not_of('\0') + 1);
    return text;
}

sl::ISerializable* SharedPropertyRMI::getSlotAsZOZ(const std::string& name, const std::string& typeName,
                                                   sl::BehaviourTraitsConstants behaviour, bool flag) const
{
    const SmartPtr<sl::RPC_Server> server = getRpcServer();
    SlotBlocks blocks;
    if (!server || getSlot(name, blocks.first, blocks.second) != DataFormat::ZOZ_XML)
        return nullptr;
    sl::RPC_ServerContext current(server, false);
    const SmartPtr<sl::XmlMessage> message = messageOf(blocks);
    const std::string stored = message->ReadTypeName();
    // The slot's data come from peers: the type it names is only a claim, and only the reader's
    // own type is ever created.
    sl::ISerializable* created =
        stored == typeName ? server->getTypeRepository()->Create(typeName, behaviour, "", flag, sl::LifeCycleCfg())
                           : nullptr;
    if (!created) {
        hx::FullLog(hx::LogError) << "cannot deserialize SharedProperty slot '" << name << "' into unknown type '"
                                  << hx::printableText(stored) << "'";
        return nullptr;
    }
    sl::ISerializable* read = created->rawDeserialize(*message);
    if (read != created)
        delete created;
    return read;
}

// Changing slots -----------------------------------------------------------------------------

hx::ErrorID SharedPropertyRMI::setSlot(const std::string& name, const sl::ISerializable* value)
{
    return setSlot(name, DataFormat::ZOZ_XML, value);
}

hx::ErrorID SharedPropertyRMI::setSlot(const std::string& name, DataFormat::DataFormatTypes type,
                                       const sl::ISerializable* value)
{
    if (!isSlotName(name))
        return hx::hx_WrongParameter;
    setSlotBase(name, type, serialized(value));
    return hx::NoError;
}

hx::ErrorID SharedPropertyRMI::setSlot(const std::string& name, const std::string& text)
{
    if (!isSlotName(name))
        return hx::hx_WrongParameter;
    MemoryAtomList first(text.data(), static_cast<uint32_t>(text.size()));
    first.push_back("", 1);
    setSlotBase(name, DataFormat::STRING, SlotBlocks(first, MemoryAtomList()));
    return hx::NoError;
}

hx::ErrorID SharedPropertyRMI::removeSlot(const std::string& name)
{
    if (!isSlotName(name))
        return hx::hx_WrongParameter;
    setSlotBase(name, DataFormat::EMPTY, SlotBlocks());
    return hx::NoError;
}

void SharedPropertyRMI::insertSlots(const SlotMap& changes)
{
    WriteHold hold(*this);
    for (const auto& [name, value] : changes) {
        if (!isSlotEntry(name, value))
            continue;
        if (value.first == DataFormat::EMPTY)
            mSlots.erase(name);
        else
            putSlot(mSlots, name, value);
    }
}

void SharedPropertyRMI::setSlotsLocal(const SlotMap& changes)
{
    if (!worksAs(sl::IS_SERVER))
        return;
    WriteHold hold(*this);
    insertSlots(changes);
    remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnSetSlotsEvent, changes);
}

unsigned int SharedPropertyRMI::clearSlots()
{
    WriteHold hold(*this);
    const auto removed = static_cast<unsigned int>(mSlots.size());
    mSlots.clear();
    return removed;
}

SlotMap SharedPropertyRMI::slotsSnapshot() const
{
    ReadHold hold(*this);
    return mSlots;
}

// Writers ------------------------------------------------------------------------------------

void SharedPropertyRMI::allowWriter(int channel)
{
    {
        WriteHold hold(*this);
        mWriterChannels.insert(channel);
    }
    // The allowance ends with the channel: its id may later name another peer.
    subscribeChannelEvents(true);
}

void SharedPropertyRMI::onRemovedSinkConnector(int channel)
{
    {
        WriteHold hold(*this);
        mWriterChannels.erase(channel);
    }
    IPersistable::onRemovedSinkConnector(channel);
}

bool SharedPropertyRMI::isLocalCaller(int channel) const
{
    if (channel < 0)
        return true;
    const SmartPtr<sl::RPC_Server> server = getRpcServer();
    return server && server->channel(channel) && !server->isNetworkChannel(channel);
}

bool SharedPropertyRMI::isOwnerOrLocal(int channel) const
{
    return isLocalCaller(channel) || channel == getCreationChannel();
}

bool SharedPropertyRMI::mayWrite(int channel) const
{
    ReadHold hold(*this);
    return isOwnerOrLocal(channel) || mWriterChannels.count(channel) != 0;
}

bool SharedPropertyRMI::mayChangeLifeTime(int channel) const
{
    return isOwnerOrLocal(channel) || channel == getHomeChannel();
}

bool SharedPropertyRMI::mayDeliverEvents(int channel) const
{
    return isLocalCaller(channel) || channel == getHomeChannel();
}

// Life time ----------------------------------------------------------------------------------

void SharedPropertyRMI::stayAliveAfterDisconnect(bool stay)
{
    WriteHold hold(*this);
    mStayAlive = stay;
    mLifeTimeOwnerChannel = stay ? -2 : callerChannel();
}

bool SharedPropertyRMI::isStayingAlive() const
{
    ReadHold hold(*this);
    return mStayAlive;
}

void SharedPropertyRMI::configureLifeTimeRequest(bool stay)
{
    if (!mayChangeLifeTime(callerChannel()))
        return;
    if (stay != isStayingAlive()) {
        if (callerChannel() == -2 || callerChannel() != getHomeChannel())
            remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::configureLifeTimeRequest, stay);
        remoteInvoke(sl::AddressLabel(sl::AddressLabel::EXCLUDE_CALLER_CHANNEL),
                     &SharedPropertyRMI::onConfigureLifeTimeEvent, stay);
    }
    stayAliveAfterDisconnect(stay);
}

void SharedPropertyRMI::onConfigureLifeTimeEvent(bool stay)
{
    configureLifeTimeRequest(stay);
}

hx::ErrorID SharedPropertyRMI::subscribe(const sl::LifeCycleCfg& cfg)
{
    const hx::ErrorID result = IExternizable::subscribe(cfg);
    if (worksAs(sl::IS_CLIENT) && !isStayingAlive())
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::configureLifeTimeRequest, false);
    return result;
}

hx::ErrorID SharedPropertyRMI::subscribe(int channel, const sl::LifeCycleCfg& cfg)
{
    return IPersistable::subscribe(channel, cfg);
}

void SharedPropertyRMI::onSubscriberDisconnected(int channel, hx::ErrorID reason)
{
    IPersistable::onSubscriberDisconnected(channel, reason);
    {
        ReadHold hold(*this);
        if (mStayAlive || channel != mLifeTimeOwnerChannel || !worksAs(sl::IS_SERVER | sl::IS_PROXY))
            return;
    }
    const SmartPtr<sl::RPC_Server> server = getRpcServer();
    gSusbcribtionChanged(server.get(), this, channel, reason);
    onSubscriberDisconnecting(-3, hx::sl_DisconnectByOtherUsersRequest, true, true);
}

// Persistence and publication ----------------------------------------------------------------

SmartPtr<sl::ObjectCfg> SharedPropertyRMI::getConfiguration() const
{
    return SmartPtr<sl::ObjectCfg>(new PersistedSharedProperty(*this));
}

hx::ErrorID SharedPropertyRMI::publishWeakReference()
{
    if (!withinInteractiveDesktop() || rootRpcServerNetworkAddress().empty())
        return hx::sl_WrongState;
    if (!getRpcServer())
        return hx::sl_ServerNotFound;
    return hx::NoError;
}

// Remote methods -----------------------------------------------------------------------------

unsigned int SharedPropertyRMI::registerRequest(const SmartPtr<RequestInfo>& request)
{
    WriteHold hold(*this);
    const unsigned int transactionId = sl::AddressLabel::CreateTransactionId();
    mPendingRequests[transactionId] = request;
    return transactionId;
}

SmartPtr<SharedPropertyRMI::RequestInfo> SharedPropertyRMI::takeRequest(unsigned int transactionId)
{
    WriteHold hold(*this);
    const auto found = mPendingRequests.find(transactionId);
    if (found == mPendingRequests.end())
        return SmartPtr<RequestInfo>();
    SmartPtr<RequestInfo> request = found->second;
    mPendingRequests.erase(found);
    return request;
}

void SharedPropertyRMI::logUnregistered(unsigned int transactionId)
{
    hx::FullLog(hx::LogError) << "received an unregistered  transactionId: " << transactionId;
}

void SharedPropertyRMI::SetSlotsRequest(unsigned int requestId, const SlotMap& changes)
{
    if (!isWellFormed(changes)) {
        if (worksAs(sl::IS_SERVER | sl::IS_PROXY | sl::IS_CLIENT))
            remoteInvoke(sl::AddressLabel(callerChannel()), &SharedPropertyRMI::OnSetSlotResponse, requestId,
                         hx::hx_WrongParameter);
        return;
    }
    if (worksAs(sl::IS_CLIENT | sl::IS_PROXY)) {
        const unsigned int transactionId = registerRequest(new RequestInfo(requestId, changes));
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::SetSlotsRequest, transactionId, changes);
    } else if (worksAs(sl::IS_SERVER)) {
        if (!mayWrite(callerChannel())) {
            remoteInvoke(sl::AddressLabel(callerChannel()), &SharedPropertyRMI::OnSetSlotResponse, requestId,
                         hx::hx_AccessDenied);
            return;
        }
        insertSlots(changes);
        remoteInvoke(sl::AddressLabel(sl::AddressLabel::EXCLUDE_CALLER_CHANNEL), &SharedPropertyRMI::OnSetSlotsEvent,
                     changes);
        remoteInvoke(sl::AddressLabel(callerChannel()), &SharedPropertyRMI::OnSetSlotResponse, requestId, hx::NoError);
    }
}

void SharedPropertyRMI::OnSetSlotsEvent(const SlotMap& changes)
{
    if (!mayDeliverEvents(callerChannel()))
        return;
    insertSlots(changes);
    if (worksAs(sl::IS_PROXY))
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnSetSlotsEvent, changes);
}

void SharedPropertyRMI::OnSetSlotResponse(unsigned int transactionId, hx::ErrorID error)
{
    // The answer comes from the home the request went to; another peer's answer under a
    // guessed id would apply a change set the home never took.
    if (!mayDeliverEvents(callerChannel()))
        return;
    const SmartPtr<RequestInfo> request = takeRequest(transactionId);
    if (!request) {
        if (transactionId != cUnansweredRequestId)
            logUnregistered(transactionId);
        return;
    }
    // A refused change set stays away from this copy too, so that it keeps the home's slots.
    if (error == hx::NoError)
        insertSlots(request->mRequestedSlots);
    if (!worksAs(sl::IS_PROXY))
        return;
    if (error == hx::NoError) {
        sl::AddressLabel others;
        others.ExcludeChannel(request->mCallerChannel);
        remoteInvoke(others, &SharedPropertyRMI::OnSetSlotsEvent, request->mRequestedSlots);
    }
    remoteInvoke(sl::AddressLabel(request->mCallerChannel), &SharedPropertyRMI::OnSetSlotResponse, request->mRequestId,
                 error);
}

void SharedPropertyRMI::ClearRequest()
{
    if (worksAs(sl::IS_PROXY)) {
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::ClearRequest);
    } else if (worksAs(sl::IS_SERVER) && mayWrite(callerChannel()) && clearSlots() != 0) {
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnClearEvent);
    }
}

void SharedPropertyRMI::OnClearEvent()
{
    if (!mayDeliverEvents(callerChannel()))
        return;
    clearSlots();
    if (worksAs(sl::IS_PROXY))
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnClearEvent);
}

void SharedPropertyRMI::saveRequest(unsigned int requestId, PersistenceOptions options)
{
    WriteHold hold(*this);
    const unsigned int transactionId = registerRequest(new RequestInfo(requestId));
    if (worksAs(sl::IS_CLIENT | sl::IS_PROXY))
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::saveRequest, transactionId, options);
}

void SharedPropertyRMI::loadRequest(unsigned int requestId, PersistenceOptions options, bool keep)
{
    WriteHold hold(*this);
    const unsigned int transactionId = registerRequest(new RequestInfo(requestId));
    if (worksAs(sl::IS_CLIENT | sl::IS_PROXY))
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::loadRequest, transactionId, options, keep);
}

void SharedPropertyRMI::removeRequest(unsigned int requestId, PersistenceOptions options)
{
    WriteHold hold(*this);
    const unsigned int transactionId = registerRequest(new RequestInfo(requestId));
    if (worksAs(sl::IS_CLIENT | sl::IS_PROXY))
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::removeRequest, transactionId, options);
}

void SharedPropertyRMI::onIoResponse(unsigned int transactionId, hx::ErrorID error)
{
    if (!mayDeliverEvents(callerChannel()))
        return;
    WriteHold hold(*this);
    const SmartPtr<RequestInfo> request = takeRequest(transactionId);
    if (!request) {
        logUnregistered(transactionId);
        return;
    }
    if (worksAs(sl::IS_PROXY))
        remoteInvoke(sl::AddressLabel(request->mCallerChannel), &SharedPropertyRMI::onIoResponse, request->mRequestId,
                     error);
}

} // namespace service::messaging
