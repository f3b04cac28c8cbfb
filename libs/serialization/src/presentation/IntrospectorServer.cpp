// The introspection service: the mirror of the object repository and its refresh timer.

#include "presentation/IntrospectorServer.h"

#include "FuncAndLine.h"
#include "log/FullLog.h"
#include "presentation/SerializationContextScopes.h"
#include "rpc/RPC_Server.h"
#include "time/LayerTimer.h"

#include <climits>
#include <map>

namespace sl::presentation {

namespace {

using hx::delegate::comfort::WriteHold;
using hx::time::LayerTimer;

std::string instanceNameOf(const std::string& path)
{
    std::string directory, name;
    AddressLabel::SplitPath(directory, name, path);
    return name;
}

bool isIntrospectionService(const IExternizable* object)
{
    return object->getTypeInfo()->GetCppName() == IntrospectorRMI::getStaticTypeInfo()->GetCppName();
}

} // namespace

IntrospectorServer::IntrospectorServer() : mTimerId(LayerTimer::INVALID_HANDLE)
{
    getWorkBehaviour();
}

IntrospectorServer::~IntrospectorServer()
{
    hx::delegate::CallBack::disconnect_all();
    killTimer();
    mActive = false;
}

// Repository operations --------------------------------------------------------------------

bool IntrospectorServer::assignObject(IExternizable* object)
{
    if (!ObjectRepository::assignObject(object))
        return false;
    // Records written into messages register too; they, and the service's own state being
    // written, never enter the mirror.
    if (!mActive || object == this || isIntrospectionRecord(object)
        || SerializationContext::GetSerializationContext()->hasObjectInParentContextStack(this) == 0)
        return true;
    SmartPtr<SerializableObjectInfo> record;
    {
        CurrentObjectScope current(this);
        record = SerializableObjectInfo::Create(object);
    }
    // The server lock before the service's, as the server's removal and rename take them.
    const SmartPtr<RPC_Server> server = getRpcServer();
    hx::threading::LockableGuard serverGuard(server ? &server->serverLock() : nullptr);
    WriteHold hold(*this);
    if (SerializableObjectInfo* owner = mActive ? GetOwnerDescr(object) : nullptr)
        owner->AddInstance(object->getInstanceName(), record);
    return true;
}

IExternizable* IntrospectorServer::removeObject(hx::smart_ptr::HoldAlive& pin, const std::string& path)
{
    WriteHold hold(*this);
    if (mActive) {
        IExternizable* object = getIExternizableInstance_wo_IntegrityCheck(path);
        if (!object)
            return nullptr;
        if (SerializableObjectInfo* owner = isIntrospectionRecord(object) ? nullptr : GetOwnerDescr(object))
            owner->RemoveInstance(instanceNameOf(path));
    }
    return ObjectRepository::removeObject(pin, path);
}

bool IntrospectorServer::renameObject(const std::string& oldPath, const std::string& newPath,
                                      const IExternizable* object)
{
    WriteHold hold(*this);
    if (!ObjectRepository::renameObject(oldPath, newPath, object))
        return false;
    // The mirror is keyed by instance names.
    if (mActive)
        if (SerializableObjectInfo* owner = GetOwnerDescr(object))
            owner->RenameInstance(instanceNameOf(oldPath), instanceNameOf(newPath));
    return true;
}

SerializableObjectInfo* IntrospectorServer::GetOwnerDescr(const IExternizable* object) const
{
    if (!object)
        return nullptr;
    const IExternizable* owner = object->getRootObj();
    if (!owner)
        return mObjectRepository.get();
    const SmartPtr<SerializableObjectInfo> found = mObjectRepository->Find(owner->getInstanceName());
    // The tree holds the record; the pointer stays valid under the service's lock.
    return found ? found.get() : mObjectRepository.get();
}

bool IntrospectorServer::equals(const ObjectRepository& other) const
{
    hx::delegate::comfort::ReadHold mine(*this);
    hx::delegate::comfort::ReadHold theirs(other);
    if (size() != other.size())
        return false;
    const std::string& ownType = IntrospectorRMI::getStaticTypeInfo()->GetCppName();
    for (auto a = begin(), b = other.begin(); a != end(); ++a, ++b) {
        if (!a->second || a->second->isOwnedByType(ownType))
            continue;
        if (!b->second || !a->second->ISerializable::equals(*b->second))
            return false;
    }
    return true;
}

// Period -----------------------------------------------------------------------------------

bool IntrospectorServer::fromLocalChannel(const char* what) const
{
    const int channel = SerializationContext::GetCallerChannel();
    const SmartPtr<RPC_Server> server = getRpcServer();
    if (channel < 0 || !server || !server->isNetworkChannel(channel))
        return true;
    hx::FullLog(hx::LogWarning) << "refused " << what << " of '" << IntrospectorSingletonInstanceName
                                << "' from network channel " << channel;
    return false;
}

void IntrospectorServer::SetUpdatePeriodRequest(uint32_t period)
{
    if (fromLocalChannel("SetUpdatePeriodRequest"))
        IntrospectorRMI::SetUpdatePeriodRequest(period);
}

void IntrospectorServer::OnSetUpdatePeriodEvent(uint32_t period)
{
    // The event sets the period as the request does, so the network is refused it too.
    if (!fromLocalChannel("OnSetUpdatePeriodEvent"))
        return;
    const uint32_t old = mUpdatePeriod;
    IntrospectorRMI::OnSetUpdatePeriodEvent(period);
    if (period == old)
        return;
    killTimer();
    startTimer();
}

bool IntrospectorServer::acceptsSubscriber(int channel) const
{
    const SmartPtr<RPC_Server> server = getRpcServer();
    if (channel < 0 || !server || !server->isNetworkChannel(channel))
        return true;
    hx::FullLog(hx::LogWarning) << "refused a subscription to '" << IntrospectorSingletonInstanceName
                                << "' from network channel " << channel;
    return false;
}

// Mirror -----------------------------------------------------------------------------------

void IntrospectorServer::onClientsChangingSubscribtion(bool hasClientRoot)
{
    // The dropped mirror's records leave the RPC server as they end, taking the server's lock,
    // which comes before the service's: they end after the hold.
    SerializableObjectInfo::Contents dropped;
    WriteHold hold(*this);
    if (hasClientRoot) {
        buildMirror();
        if (!hasTimer())
            startTimer();
        mActive = true;
        return;
    }
    killTimer();
    mActive = false;
    dropped = mObjectRepository->Clear();
}

void IntrospectorServer::buildMirror()
{
    const std::map<std::string, IExternizable*> objects(begin(), end());
    for (const auto& entry : objects) {
        IExternizable* object = entry.second;
        if (!object || object->getRootObj() || isIntrospectionService(object) || isIntrospectionRecord(object))
            continue;
        hx::smart_ptr::HoldAlive alive(object);
        if (!alive.get())
            continue;
        mObjectRepository->AddInstance(object->getInstanceName(), SerializableObjectInfo::Create(object));
    }
}

// Timer ------------------------------------------------------------------------------------

unsigned int IntrospectorServer::intervalTicks(uint32_t period, uint32_t tickUs)
{
    // Widened: a period above 42949 would wrap in 32 bits.
    const uint64_t ticks = static_cast<uint64_t>(period) * 100000u / (tickUs ? tickUs : 1u);
    return static_cast<unsigned int>(std::min<uint64_t>(ticks, INT_MAX));
}

bool IntrospectorServer::hasTimer() const
{
    return mTimerId != LayerTimer::INVALID_HANDLE;
}

void IntrospectorServer::startTimer()
{
    LayerTimer* timer = LayerTimer::instance();
    mTimerId = timer->SetTimer(LayerTimer::QUEUE_MIDDLE, 0, &IntrospectorServer::PeriodicRefreshProperties, this,
                               static_cast<int>(intervalTicks(mUpdatePeriod, timer->tickQs())), nullptr,
                               MakeMSVCLikeFuncAndLine("void sl::presentation::IntrospectorServer::startTimer()",
                                                           __LINE__));
}

void IntrospectorServer::killTimer()
{
    if (hasTimer())
        LayerTimer::instance()->KillTimer(mTimerId);
}

void IntrospectorServer::PeriodicRefreshProperties(void* service, const unsigned long&)
{
    auto* self = static_cast<IntrospectorServer*>(service);
    WriteHold hold(*self);
    self->mObjectRepository->SendUpdate();
}

} // namespace sl::presentation
