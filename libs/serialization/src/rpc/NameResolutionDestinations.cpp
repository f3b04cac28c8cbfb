// The name resolution's answers for calls that find no destination here, the caller's
// reactions to those answers, and the subscriptions that travel hop by hop to an object's home.

#include "rpc/NameResolution.h"

#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerializationContext.h"
#include "presentation/WeakReferenceData.h"
#include "rpc/RPC_Server.h"
#include "tools/StringTokenizer.h"

#include <algorithm>

namespace sl {

namespace {

using hx::delegate::comfort::ReadHold;

const char* const cCopyEvent = "Copy";
const char* const cUnsubscribeEvent = "OnUnsubscribeEvent";

// A path a peer may have an object made under: a usable directory and a plain name.
bool isValidObjectPath(const std::string& path)
{
    std::string directory, name;
    AddressLabel::SplitPath(directory, name, path);
    return AddressLabel::IsValidPath(path) && AddressLabel::IsValidName(name);
}

} // namespace

// Reports ------------------------------------------------------------------------------------------

void NameResolution::HandleMissingType(const std::string& path, const std::string& method)
{
    remoteInvoke(toChannel(SerializationContext::GetCallerChannel()), &NameResolution::OnMissingDestinationResponse,
                 std::string(), path, method, hx::sl_UnknownType);
}

void NameResolution::HandleMissingObject(const std::string& path, const std::string& method)
{
    if (method == cCopyEvent || method == cUnsubscribeEvent)
        return;
    std::string prefix, name, appendix;
    if (IExternizable::splitFooType(prefix, name, appendix, method) != AddressLabel::REQUEST)
        return;
    remoteInvoke(toChannel(SerializationContext::GetCallerChannel()), &NameResolution::OnMissingDestinationResponse,
                 getNetworkAddress() + path, std::string(), method, hx::sl_UnknownObject);
}

void NameResolution::HandleMethodInvokeError(const std::string& path, const std::string& method, hx::ErrorID result)
{
    remoteInvoke(toChannel(SerializationContext::GetCallerChannel()), &NameResolution::OnMissingDestinationResponse,
                 getNetworkAddress() + path, std::string(), method, result);
}

bool NameResolution::onOwnerThread(const IExternizable* object)
{
    if (object->isCurrentThread())
        return true;
    SerializationContext::MethodResult& result = SerializationContext::GetCurrentMethod().second;
    result.mResult = hx::hx_AsyncExec;
    result.mThread = object->ownerThread();
    return false;
}

void NameResolution::OnMissingDestinationResponse(const std::string& path, const std::string& typeName,
                                                  const std::string& method, hx::ErrorID result)
{
    switch (result) {
    case hx::sl_UnknownType:
    case hx::sl_UnknownServerType:
    case hx::sl_UnknownProxyType:
    case hx::sl_UnknownMethod:
    case hx::sl_ObjectIsFinishing:
    case hx::sl_WrongType:
        return;
    case hx::sl_UnknownObject:
        break;
    default:
        hx::FullLog(hx::LogError).site("libs/serialization/src/presentation/NameResolution", 1207)
            << "received unknown error id: " << result;
        return;
    }
    const RPC_Server::AccessRpcServerContext server(getRpcServer());
    if (!server)
        return;
    hx::smart_ptr::HoldAlive pin;
    IExternizable* object = server->getIExternizableInstance(pin, AddressLabel::CutPrefixPathSegment(getNetworkAddress(), path));
    const MethodInfo* record = object ? object->getTypeInfo()->GetMethod(method) : nullptr;
    if (!record)
        return;
    const int role = record->GetRole();
    const bool homeLostSubscriber = (role & (AddressLabel::EVENT | AddressLabel::RESPONSE)) != 0;
    // A proxy with a home connection: Subscribing or Subscribed.
    const bool proxyLostHome = !homeLostSubscriber && (role & AddressLabel::REQUEST)
                               && (object->getSubscribtionState() & (Subscribing | Subscribed));
    if (!(homeLostSubscriber || proxyLostHome) || !onOwnerThread(object))
        return;
    if (homeLostSubscriber)
        object->UnsubscribeRequest(hx::sl_UnknownObject);
    else
        object->OnUnsubscribeEvent(hx::sl_UnknownObject);
}

// Subscriptions ------------------------------------------------------------------------------------

bool NameResolution::belowObjectLimit(int channel) const
{
    if (!mObjectRepository)
        return true;
    ReadHold hold(*mObjectRepository);
    int made = 0;
    for (const auto& entry : *mObjectRepository)
        if (entry.second && entry.second->getCreationChannel() == channel && ++made >= cMaxObjectsPerChannel)
            return false;
    return true;
}

void NameResolution::SubscribeRequest(const std::string& typeName, const std::string& path,
                                      uint32_t shutDownDelayMs, uint32_t retryDelayMs, bool rootSubscription)
{
    const int caller = SerializationContext::GetCallerChannel();
    if (caller < 0) {
        hx::FullLog(hx::LogError) << "a subscription to '" << path << "' without a caller channel is ignored";
        return;
    }
    const std::string local = AddressLabel::CutPrefixPathSegment(getNetworkAddress(), path);
    const int target = ResolveChannel(local);
    hx::ErrorID result = hx::sl_ChannelResolveConflict;
    if (target != caller) {
        const RPC_Server::AccessRpcServerContext server(getRpcServer());
        result = hx::sl_ServerNotFound;
        if (server && !isValidObjectPath(local)) {
            result = hx::sl_DataContentError;
        } else if (server && server->isNetworkChannel(caller) && !server->hasObject(local) && !belowObjectLimit(caller)) {
            result = hx::sl_InsufficientRights;
        } else if (server) {
            LifeCycleCfg cfg{shutDownDelayMs, retryDelayMs};
            if (server->isNetworkChannel(caller))
                cfg = LifeCycleCfg{std::min(shutDownDelayMs, cMaxPeerLifeCycleDelayMs),
                                   std::min(retryDelayMs, cMaxPeerLifeCycleDelayMs)};
            hx::smart_ptr::HoldAlive pin;
            const auto made =
                server->createRawPtr(pin, local, typeName, target == -3 ? IS_SERVER : IS_PROXY, true, cfg);
            result = made.first;
            if (result == hx::NoError && made.second) {
                if (onOwnerThread(made.second))
                    made.second->SubscribeRequest(rootSubscription);
                return;
            }
        }
    }
    AddressLabel label = toChannel(caller);
    label.setPath(local);
    label.setMethod("OnSubscribeResponse");
    remoteInvoke(label, &IExternizable::OnSubscribeResponse, result);
}

int NameResolution::subscribe(int channel, const IExternizable* object, const LifeCycleCfg& cfg)
{
    if (channel >= 0)
        remoteInvoke(toChannel(channel), &NameResolution::SubscribeRequest,
                     std::string(object->getTypeInfo()->GetXmlName()), object->getZozPath(),
                     cfg.mShutDownDelayAfterClientDisconnectMs, cfg.mReTryConnectDelay,
                     object->hasOrIsClientRootSubscriber());
    return channel;
}

int NameResolution::subscribe(const IExternizable* object, const LifeCycleCfg& cfg)
{
    return subscribe(ResolveChannel(object->getZozPath()), object, cfg);
}

// Weak references ----------------------------------------------------------------------------------

std::string NameResolution::ResolveWeakReference(BehaviourTraitsConstants* behaviour,
                                                 const SmartPtr<presentation::WeakReferenceData>& reference) const
{
    if (reference)
        return ResolveWeakReference(behaviour, *reference);
    if (behaviour)
        *behaviour = IS_UNKNOWN;
    return std::string();
}

std::string NameResolution::ResolveWeakReference(BehaviourTraitsConstants* behaviour,
                                                 const presentation::WeakReferenceData& reference) const
{
    BehaviourTraitsConstants decision = IS_UNKNOWN;
    const std::string path = resolveWeakPath(decision, reference.mResourcePath);
    if (behaviour)
        *behaviour = decision;
    return path;
}

std::string NameResolution::resolveWeakPath(BehaviourTraitsConstants& decision, const std::string& resourcePath) const
{
    std::string directory, name;
    AddressLabel::SplitPath(directory, name, resourcePath);
    ReadHold hold(*this);
    // Our address counts only as whole segments of the path: a node "ab/" is not our "b/".
    const std::string& own = mNetworkAddress;
    if (directory.empty() || AddressLabel::EndsWithSegments(directory, own)) {
        decision = IS_SERVER;
        return name;
    }
    const size_t at = AddressLabel::FindSegments(directory, own);
    if (at != std::string::npos) {
        decision = IS_CLIENT;
        return directory.substr(at + own.size()) + name;
    }
    hx::StringTokenizer segments(directory, "/");
    if (!segments.hasTokensLeft()) {
        decision = IS_UNKNOWN;
        return name;
    }
    const std::string first = segments.next() + "/";
    std::string path;
    for (const auto& entry : mChannelsByName) {
        path = entry.second->RetrieveConnectionTo(first, false).first;
        if (!path.empty())
            break;
    }
    if (path.empty()) {
        decision = IS_UNKNOWN;
        return name;
    }
    decision = IS_CLIENT;
    while (segments.hasTokensLeft())
        path += segments.next() + "/";
    return AddressLabel::NormalizePath(path, first) + name;
}

} // namespace sl
