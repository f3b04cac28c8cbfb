#pragma once
// The serialization layer's start and release, counted so that only the first start and the
// matching last release do the work, and its lifetime signal: the last release emits
// LAYER_RELEASING when it begins and LAYER_RELEASED when it has ended. Components that keep
// process-wide resources (the CA file, the connection-settings worker) connect to it.
// Start and release are called in order by one thread (the main thread).

#include "ErrorID.h"
#include "LibraryLifetime.h"
#include "delegate/Signals.h"

namespace sl {

class ConnectionSettingsManager;

// Always 0. The first call makes the per-thread contexts and the process-wide connection
// settings manager, installs the OpenSSL locks and registers the default network access.
hx::ErrorID InitializeSerialization();
// 0 when this call released the layer; hx_LibIsNotInitialized when it was not started or
// other starts remain. The last release cancels HTTP requests and waits for them (5 s).
hx::ErrorID ReleaseSerialization();
bool IsSerializationInitialized();
// The process-wide manager; null outside the started span.
ConnectionSettingsManager* globalConnectionSettingsManager();

hx::delegate::signal1<hx::LAYER_LIFETIME>& getSerializationLifetimeEvent();

} // namespace sl
