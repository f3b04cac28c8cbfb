#pragma once
// Bringing the runtime library up and down: the first InitializeManager sets up the
// process-wide services and starts the log; the matching last ReleaseManager tells the
// components through the lifetime signal and takes the services down.

#include "ErrorID.h"
#include "delegate/Signals.h"

namespace hx {

enum LAYER_LIFETIME { LAYER_RELEASING = 0, LAYER_RELEASED = 1 };

ErrorID InitializeManager();
// hx_LibIsNotInitialized when not initialised or when this call only lowered the count.
ErrorID ReleaseManager();
bool IsManagerInitialized();
delegate::signal1<LAYER_LIFETIME>& getManagerLifetimeEvent();

// Emits a layer's lifetime signal with the phase and waits up to five seconds (process clock)
// for the deliveries posted to other threads, serving this thread's queue (and on the main
// thread Qt's events) meanwhile. Receivers on the calling thread run at once.
void announceLayerLifetime(delegate::signal1<LAYER_LIFETIME>& event, LAYER_LIFETIME phase);

} // namespace hx
