/*
 * Counts starts and releases in one atomic counter, so that only the move from 0 to 1 and the one
 * back to 0 do work. That work goes through replaceable hooks, with timing entries logged around
 * it and the lifetime signal emitted on either side of the release hook.
 */
#include "ServiceLayerLifetime.h"

#include "FuncAndLine.h"
#include "applicationsharing/TopLevelWindowInfo.h"
#include "bitmap_compression/PixelClouds.h"
#include "log/LogTiming.h"

#include <atomic>
#include <string>

namespace service {

namespace {

std::atomic<int32_t> gServiceLayerInitialized{0};

void runHook(const boost::function<void()>& hook)
{
    // Calling an empty boost::function throws bad_function_call.
    if (hook)
        hook();
}

} // namespace

hx::ErrorID InitializeServiceLayer()
{
    if (gServiceLayerInitialized.fetch_add(1) > 0)
        return hx::NoError;
    runHook(serviceLayerHooks().fillShiftedColorTable);
    hx::addLogTiming(hx::START_UP, "", 0,
                     MakeMSVCLikeFuncAndLine("hx::ErrorID service::InitializeServiceLayer()", __LINE__));
    return hx::NoError;
}

hx::ErrorID ReleaseServiceLayer()
{
    int32_t count = gServiceLayerInitialized.load();
    // A failed exchange reloads count, so zero is tested again and the counter never goes
    // negative.
    do {
        if (count == 0)
            return hx::hx_LibIsNotInitialized;
    } while (!gServiceLayerInitialized.compare_exchange_weak(count, count - 1));
    // count still holds the value before the decrement: after two starts, the first release sees 2
    // and stops here, the second sees 1 and goes on.
    if (count != 1)
        return hx::hx_LibIsNotInitialized;

    const std::string function =
        MakeMSVCLikeFuncAndLine("hx::ErrorID service::ReleaseServiceLayer()", __LINE__) + " - ";
    hx::addLogTiming(hx::SHUT_DOWN, "", 1, function + "ReleaseServiceLayer");
    // The counter is already 0, so receivers see IsServiceLayerInitialized() return false.
    hx::announceLayerLifetime(getServiceLifetimeEvent(), hx::LAYER_RELEASING);
    hx::addLogTiming(hx::SHUT_DOWN, "", 2, function + "TopLevelWindowInfoList::Delete");
    runHook(serviceLayerHooks().deleteTopLevelWindowList);
    hx::announceLayerLifetime(getServiceLifetimeEvent(), hx::LAYER_RELEASED);
    return hx::NoError;
}

bool IsServiceLayerInitialized()
{
    return gServiceLayerInitialized.load() > 0;
}

hx::delegate::signal1<hx::LAYER_LIFETIME>& getServiceLifetimeEvent()
{
    // Never deleted, so it stays usable during static destruction.
    static hx::delegate::signal1<hx::LAYER_LIFETIME>* event = new hx::delegate::signal1<hx::LAYER_LIFETIME>;
    return *event;
}

ServiceLayerHooks& serviceLayerHooks()
{
    // the tile codec and the window list are part of this library, so their steps are set from
    // the start
    static ServiceLayerHooks hooks{bmp_processing::InitializeShiftedColorTable, &TopLevelWindowInfoList::Delete};
    return hooks;
}

} // namespace service
