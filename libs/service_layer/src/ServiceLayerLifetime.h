#pragma once
// The service layer's start and release, counted so that only the first start and the
// matching last release do the work, and its lifetime signal: the last release emits
// LAYER_RELEASING, deletes the window manager's list of top-level windows, then emits
// LAYER_RELEASED, waiting up to five seconds per phase for receivers on other threads.
// The start-up controller calls start after the serialization layer's start and release
// before the serialization layer's release, on the main thread.

#include "ErrorID.h"
#include "LibraryLifetime.h"
#include "delegate/Signals.h"

#include <boost/function.hpp>

namespace service {

// Always 0; the first start fills the tile codec's colour table.
hx::ErrorID InitializeServiceLayer();
// 0 when this call released the layer; hx_LibIsNotInitialized when it was not started or
// other starts remain.
hx::ErrorID ReleaseServiceLayer();
bool IsServiceLayerInitialized();
hx::delegate::signal1<hx::LAYER_LIFETIME>& getServiceLifetimeEvent();

// The process-wide steps of subsystems, set by them when they are linked in; empty ones are
// skipped. The colour-table step is the tile codec's own from the start.
struct ServiceLayerHooks {
    boost::function<void()> fillShiftedColorTable;   // on the first start
    boost::function<void()> deleteTopLevelWindowList; // between the two release phases
};
ServiceLayerHooks& serviceLayerHooks();

} // namespace service
