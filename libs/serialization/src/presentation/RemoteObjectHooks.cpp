#include "presentation/RemoteObjectHooks.h"

#include "presentation/SerializationContext.h"

#include <atomic>

namespace sl {

namespace {
std::atomic<const RemoteObjectHooks*> gHooks{nullptr};
}

void SetRemoteObjectHooks(const RemoteObjectHooks* hooks)
{
    gHooks.store(hooks);
}

const RemoteObjectHooks* GetRemoteObjectHooks()
{
    return gHooks.load();
}

const ISerializable* currentObject()
{
    const RemoteObjectHooks* hooks = GetRemoteObjectHooks();
    return hooks ? hooks->currentObject() : nullptr;
}

int32_t currentChannel()
{
    return SerializationContext::GetCallerChannel();
}

} // namespace sl
