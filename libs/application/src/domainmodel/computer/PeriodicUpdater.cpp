#include "domainmodel/computer/PeriodicUpdater.h"

#include "FuncAndLine.h"
#include "domainmodel/computer/SetupVersionCheck.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/values/DateTime.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "service/NetworkConnectionService.h"
#include "service/ServiceRepository.h"
#include "threading/Posting.h"
#include "threading/Threads.h"
#include "tools/SonicRand.h"

#include <algorithm>

namespace application::dm {

namespace {

std::vector<std::string> argumentsOf(const std::string& startParams, const std::string& extra)
{
    std::vector<std::string> words = ::service::ExecuteService::wordsOf(startParams);
    for (std::string& word : ::service::ExecuteService::wordsOf(extra))
        words.push_back(std::move(word));
    return words;
}

void report(const PeriodicUpdater::Started& started, hx::ErrorID error)
{
    if (started)
        hx::threading::post2current(hx::delegate::makeFunctorBox([started, error] { started(error, -1); }));
}

} // namespace

SmartPtr<hx::threading::ThreadInfo> PeriodicUpdater::home() const
{
    return DO_Binder::ownerThread() ? DO_Binder::ownerThread()->GetThreadInfo() : hx::threading::currentThreadInfo();
}

void PeriodicUpdater::onCreationDone()
{
    if (::service::ServiceRepository* services = serviceRepository()) {
        mUpdateService = services->instance<::service::UpdateService>();
        exchangeAndSubscribeDO(services->instance<::service::NetworkConnectionService>(), &mNetworkConnection, this,
                               &PeriodicUpdater::onExternalChanges);
        mExecuteService = services->instance<::service::ExecuteService>();
    }
    if (objectRepository())
        exchangeAndSubscribeDO(objectRepository()->instance<Configuration>(), &mConfiguration, this,
                               &PeriodicUpdater::onExternalChanges);
    const std::string name = MakeMSVCLikeFuncAndLine("void application::dm::PeriodicUpdater::onCreationDone()", __LINE__);
    mCheckTimer.start(hx::delegate::makeFunctorBox(hx::delegate::guardedCall(this, &PeriodicUpdater::onCheckForUpdates), home()),
                      cCheckPeriodMs, name, hx::time::LayerTimer::QUEUE_MIDDLE);
    mPollTimer.start(hx::delegate::makeFunctorBox(hx::delegate::guardedCall(this, &PeriodicUpdater::pollForExternalChanges), home()),
                     cPollPeriodMs, name, hx::time::LayerTimer::QUEUE_MIDDLE);
    DomainObjectTraits<1>::onCreationDone();
    if (mConfiguration)
        mConfiguration->sync();
}

void PeriodicUpdater::onShutdownBegin()
{
    DomainObjectTraits<1>::onShutdownBegin();
    disconnect_all();
    mCheckTimer.stopTimer();
    mPollTimer.stopTimer();
}

bool PeriodicUpdater::isUpdateIntervallElapsed() const
{
    if (!mConfiguration)
        return false;
    // Read before the clock: without a stored time the configuration answers the current
    // time, which must not lie after the time it is compared with.
    const DateTime next = mConfiguration->getNextUpdateCheck();
    const DateTime now = DateTime::Current();
    // No schedule lies further ahead than the longest delay: a later time was stored while the
    // clock ran ahead, and waiting for it would stop the searches until the clock catches up.
    return next <= now || next.differenceInSeconds(now) > cMaxDelaySeconds;
}

bool PeriodicUpdater::isOnline() const
{
    return mNetworkConnection && mNetworkConnection->isConnected();
}

// One periodic search at a time: while a fetch stalls, every check would queue one more search
// behind it, all run against the update server once it answers. The schedule stays due
// meanwhile, so the first check after the result searches again.
void PeriodicUpdater::onCheckForUpdates()
{
    if (mPeriodicSearchOutstanding || !isUpdateIntervallElapsed())
        return;
    mPeriodicSearchOutstanding = true;
    searchForUpdates(hx::delegate::guardedCall(this, &PeriodicUpdater::onPeriodicSearchDone));
    // The schedule moves on only while connected; offline, every check searches again.
    if (isUpdateIntervallElapsed() && isOnline())
        restartUpdateIntervall();
}

void PeriodicUpdater::onPeriodicSearchDone(hx::ErrorID)
{
    mPeriodicSearchOutstanding = false;
}

void PeriodicUpdater::searchForUpdates(const Done& done)
{
    if (!mUpdateService || !mConfiguration) {
        hx::FullLog(hx::LogWarning) << "no update service: the search for " << mRole << " updates fails";
        if (done)
            hx::threading::post2current(hx::delegate::makeFunctorBox([done] { done(hx::hx_NotSupportedFeature); }));
        return;
    }
    hx::delegate::signal<void(hx::ErrorID, const std::vector<EntryPoint>&, const Done&)> result;
    result.connect(this, &PeriodicUpdater::onFoundUpdates, home());
    mUpdateService->updateApps(
        mRole, mAcceptedVersions, mConfiguration->getGlobalUpdateAddress(),
        [result, done](hx::ErrorID error, const std::vector<EntryPoint>& found) { result(error, found, done); },
        ::service::UpdateService::Progress());
}

void PeriodicUpdater::onFoundUpdates(hx::ErrorID error, const std::vector<EntryPoint>& found, const Done& done)
{
    if (error == hx::NoError) {
        const bool changed = found.size() != mUpdates.size() || !std::equal(found.begin(), found.end(), mUpdates.begin());
        mUpdates = found;
        if (changed)
            notifyChange();
    }
    if (done)
        done(error);
}

// A search that is due already needs no new time: every start of a guest forces one, and
// storing the time would rewrite the all-users settings file while the window waits.
void PeriodicUpdater::forceInstantUpdateSearch()
{
    if (mConfiguration && !isUpdateIntervallElapsed())
        mConfiguration->setNextUpdateCheck(0);
}

void PeriodicUpdater::resetUpdateIntervall()
{
    forceInstantUpdateSearch();
}

void PeriodicUpdater::restartUpdateIntervall()
{
    hx::sonic_rand generator = hx::sonic_rand::create();
    if (mConfiguration)
        mConfiguration->setNextUpdateCheck(static_cast<unsigned int>(generator.getRand() % cMaxDelaySeconds));
}

void PeriodicUpdater::pollForExternalChanges()
{
    onExternalChanges();
}

void PeriodicUpdater::onExternalChanges()
{
    if (creationDone() && !shutdownBegun() && mConfiguration)
        mConfiguration->sync();
}

void PeriodicUpdater::startSetup(const EntryPoint& entry, const Started& started,
                                  const boost::function<void(::service::ExecuteService&)>& start)
{
    if (const hx::ErrorID refused = refuseSetupOlderThanModule(objectRepository(), entry))
        return report(started, refused);
    if (!mExecuteService)
        return report(started, hx::hx_CouldNotExecuteProcess);
    start(*mExecuteService);
}

void PeriodicUpdater::installUpdates(const EntryPoint& entry, const Started& started)
{
    startSetup(entry, started, [&](::service::ExecuteService& execute) {
        execute.run(entry.entry, argumentsOf(entry.startParams, std::string()), 1, started);
    });
}

void PeriodicUpdater::installUpdatesAsAdminIfPossible(const EntryPoint& entry, const std::string& extra,
                                                       const Started& started)
{
    startSetup(entry, started, [&](::service::ExecuteService& execute) {
        execute.runAsAdminIfPossible(entry.entry, argumentsOf(entry.startParams, extra), started);
    });
}

void PeriodicUpdater::installUpdatesAsAdmin(const EntryPoint& entry, const std::string& extra, const Started& started)
{
    startSetup(entry, started, [&](::service::ExecuteService& execute) {
        execute.runAsAdmin(entry.entry, argumentsOf(entry.startParams, extra), ::service::SystemAccount(),
                           hx::threading::CurrentSessionId, 1, started, cAdminWaitMs);
    });
}

} // namespace application::dm
