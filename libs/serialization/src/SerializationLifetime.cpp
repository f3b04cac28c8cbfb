#include "SerializationLifetime.h"

#include "private/PerformSleep.h"
#include "presentation/SerializationContext.h"
#include "transport/ConnectionSettingsManager.h"
#include "transport/Channels/PriorityMatrix.h"
#include "transport/CurlInit.h"
#include "transport/HTTPRequest.h"
#include "transport/OpenSSLLocks.h"

#include "time/Clock.h"

#include <openssl/crypto.h>

#include <atomic>

namespace sl {

namespace {

std::atomic<int32_t> gInitCount{0};
std::atomic<ConnectionSettingsManager*> gConnectionSettingsManager{nullptr};
// How long the last release waits for lifetime notifications queued to other threads.
constexpr uint64_t cNotificationWaitMs = 5000;

// Counts the lifetime notifications posted to other threads and not yet run.
const SmartPtr<hx::threading::CountableEvent>& waitEvent()
{
    static const SmartPtr<hx::threading::CountableEvent> event(new hx::threading::CountableEvent(0));
    return event;
}

void announce(hx::LAYER_LIFETIME stage)
{
    SmartPtr<hx::threading::CountableEvent> event = waitEvent();
    getSerializationLifetimeEvent()(stage, event);
}

// Serves the calling thread (its Qt events on the main thread) until the notifications ran,
// for at most five seconds.
void waitForNotifications()
{
    const uint64_t deadline = hx::time::time_ms() + cNotificationWaitMs;
    while (waitEvent()->getCount() > 0 && hx::time::time_ms() < deadline)
        hx::performSleepEx(1);
}

} // namespace

hx::ErrorID InitializeSerialization()
{
    // OpenSSL 3 sets itself up once; repeating the call is harmless. The crypto library's share
    // of the TLS library's start (error strings, algorithms, configuration) is all this program
    // needs: none of its code calls the TLS library, so that is not loaded before the first
    // window, and what loads it later (Qt's TLS, libcurl) makes a TLS context first, whose
    // making loads the TLS error strings.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS
                            | OPENSSL_INIT_LOAD_CONFIG,
                        nullptr);
    if (gInitCount.fetch_add(1) > 0)
        return hx::NoError;
    // A new start of the layer takes new requests: the cancel of an earlier release is over.
    HTTPRequest::cancelAllRequestsIsRequested = false;
    Serial::InitPriorityMatrix();
    SerializationContext::Init();
    gConnectionSettingsManager = new ConnectionSettingsManager;
    // Under OpenSSL 3 the callbacks are never called; the locks are made all the same, so
    // the start keeps one order whichever OpenSSL it runs on.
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
    announce(hx::LAYER_RELEASING);
    releaseOpenSSLMultiThreading();
    delete gConnectionSettingsManager.exchange(nullptr);
    SerializationContext::Exit();
    announce(hx::LAYER_RELEASED);
    waitForNotifications();
    // Last, so whatever still runs for the layer until then finds its network access.
    curlRelease();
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

// Never destroyed: a named worker made on a thread that outlives main connects to it.
hx::delegate::signal1<hx::LAYER_LIFETIME>& getSerializationLifetimeEvent()
{
    static hx::delegate::signal1<hx::LAYER_LIFETIME>* event = new hx::delegate::signal1<hx::LAYER_LIFETIME>;
    return *event;
}

} // namespace sl
