/*
 * Answers two questions of the reflection code from the calling thread's SerializationContext:
 * which object is current, and which live object a name refers to. installExternizableObjectHooks
 * registers one process-wide instance on its first call; later calls find both statics set and do
 * nothing.
 */
#include "presentation/ExternizableObjectHooks.h"

#include "presentation/IExternizable.h"
#include "presentation/RemoteObjectHooks.h"
#include "presentation/SerializationContext.h"
#include "rpc/RPC_Server.h"

namespace sl {

namespace {

class ExternizableObjectHooks : public RemoteObjectHooks {
public:
    const ISerializable* currentObject() const override { return SerializationContext::GetCurrentObject(); }
    ISerializable* findReferencedObject(hx::smart_ptr::HoldAlive& pin, const std::string& name,
                                        const TypeInfo* expected) const override
    {
        IExternizable* found = GetObjectPtr(pin, name);
        if (!found || !expected || found->getTypeInfo()->isSameOrDerivedFrom(expected))
            return found;
        // A live object of an unrelated type counts as not found: the current method's result
        // records the error, and the pin is dropped.
        SerializationContext::GetCurrentMethod().second.mResult = hx::sl_WrongType;
        pin.clear();
        return nullptr;
    }
};

} // namespace

void installExternizableObjectHooks()
{
    static const ExternizableObjectHooks hooks;
    static const bool installed = (SetRemoteObjectHooks(&hooks), true);
    (void)installed;
}

} // namespace sl
