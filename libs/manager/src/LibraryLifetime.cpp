#include "LibraryLifetime.h"

#include "FuncAndLine.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogTiming.h"
#include "log/Manipulators.h"
#include "manager.h"
#include "private/PerformSleep.h"
#include "threading/LoginSessions.h"
#include "threading/Locks.h"
#include "threading/ThreadPool.h"
#include "time/Clock.h"
#include "time/LayerTimer.h"
#include "unix/basic_service_unix.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace hx {
namespace {

constexpr uint64_t kLifetimeWaitMs = 5000;

std::atomic<int32_t> gInitializations{0};

// One indented, tabbed line of the banner's software block.
void softwareLine(FullLog& banner, const std::string& text)
{
    FullLog::incTab(1);
    banner << tab << text;
    FullLog::incTab(-1);
    banner << "\n";
}

// The first block of every log: build, software, hardware and the rights of the process.
void writeStartBanner()
{
    FullLog banner(LogProfile);
    banner << "\n";
    banner.site("libs/manager/src/manager", 158) << "\n\n\n";
    banner << std::string(85, '=') << "\n";
    banner << "           support client runtime library started\n";
    banner << "           build: " << io::getModuleVersion(io::getProcessPathWithName()) << " (release)\n";
    banner << "## Software: ##\n";
    softwareLine(banner, basic_service::getOSDisplayString());
    softwareLine(banner, basic_service::getDefaultBrowserDisplayString());
    banner << "## Hardware: ## \n";
    FullLog::incTab(1);
    banner << currentHardware;
    FullLog::incTab(-1);
    banner << "\n";
    banner << "## User: ##";
    FullLog::incTab(1);
    banner << "\n";
    banner << tab << (threading::isRunningAsService() ? "running as service" : "running NOT as service") << "\n";
    banner << tab << (threading::isElevated() ? "running elevated" : "running NOT elevated") << "\n";
    banner << tab << (threading::isRunningAsAdmin() ? "running as admin-group member" : "");
    FullLog::incTab(-1);
    banner << "\n";
}

} // namespace

void announceLayerLifetime(delegate::signal1<LAYER_LIFETIME>& event, LAYER_LIFETIME phase)
{
    SmartPtr<threading::CountableEvent> pending(new threading::CountableEvent(1));
    event(phase, pending);
    const uint64_t deadline = time::time_ms() + kLifetimeWaitMs;
    while (pending->getCount() > 0 && time::time_ms() < deadline)
        performSleepEx(1);
}

delegate::signal1<LAYER_LIFETIME>& getManagerLifetimeEvent()
{
    static delegate::signal1<LAYER_LIFETIME>* lifetime = new delegate::signal1<LAYER_LIFETIME>;
    return *lifetime;
}

bool IsManagerInitialized()
{
    return gInitializations.load() != 0;
}

ErrorID InitializeManager()
{
    if (gInitializations.fetch_add(1) != 0)
        return NoError;
    ++gCountManagerInitializations;
    io::Path::Init();
    time::LayerTimer::GetDynamicSingletonPtr(time::LayerTimer::kDefaultTickMs);
    threading::ThreadPool::GetDynamicSingletonPtr(threading::ThreadPool::kMaximumWorkers);
    std::srand(static_cast<unsigned>(::time(nullptr)) ^ static_cast<unsigned>(time::time_qs()));
    // the first record after the library counts as started sets the log up
    FullLog start(LogException);
    basic_service::Init();
    addLogTiming(START_UP, "", 0, MakeMSVCLikeFuncAndLine("hx::ErrorID hx::InitializeManager()", 146));
    writeStartBanner();
    FullLog(LogProfile) << std::string(85, '=') << "\n\n\n";
    return NoError;
}

ErrorID ReleaseManager()
{
    int32_t count = gInitializations.load();
    do {
        if (count == 0)
            return hx_LibIsNotInitialized;
    } while (!gInitializations.compare_exchange_weak(count, count - 1));
    if (count != 1)
        return hx_LibIsNotInitialized;
    announceLayerLifetime(getManagerLifetimeEvent(), LAYER_RELEASING);
    threading::ThreadPool::ReleaseSingleton();
    // The timer thread ends before the timer goes: a tick that asks for the timer waits for the
    // singletons' lock, which the release holds while it waits for the timer thread.
    if (time::LayerTimer* timer = time::LayerTimer::GetSingletonPtr())
        timer->FinishThread();
    time::LayerTimer::ReleaseSingleton();
    io::Path::Exit();
    FullLog::LogExit();
    announceLayerLifetime(getManagerLifetimeEvent(), LAYER_RELEASED);
    return NoError;
}

} // namespace hx
