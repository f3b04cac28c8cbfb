#pragma once
// Runs the life of the process around one start template: start brings the libraries up,
// writes the banner and hands the model to the template's pre-init phase; the phase results
// chain pre-init, init and run and reach the result callback of main; stop (after the event
// loop) waits for open strands, runs the exit phase, waits for its answer and takes the
// libraries down. Made by main on the main thread; every member runs there.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SyncStrands.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Controller/IStartupTemplate.h"

#include <memory>
#include <string>

namespace hx {
class commandLineInterface;
}

namespace application::controller {

class StartupModel;

class ApplicationStartupController : public hx::delegate::CallBack {
public:
    // Each of stop's two waits ends after this long on the process clock.
    static constexpr uint64_t cShutdownWaitMs = 60000;

    ApplicationStartupController();
    ~ApplicationStartupController() override;

    void start(const SmartPtr<StartupModel>& model, const OnResult& onResult);
    // The code, replaced by the exit phase's answer when it came in time.
    hx::ErrorID stop(hx::ErrorID code);

    hx::delegate::SyncStrands& strands() { return mStrands; }

private:
    hx::ErrorID initInfrastructure(const SmartPtr<StartupModel>& model);
    void releaseInfrastructure();
    void initSharedAppElements();
    void releaseSharedAppElements();
    static void initGlobalCommandLine(hx::commandLineInterface& commandLine);
    void initMVC(const SmartPtr<StartupModel>& model);
    void initLeftover(const OnResult& onResult);
    void writeBanner();
    void wait4allPendingActivities();

    void onAppPreInitResult(hx::ErrorID code);
    void onAppInitResult(hx::ErrorID code);
    void onAppRunResult(hx::ErrorID code);
    // A callback that runs handler on the main thread: at once there, else posted to it.
    OnResult onMainThread(void (ApplicationStartupController::*handler)(hx::ErrorID));
    void report(hx::ErrorID code);

    hx::delegate::SyncStrands mStrands;
    SmartPtr<StartupModel> mModel;
    std::unique_ptr<hx::SingleThreadPolicy> mPolicy;
    hx::ErrorID mResult = hx::NoError;
    OnResult mOnResult;
};

} // namespace application::controller
