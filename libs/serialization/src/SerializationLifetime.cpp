#include "SerializationLifetime.h"

#include "presentation/SerializationContext.h"
#include "transport/ConnectionSettingsManager.h"
#include "transport/CurlInit.h"
#include "transport/HTTPRequest.h"
#include "transport/OpenSSLLocks.h"

#include <atomic>

namespace sl {

namespace {

std::atomic<int32_t> gInitCount{0};
std::atomic<ConnectionSettingsManager*> gConnectionSettingsManager{nullptr};

} // namespace

hx::ErrorID InitializeSerialization()
{
    if (gInitCount.fetch_add(1) > 0)
        return hx::NoError;
    // A new start of the layer takes new requests: the cancel of an earlier release is over.
    HTTPRequest::cancelAllRequestsIsRequested = false;
    SerializationContext::Init();
    gConnectionSettingsManager = new ConnectionSettingsManager;
    initializeOpenSSLMultiThreading();
    curlInit();
    return hx::NoError;
}

hx::ErrorID ReleaseSerialization()
{
    const int32_t count = gInitCount.load();
    if (count == 0)
        return hx::hx_LibIsNotInitialized;
    if (count == 1) {
        HTTPRequest::cancelAllRequests();
        HTTPRequest::waitForPendingRequests(5000);
    }
    if (gInitCount.fetch_sub(1) != 1)
        return hx::hx_LibIsNotInitialized;
    getSerializationLifetimeEvent()(hx::LAYER_RELEASING);
    releaseOpenSSLMultiThreading();
    delete gConnectionSettingsManager.exchange(nullptr);
    SerializationContext::Exit();
    getSerializationLifetimeEvent()(hx::LAYER_RELEASED);
    return hx::NoError;
}

bool IsSerializationInitialized()
{
    return gInitCount.load() > 0;
}

ConnectionSettingsManager* globalConnectionSettingsManager()
{
    return gConnectionSettingsManager.load();
}

hx::delegate::signal1<hx::LAYER_LIFETIME>& getSerializationLifetimeEvent()
{
    static hx::delegate::signal1<hx::LAYER_LIFETIME> event;
    return event;
}

} // namespace sl
