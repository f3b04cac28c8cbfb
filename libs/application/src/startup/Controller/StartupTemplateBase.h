#pragma once
// The default phases of every start template: each reports its incoming code back on the next
// turn of the calling thread's queue. Bound to the creating thread (the main thread).

#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"
#include "startup/Controller/IStartupTemplate.h"

namespace application::controller {

class StartupTemplateBase : public IStartupTemplate, public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    void onAppPreInit(hx::ErrorID code, const SmartPtr<StartupModel>& model, const OnResult& onResult) override;
    void onAppInit(hx::ErrorID code, const OnResult& onResult) override;
    void onAppRun(hx::ErrorID code, const OnResult& onResult) override;
    void onAppExit(hx::ErrorID code, const OnResult& onResult) override;

    // Posts the report to the calling thread's queue; an empty callback is skipped.
    static void postResult(hx::ErrorID code, const OnResult& onResult);

protected:
    StartupModel* model() const { return mModel; }

private:
    // The model owns its template, so the template refers back without a reference.
    StartupModel* mModel = nullptr;
};

} // namespace application::controller
