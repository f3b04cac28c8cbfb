// Weak references: making them, comparing them with objects and subscribing through them.

#include "presentation/WeakReferenceData.h"

#include "rpc/NameResolution.h"
#include "rpc/RPC_Server.h"

namespace sl::presentation {

void WeakReferenceData::describe(ClassDescription<WeakReferenceData>& c)
{
    c.base<IExternizable>();
    c.behaviour(cDataBehaviour);
    c.property("mResourcePath", &WeakReferenceData::mResourcePath);
    c.property("mType", &WeakReferenceData::mType);
}

SmartPtr<WeakReferenceData> WeakReferenceData::createWeakReference(const std::string& path, const std::string& type)
{
    SmartPtr<WeakReferenceData> reference(new WeakReferenceData);
    reference->mResourcePath = path;
    reference->mType = type;
    return reference;
}

SmartPtr<WeakReferenceData> WeakReferenceData::createWeakReference(const IExternizable& object)
{
    // The XML name stored here is the one isMyself compares with later.
    return createWeakReference(object.getRessourcePath(), object.getTypeInfo()->GetXmlName());
}

bool WeakReferenceData::isMyself(const IExternizable& object, const SmartPtr<WeakReferenceData>& reference)
{
    // Settles null before the reference is followed below.
    if (!reference)
        return true;
    // The names are compared as text, so a reference to a base or derived class does not match.
    if (reference->mType != object.getTypeInfo()->GetXmlName())
        return false;
    const SmartPtr<RPC_Server> server = object.getRpcServer();
    // Without a server only the instance name is left to compare, so the end of the path alone
    // decides.
    const std::string mine = (server ? server->getNetworkAddress() : std::string()) + object.getInstanceName();
    // Names hold no "/": a longer path names us only when our part begins a segment of it, so
    // that another server "ab" is not taken for our "b".
    return AddressLabel::EndsWithSegments(reference->mResourcePath, mine);
}

bool WeakReferenceData::setZozPath(IExternizable& object, const WeakReferenceData& reference)
{
    // Takes the path as it stands, whereas subscribe below has it resolved first.
    return object.setZozPath(reference.mResourcePath);
}

hx::ErrorID WeakReferenceData::subscribe(IExternizable& object, const SmartPtr<WeakReferenceData>& reference,
                                         const LifeCycleCfg& cfg)
{
    const RPC_Server::AccessRpcServerContext server(object.getRpcServer());
    // A missing server and a server without name resolution end in the same error.
    const SmartPtr<NameResolution> names = server ? server->getNameResolution() : SmartPtr<NameResolution>();
    if (!names)
        return hx::sl_ServerNotFound;
    BehaviourTraitsConstants behaviour = IS_UNKNOWN;
    const std::string path = names->ResolveWeakReference(&behaviour, reference);
    // Resolution must give both a path and a behaviour. The test stands before the first change to
    // the object, so a failure leaves its path and subscription alone.
    if (path.empty() || behaviour == IS_UNKNOWN)
        return hx::sl_CannotResolveRoute;
    // The object takes the resolved path, not the one stored in the reference, before it
    // subscribes.
    object.setZozPath(path);
    return object.subscribe(-2, cfg);
}

} // namespace sl::presentation
