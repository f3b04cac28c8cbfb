#pragma once
// What reflection needs of the remote-object layer, which is built above this one: the object
// whose method runs on the calling thread and the live object that a reference in a message
// names. The remote-object layer installs one implementation at start; without one, no object
// runs and every reference reads as null. The channel of the incoming message being dispatched
// comes from the thread's serialization context.

#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace sl {

class ISerializable;
class TypeInfo;

class RemoteObjectHooks {
public:
    virtual ~RemoteObjectHooks() = default;

    // For the calling thread; null when it runs no object's method.
    virtual const ISerializable* currentObject() const = 0;
    // The live object `name` denotes for the message being read on the calling thread, pinned in
    // `pin` during the look-up; null for "NULL", unknown names and objects that the channel of
    // the message may not see.
    // An object of another type than `expected` (its record or a derived one) is refused.
    virtual ISerializable* findReferencedObject(hx::smart_ptr::HoldAlive& pin, const std::string& name,
                                                const TypeInfo* expected) const = 0;
};

// Installs the hooks (null removes them); the object must outlive every later reflection call.
void SetRemoteObjectHooks(const RemoteObjectHooks* hooks);
const RemoteObjectHooks* GetRemoteObjectHooks();

// The running object; null when no hooks are installed.
const ISerializable* currentObject();
// The channel of the package being dispatched on the calling thread, -2 outside one.
int32_t currentChannel();

// Classes whose values a message may carry as a reference to a live object declare
// `static constexpr bool cReadByReference = true;` (the remotable base does); pointers to
// them are read back through findReferencedObject.
template <class T, class = void> struct IsReadByReference : std::false_type {};
template <class T>
struct IsReadByReference<T, std::void_t<decltype(T::cReadByReference)>> : std::bool_constant<T::cReadByReference> {};

} // namespace sl
