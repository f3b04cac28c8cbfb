#pragma once
// The four phases of a start template, which the start-up controller runs on the main thread.
// Each phase reports exactly one code through its callback; pre-init reports through the
// caller's queue, the others may report at once, later or from another thread. Templates are
// held by the start model and live until the process ends.

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

namespace application::controller {

class StartupModel;
using OnResult = boost::function<void(hx::ErrorID)>;

class IStartupTemplate : public hx::smart_ptr::Obj {
public:
    ~IStartupTemplate() override = default;

    virtual void onAppPreInit(hx::ErrorID code, const SmartPtr<StartupModel>& model, const OnResult& onResult) = 0;
    virtual void onAppInit(hx::ErrorID code, const OnResult& onResult) = 0;
    // code is the init result; a non-zero report ends the event loop.
    virtual void onAppRun(hx::ErrorID code, const OnResult& onResult) = 0;
    // Called once after the event loop, also when no other phase ran; its answer replaces
    // the code the controller's stop returns.
    virtual void onAppExit(hx::ErrorID code, const OnResult& onResult) = 0;
    virtual bool shouldShowConsole(const SmartPtr<StartupModel>& model) { return false; }
};

} // namespace application::controller
