// The domain model's signals come before Qt's headers, whose "emit" keyword would clash.
#include "delegate/Signals.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/values/ProductRole.h"
#include "log/FullLog.h"
#include "service/Autostart.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/private/ExecuteService.h"

#include "applet/CheckForAndInstallUpdatesState.h"

#include "startup/Applet/AppEvent.h"
#include "threading/Posting.h"
#include "threading/unix/Process_unix.h"
#include "time/Clock.h"

using application::AppEvent;
using application::dm::PeriodicUpdater;

CheckForAndInstallUpdatesState*
CheckForAndInstallUpdatesState::createAndAddTo(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository)
{
    return new CheckForAndInstallUpdatesState(machine, repository);
}

CheckForAndInstallUpdatesState::CheckForAndInstallUpdatesState(application::AppStateMachine& machine,
                                                               application::service::DO_Repository& repository)
    : AppState("CheckForAndInstallUpdatesState", &machine, &repository),
      mUpdaterSource([&repository] { return repository.instanceOfPeriodicUpdaterWithCurrentProperties(); }),
      mOnceInstalled(&::service::Autostart::isOnceEnabled), mAlwaysInstalled(&::service::Autostart::isAlwaysEnabled)
{
}

CheckForAndInstallUpdatesState::~CheckForAndInstallUpdatesState()
{
    // A start answer or a watch turn that arrives later finds nobody.
    disconnect_all();
    mInstallerPoll.awaitLastCallAndStop();
}

void CheckForAndInstallUpdatesState::setInstalledAutostartQueries(const Query& once, const Query& always)
{
    mOnceInstalled = once;
    mAlwaysInstalled = always;
}

SmartPtr<PeriodicUpdater> CheckForAndInstallUpdatesState::updater()
{
    return mUpdaterSource.empty() ? SmartPtr<PeriodicUpdater>() : mUpdaterSource();
}

void CheckForAndInstallUpdatesState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    if (hasMinorUpdates())
        installUpdates();
    // The leave decision never waits for a setup.
    post2EventBus(AppEvent<application::DONE_EVENT>::create());
}

// Only what the periodic search found last: closing the window starts no search.
bool CheckForAndInstallUpdatesState::hasMinorUpdates()
{
    const SmartPtr<PeriodicUpdater> found = updater();
    return found && found->hasUpdates();
}

void CheckForAndInstallUpdatesState::installUpdates()
{
    const SmartPtr<PeriodicUpdater> found = updater();
    if (!found || !found->hasUpdates())
        return;
    // A second close of the start screen while the first setup runs would start it twice.
    if (awaitsInstaller()) {
        hx::FullLog(hx::LogWarning) << "the update setup started before still runs: no second one";
        return;
    }
    hx::delegate::signal<void(hx::ErrorID, long)> started;
    started.connect(this, &CheckForAndInstallUpdatesState::onUpdateInstalling, hx::threading::currentThreadInfo());
    found->installUpdates(found->getUpdates().front(), started);
}

void CheckForAndInstallUpdatesState::onUpdateInstalling(hx::ErrorID code, long processId)
{
    if (code != hx::NoError || processId <= 0) {
        hx::FullLog(hx::LogError) << "the update setup did not start (" << code
                                  << "): the autostart entries stay as they are";
        return;
    }
    awaitUpdateDone(processId);
}

// Watched on this thread's timer, not by a sleeping thread, so that the deadline runs on the
// process clock and the refresh happens where the autostart is kept.
void CheckForAndInstallUpdatesState::awaitUpdateDone(long processId)
{
    mInstaller = processId;
    mDeadlineMs = hx::time::time_ms() + cInstallerWaitMs;
    mInstallerPoll.start(hx::delegate::makeFunctorBox(
                             hx::delegate::guardedCall(this, &CheckForAndInstallUpdatesState::pollInstaller),
                             hx::threading::currentThreadInfo()),
                         cInstallerPollMs, "update setup watch");
}

void CheckForAndInstallUpdatesState::pollInstaller()
{
    if (!awaitsInstaller())
        return;
    // The end the execute service kept comes first: once it has collected the setup, the id is
    // free, and another process that takes it would look like the setup still running.
    const SmartPtr<::service::ExecuteService> execute =
        services() ? services()->instance<::service::ExecuteService>() : SmartPtr<::service::ExecuteService>();
    int exitCode = -1;
    if (execute && execute->exitCodeOf(mInstaller, &exitCode)) {
        onInstallerEnded(exitCode);
        return;
    }
    if (hx::time::time_ms() < mDeadlineMs)
        return;
    // Without a kept end the id still names the setup: the service frees it only as it collects.
    if (hx::threading::Process(mInstaller).isRunning() == hx::threading::Process::kRunning)
        hx::FullLog(hx::LogWarning) << "the update setup " << mInstaller << " still runs after " << cInstallerWaitMs
                                    << " ms: the autostart entries stay as they are";
    else
        hx::FullLog(hx::LogError) << "the end of the update setup " << mInstaller
                                  << " could not be read: the autostart entries stay as they are";
    stopWaiting();
}

void CheckForAndInstallUpdatesState::onInstallerEnded(int exitCode)
{
    const long installer = mInstaller;
    stopWaiting();
    if (exitCode != 0) {
        hx::FullLog(hx::LogError) << "the update setup " << installer << " failed with exit code " << exitCode
                                  << ": the autostart entries stay as they are";
        return;
    }
    refreshAutostartLinks();
}

void CheckForAndInstallUpdatesState::stopWaiting()
{
    mInstallerPoll.stopTimer();
    mInstaller = -1;
}

// The installed entries are written anew, so that they start the program the setup brought.
void CheckForAndInstallUpdatesState::refreshAutostartLinks()
{
    const SmartPtr<application::dm::ProductRole> role = objects()->instance<application::dm::ProductRole>();
    const SmartPtr<application::dm::Configuration> config = objects()->instance<application::dm::Configuration>();
    const melko::COMPONENT_ROLE componentRole = role ? role->role() : melko::roleUndefined;
    const std::string address = config ? config->getGlobalUpdateAddress().toString() : std::string();
    if (!mOnceInstalled.empty() && mOnceInstalled())
        ::service::Autostart::enableOnce(services(), componentRole, address);
    if (!mAlwaysInstalled.empty() && mAlwaysInstalled())
        ::service::Autostart::enableAlways(services(), componentRole, address);
}
