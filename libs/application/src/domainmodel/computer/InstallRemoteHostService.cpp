#include "domainmodel/computer/InstallRemoteHostService.h"

#include "domainmodel/computer/SetupVersionCheck.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/session/LogEventService.h"
#include "log/FullLog.h"
#include "presentation/JsonMessage.h"
#include "service/DO_Repository.h"
#include "service/DownloadPercent.h"
#include "service/ServiceRepository.h"
#include "service/private/ExecuteService.h"
#include "startup/VersionRange.h"
#include "threading/Posting.h"
#include "threading/Threads.h"

namespace application::dm {

std::vector<std::string> InstallRemoteHostService::inSessionArguments(const std::string& companyName)
{
    return {"/CompanyAccountId=F" + companyName, "/InSessionInstall"};
}

void InstallRemoteHostService::onCreationDone()
{
    DomainObjectTraits<1>::onCreationDone();
    if (serviceRepository())
        mUpdateService = serviceRepository()->instance<::service::UpdateService>();
    if (objectRepository())
        mLogEvents = objectRepository()->instance<LogEventService>();
}

void InstallRemoteHostService::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits<1>::onShutdownBegin();
}

// A request still running when the next one comes ends as cancelled: the installer serves one
// request at a time, and the later outcome of the earlier fetch or setup belongs to neither.
void InstallRemoteHostService::start(const Success& success, const Result& result)
{
    if (mAnswerOwed)
        reportResult(hx::sl_ConnectionRefused);
    mAnswerOwed = true;
    mSuccess = success;
    mResult = result;
    startDownloadSetup();
}

void InstallRemoteHostService::startDownloadSetup()
{
    const uint32_t fetch = ++mFetch;
    SmartPtr<Configuration> configuration = objectRepository() ? objectRepository()->instance<Configuration>()
                                                               : SmartPtr<Configuration>();
    if (!mUpdateService || !configuration) {
        hx::FullLog(hx::LogWarning) << "no update service: the Rareri-Doza setup cannot be fetched";
        const auto answer = hx::delegate::guardedCall(this, &InstallRemoteHostService::onSetupDownloadResult);
        hx::threading::post2current(hx::delegate::makeFunctorBox(
            [answer, fetch] { answer(fetch, hx::hx_NotSupportedFeature, std::vector<EntryPoint>()); }));
        return;
    }
    hx::delegate::signal<void(uint32_t, long long, long long)> progress;
    progress.connect(this, &InstallRemoteHostService::onDownloadProgress);
    hx::delegate::signal<void(uint32_t, hx::ErrorID, const std::vector<EntryPoint>&)> result;
    result.connect(this, &InstallRemoteHostService::onSetupDownloadResult);
    mUpdateService->updateApps(
        melko::remoteHostSetup, melko::createVersionRange("*", "*"), configuration->getGlobalUpdateAddress(),
        [result, fetch](hx::ErrorID error, const std::vector<EntryPoint>& found) { result(fetch, error, found); },
        [progress, fetch](long long done, long long total) { progress(fetch, done, total); });
}

void InstallRemoteHostService::onDownloadProgress(uint32_t fetch, long long done, long long total)
{
    // A size not known yet (0 or negative) gives no percentage.
    if (fetch != mFetch || total <= 0)
        return;
    reportProgress(application::service::wholePercentOf(done, total));
}

void InstallRemoteHostService::onSetupDownloadResult(uint32_t fetch, hx::ErrorID error, const std::vector<EntryPoint>& found)
{
    if (fetch != mFetch)
        return;
    reportProgress(100);
    if (error != hx::NoError || found.empty()) {
        if (error != hx::hx_UserCanceldAction)
            logEvent(LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD);
        reportResult(hx::sl_ConnectionClosed);
        return;
    }
    const EntryPoint& setup = found.front();
    // A setup older than the running module is refused before it runs; to the supporter and in
    // the session log that is a setup that could not be run.
    if (const hx::ErrorID refused = refuseSetupOlderThanModule(objectRepository(), setup)) {
        onSetupResult(fetch, refused, -1);
        return;
    }
    const SmartPtr<::service::ExecuteService> execute = executeService();
    if (!execute) {
        onSetupResult(fetch, hx::hx_CouldNotExecuteProcess, -1);
        return;
    }
    std::vector<std::string> arguments = ::service::ExecuteService::wordsOf(setup.startParams);
    arguments.insert(arguments.end(), mArguments.begin(), mArguments.end());
    hx::delegate::signal<void(uint32_t, hx::ErrorID, long)> started;
    started.connect(this, &InstallRemoteHostService::onSetupResult,
                    DO_Binder::ownerThread() ? DO_Binder::ownerThread()->GetThreadInfo() : hx::threading::currentThreadInfo());
    execute->runAsAdmin(setup.entry, arguments, ::service::SystemAccount(), hx::threading::CurrentSessionId, 1,
                        [started, fetch](hx::ErrorID error, long processId) { started(fetch, error, processId); },
                        cSetupWaitMs);
}

void InstallRemoteHostService::onSetupResult(uint32_t fetch, hx::ErrorID error, long processId)
{
    if (fetch != mFetch)
        return;
    if (error != hx::NoError || endedWithFailure(processId)) {
        logEvent(LOG_SESSION_INSTALL_RH_COULD_NOT_RUN);
        reportResult(hx::hx_CouldNotStartService);
        return;
    }
    if (mSuccess) {
        sl::JsonMessage message;
        message.WriteString(std::string());
        mSuccess(message.asCompactString());
    }
    reportResult(hx::NoError);
}

SmartPtr<::service::ExecuteService> InstallRemoteHostService::executeService() const
{
    return serviceRepository() ? serviceRepository()->instance<::service::ExecuteService>()
                               : SmartPtr<::service::ExecuteService>();
}

// The execute service reports the end of a setup that ran whatever status it ended with; one
// that ended with another status than 0 did not install the Rareri-Doza, and the supporter must
// not hear that it did. A status the service cannot tell counts as the end it reported.
bool InstallRemoteHostService::endedWithFailure(long processId) const
{
    const SmartPtr<::service::ExecuteService> execute = executeService();
    int exitCode = 0;
    if (processId <= 0 || !execute || !execute->exitCodeOf(processId, &exitCode) || exitCode == 0)
        return false;
    hx::FullLog(hx::LogError) << "the Rareri-Doza setup ended with status " << exitCode;
    return true;
}

void InstallRemoteHostService::cancelDownload()
{
    ++mFetch; // whatever the cancelled fetch still reports is dropped
    logEvent(LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTER);
    if (mUpdateService)
        mUpdateService->cancelUpdates();
    reportResult(hx::sl_ConnectionRefused);
}

void InstallRemoteHostService::logEvent(LogID id)
{
    if (mLogEvents)
        mLogEvents->logEvent()(LogEvent{id, {}});
}

void InstallRemoteHostService::reportProgress(int percent)
{
    if (mProgress)
        mProgress(percent);
}

void InstallRemoteHostService::reportResult(hx::ErrorID error)
{
    mAnswerOwed = false;
    if (mResult)
        mResult(error);
}

} // namespace application::dm
