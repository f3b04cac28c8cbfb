#include "startup/Controller/ApplicationStartupController.h"

#include "FuncAndLine.h"
#include "LibraryLifetime.h"
#include "SerializationLifetime.h"
#include "ServiceLayerLifetime.h"
#include "app_elements/SharedAppElements.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogCleaner.h"
#include "log/LogTiming.h"
#include "log/PrintableText.h"
#include "private/PerformSleep.h"
#include "startup/Controller/StartupModel.h"
#include "threading/LoginSessions.h"
#include "threading/Posting.h"
#include "time/Clock.h"
#include "tools/Fonts.h"

#include <memory>

namespace application::controller {

namespace {

void addTiming(const char* list, const std::string& site, const char* text)
{
    hx::addLogTiming(list, "", 0, site + " - " + text);
}

void dumpTiming(const char* list)
{
    hx::FullLog log(hx::LogProfile);
    hx::DumpTiming(log.stream(), list, "");
}

// Waits, serving the main thread's queue and Qt's events, until done() holds or waitMs passed.
template <class Done> void waitServing(uint64_t waitMs, const Done& done)
{
    const uint64_t deadline = hx::time::time_ms() + waitMs;
    while (!done() && hx::time::time_ms() < deadline)
        hx::performSleepEx(1);
}

} // namespace

ApplicationStartupController::ApplicationStartupController() = default;
ApplicationStartupController::~ApplicationStartupController() = default;

void ApplicationStartupController::start(const SmartPtr<StartupModel>& model, const OnResult& onResult)
{
    hx::addLogTiming(hx::START_UP_REPORT, "", 0, "App Start");
    addTiming(hx::START_UP, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__),
              "ApplicationStartupController::start");
    initInfrastructure(model);
    initMVC(model);
    initLeftover(onResult);
    model->lazyInit();
    writeBanner();
    model->startupTemplate()->onAppPreInit(hx::NoError, model, [this](hx::ErrorID code) { onAppPreInitResult(code); });
}

hx::ErrorID ApplicationStartupController::stop(hx::ErrorID code)
{
    wait4allPendingActivities();
    // The answer lands in a slot that outlives this call: an answer after the wait is dropped.
    struct Answer {
        hx::ErrorID code = hx::NoError;
        bool answered = false;
    };
    auto answer = std::make_shared<Answer>();
    if (mModel && mModel->startupTemplate()) {
        mModel->startupTemplate()->onAppExit(code, [answer](hx::ErrorID answered) {
            answer->code = answered;
            answer->answered = true;
        });
        waitServing(cShutdownWaitMs, [&] { return answer->answered; });
    }
    if (answer->answered)
        code = answer->code;
    answer.reset();
    releaseInfrastructure();
    return code;
}

hx::ErrorID ApplicationStartupController::initInfrastructure(const SmartPtr<StartupModel>& model)
{
    initGlobalCommandLine(model->commandLine());
    hx::InitializeManager();
    mPolicy = std::make_unique<hx::SingleThreadPolicy>();
    sl::InitializeSerialization();
    ::service::InitializeServiceLayer();
    initSharedAppElements();
    return hx::NoError;
}

void ApplicationStartupController::initSharedAppElements()
{
    // The bundle's pictures and typefaces are reachable from here on; the typefaces join the
    // application's fonts, which only a Qt GUI application has (main makes it before start).
    app_elements::InitializeSharedAppElements();
    if (!tools::addInterfaceFonts())
        hx::FullLog(hx::LogWarning) << "the interface's typefaces could not be added to the application's fonts"
                                    << std::endl;
}

void ApplicationStartupController::releaseSharedAppElements()
{
    tools::removeInterfaceFonts();
    app_elements::ReleaseSharedAppElements();
}

void ApplicationStartupController::releaseInfrastructure()
{
    releaseSharedAppElements();
    ::service::ReleaseServiceLayer();
    sl::ReleaseSerialization();
    addTiming(hx::SHUT_DOWN, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__),
              "stop MelkoMainExit, just before release manager-lib ... ");
    dumpTiming(hx::SHUT_DOWN);
    mPolicy.reset();
    hx::ReleaseManager();
}

void ApplicationStartupController::initGlobalCommandLine(hx::commandLineInterface& commandLine)
{
    hx::commandLineInterface::globalInstance(commandLine);
}

void ApplicationStartupController::initMVC(const SmartPtr<StartupModel>& model)
{
    mResult = hx::NoError;
    mModel = model;
}

void ApplicationStartupController::initLeftover(const OnResult& onResult)
{
    mOnResult = onResult;
}

void ApplicationStartupController::writeBanner()
{
    // The arguments are cleaned word by word; the other lines hold no secret, and a cleaner run
    // over the whole record could take their words for a password that the arguments lack. The
    // program's path is escaped as the words are: a folder's name may hold a line break too.
    hx::FullLog banner(hx::LogProfile);
    const std::string path = hx::io::getProcessPathWithName();
    banner << hx::printableLine(path) << "\n";
    banner << "version: " << hx::io::getModuleVersion(path) << "\n";
    banner << "args: " << hx::LogCleaner().cleanArguments(mModel->commandLine().tokens()) << "\n";
    banner << (hx::threading::isRunningAsService() ? "running as service" : "running NOT as service") << "\n";
    banner << (hx::threading::isElevated() ? "running elevated" : "running NOT elevated") << "\n";
    banner << (hx::threading::isRunningAsAdmin() ? "running as admin-group member" : "");
    hx::FullLog::incTab(-1);
    banner << "\n";
}

void ApplicationStartupController::wait4allPendingActivities()
{
    waitServing(cShutdownWaitMs, [this] { return !mStrands.hasActiveStrands(); });
}

void ApplicationStartupController::onAppPreInitResult(hx::ErrorID code)
{
    if (code != hx::NoError) {
        hx::merge(&mResult, code);
        report(code);
        return;
    }
    mModel->startupTemplate()->onAppInit(hx::NoError, onMainThread(&ApplicationStartupController::onAppInitResult));
}

void ApplicationStartupController::onAppInitResult(hx::ErrorID code)
{
    hx::merge(&mResult, code);
    addTiming(hx::START_UP, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__),
              "application initialized, just before enter run-loop ... ");
    dumpTiming(hx::START_UP);
    if (code == hx::hx_UserCanceldAction) {
        hx::merge(&mResult, code);
        report(code);
    }
    mModel->startupTemplate()->onAppRun(mResult, onMainThread(&ApplicationStartupController::onAppRunResult));
}

void ApplicationStartupController::onAppRunResult(hx::ErrorID code)
{
    hx::merge(&mResult, code);
    report(code);
}

OnResult ApplicationStartupController::onMainThread(void (ApplicationStartupController::*handler)(hx::ErrorID))
{
    hx::threading::ThreadObj* owner = mPolicy ? mPolicy->ownerThread() : nullptr;
    return [this, handler, owner](hx::ErrorID code) {
        if (!owner || hx::threading::ThreadObj::currentThreadObj() == owner) {
            (this->*handler)(code);
            return;
        }
        owner->post(hx::delegate::makeFunctorBox([this, handler, code] { (this->*handler)(code); }));
    };
}

void ApplicationStartupController::report(hx::ErrorID code)
{
    // An empty result callback is skipped: nothing would catch the exception of calling it.
    if (!mOnResult.empty())
        mOnResult(code);
}

} // namespace application::controller
