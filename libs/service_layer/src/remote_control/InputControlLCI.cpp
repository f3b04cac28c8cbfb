#include "remote_control/InputControlLCI.h"

#include "FuncAndLine.h"
#include "ServiceLayerLifetime.h"
#include "log/LogTiming.h"
#include "threading/Locks.h"

namespace service::remote_control {

std::atomic<int32_t> InputControlLCI::mInstances{0};

namespace {

// Guards gInputControlSingleton; recursive, since a variant may ask for the instance while one
// is being made.
hx::threading::Lockable gInputControlCreateLock;
InputControlLCI* gInputControlSingleton = nullptr;

} // namespace

InputControlLCI::InputControlLCI()
{
    mInstances.fetch_add(1);
}

InputControlLCI::~InputControlLCI()
{
    mInstances.fetch_sub(1);
}

InputControlLCI* InputControlLCI::getSingleton()
{
    hx::threading::LockableGuard hold(&gInputControlCreateLock);
    if (gInputControlSingleton == nullptr && IsServiceLayerInitialized()) {
        gInputControlSingleton = create();
        // No target thread: the slot runs on the thread that releases the service layer.
        getServiceLifetimeEvent().connect(gInputControlSingleton, &InputControlLCI::onShutdown);
    }
    return gInputControlSingleton;
}

void InputControlLCI::onShutdown(hx::LAYER_LIFETIME lifetime)
{
    if (lifetime != hx::LAYER_RELEASING)
        return;
    // A fixed line: the shutdown report reads the same whatever this file's layout.
    hx::addLogTiming(hx::SHUT_DOWN, "", 2,
                     MakeMSVCLikeFuncAndLine("void service::remote_control::InputControlLCI::onShutdown(LAYER_LIFETIME)",
                                             43) +
                         " - InputControlLCI::onShutdown");
    InputControlLCI* instance = nullptr;
    {
        hx::threading::LockableGuard hold(&gInputControlCreateLock);
        instance = gInputControlSingleton;
        gInputControlSingleton = nullptr;
    }
    if (instance == nullptr)
        return;
    getServiceLifetimeEvent().disconnect(instance);
    delete instance;
}

} // namespace service::remote_control
