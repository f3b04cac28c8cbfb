#pragma once
// The serialization layer's lifetime signal: its last release emits LAYER_RELEASING when it
// begins and LAYER_RELEASED when it has ended. Components that keep process-wide resources
// (the CA file among them) connect to it.

#include "LibraryLifetime.h"
#include "delegate/Signals.h"

namespace sl {

hx::delegate::signal1<hx::LAYER_LIFETIME>& getSerializationLifetimeEvent();

} // namespace sl
