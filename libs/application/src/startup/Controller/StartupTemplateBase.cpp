#include "startup/Controller/StartupTemplateBase.h"

#include "startup/Controller/StartupModel.h"
#include "threading/Posting.h"

namespace application::controller {

void StartupTemplateBase::onAppPreInit(hx::ErrorID code, const SmartPtr<StartupModel>& model, const OnResult& onResult)
{
    mModel = model.get();
    postResult(code, onResult);
}

void StartupTemplateBase::onAppInit(hx::ErrorID code, const OnResult& onResult)
{
    postResult(code, onResult);
}

void StartupTemplateBase::onAppRun(hx::ErrorID code, const OnResult& onResult)
{
    postResult(code, onResult);
}

void StartupTemplateBase::onAppExit(hx::ErrorID code, const OnResult& onResult)
{
    postResult(code, onResult);
}

void StartupTemplateBase::postResult(hx::ErrorID code, const OnResult& onResult)
{
    if (onResult.empty())
        return;
    hx::threading::post2current(hx::delegate::makeFunctorBox([code, onResult] { onResult(code); }));
}

} // namespace application::controller
