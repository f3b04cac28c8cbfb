#pragma once
// A weak reference: the path by which another node reaches a remotable object and the XML
// name of its class, without holding the object. It travels as a plain argument and is
// turned back into a subscription, or compared with an object, on the receiving side.
//
// Threads: a value; the helpers run on the caller's thread. Lifetime: reference counted.

#include "presentation/IExternizable.h"

#include <string>

namespace sl::presentation {

class WeakReferenceData : public IExternizable {
    SL_REFLECTED_CLASS(WeakReferenceData, "sl::presentation::WeakReferenceData")
public:
    WeakReferenceData() = default;
    static void describe(ClassDescription<WeakReferenceData>& c);

    static SmartPtr<WeakReferenceData> createWeakReference(const std::string& path, const std::string& type);
    // The reference to the object: its resource path and its class's XML name.
    static SmartPtr<WeakReferenceData> createWeakReference(const IExternizable& object);
    // Whether the reference names the object: null does; the class must match and the path
    // end with the object's network address and instance name.
    static bool isMyself(const IExternizable& object, const SmartPtr<WeakReferenceData>& reference);
    // Moves the object to the reference's resource path.
    static bool setZozPath(IExternizable& object, const WeakReferenceData& reference);
    // Subscribes the object to the referenced home: 100239 without a server, 100133 when the
    // reference leads nowhere known (nothing changes then).
    static hx::ErrorID subscribe(IExternizable& object, const SmartPtr<WeakReferenceData>& reference,
                                 const LifeCycleCfg& cfg);

    std::string mResourcePath;
    std::string mType;
};

} // namespace sl::presentation
