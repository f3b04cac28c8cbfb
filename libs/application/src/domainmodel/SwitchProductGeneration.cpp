#include "domainmodel/SwitchProductGeneration.h"

#include "domainmodel/config/Configuration.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Posting.h"
#include "threading/Threads.h"
#include "threading/unix/ProcessTools_unix.h"

#include <algorithm>
#include <cctype>

namespace application::dm {

namespace {

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

void onStarted(hx::ErrorID error, long, const SwitchProductGeneration::Done& done)
{
    if (done)
        done(error);
}

SmartPtr<hx::threading::ThreadInfo> SwitchProductGeneration::home() const
{
    return DO_Binder::ownerThread() ? DO_Binder::ownerThread()->GetThreadInfo() : hx::threading::currentThreadInfo();
}

void SwitchProductGeneration::onCreationDone()
{
    DomainObjectTraits<1>::onCreationDone();
    if (serviceRepository()) {
        mExecuteService = serviceRepository()->instance<::service::ExecuteService>();
        mUpdateService = serviceRepository()->instance<::service::UpdateService>();
    }
    if (objectRepository())
        mConfiguration = objectRepository()->instance<Configuration>();
}

void SwitchProductGeneration::onShutdownBegin()
{
    disconnect_all();
    mUpdateService.reset();
    DomainObjectTraits<1>::onShutdownBegin();
}

const SwitchProductGeneration::EntryPoint* SwitchProductGeneration::choose(const EntryPoints& list,
                                                                           int32_t generation) const
{
    auto ofGeneration = [](int32_t g) { return [g](const EntryPoint& e) { return e.version.part(0) == g; }; };
    auto found = std::find_if(list.begin(), list.end(), ofGeneration(generation));
    if (found != list.end())
        return &*found;
    if (generation != cGenerationWithFallback)
        return nullptr;
    found = std::find_if(mFoundUpdates.begin(), mFoundUpdates.end(), ofGeneration(cFallbackGeneration));
    return found != mFoundUpdates.end() ? &*found : nullptr;
}

bool SwitchProductGeneration::has(int32_t generation) const { return has(mFoundUpdates, generation); }
bool SwitchProductGeneration::has(const EntryPoints& list, int32_t generation) const
{
    return choose(list, generation) != nullptr;
}

SwitchProductGeneration::EntryPoint SwitchProductGeneration::get(int32_t generation) const
{
    return get(mFoundUpdates, generation);
}

SwitchProductGeneration::EntryPoint SwitchProductGeneration::get(const EntryPoints& list, int32_t generation) const
{
    const EntryPoint* chosen = choose(list, generation);
    return chosen ? *chosen : EntryPoint();
}

bool SwitchProductGeneration::hasSetup(int32_t generation) const { return choose(mFoundSetups, generation) != nullptr; }
SwitchProductGeneration::EntryPoint SwitchProductGeneration::getSetup(int32_t generation) const
{
    return get(mFoundSetups, generation);
}

void SwitchProductGeneration::searchNow(int32_t generation, const Done& done)
{
    if (!mUpdateService || !mConfiguration)
        return refuse(hx::hx_NotSupportedFeature, done);
    hx::delegate::signal<void(hx::ErrorID, const EntryPoints&, const Done&)> answer;
    answer.connect(this, &SwitchProductGeneration::onFoundUpdates, home());
    mUpdateService->findApps(role(), ::service::UpdateService::generationRange(generation), mConfiguration->getGlobalUpdateAddress(),
                             [answer, done](hx::ErrorID error, const EntryPoints& found) { answer(error, found, done); });
}

void SwitchProductGeneration::updateNow(int32_t generation, const Progress& progress, const Done& done)
{
    if (!mUpdateService || !mConfiguration)
        return refuse(hx::hx_NotSupportedFeature, done);
    const uint32_t round = ++mDownloadRound;
    mDownloadDone = done;
    hx::delegate::signal<void(hx::ErrorID, const EntryPoints&, const Progress&, const Done&, uint32_t)> answer;
    answer.connect(this, &SwitchProductGeneration::onFoundSetups, home());
    hx::delegate::signal<void(long long, long long, const Progress&, uint32_t)> report;
    report.connect(this, &SwitchProductGeneration::onDownloadProgress, home());
    mUpdateService->updateApps(
        setupRole(), ::service::UpdateService::generationRange(generation), mConfiguration->getGlobalUpdateAddress(),
        [answer, progress, done, round](hx::ErrorID error, const EntryPoints& found) {
            answer(error, found, progress, done, round);
        },
        [report, progress, round](long long received, long long total) { report(received, total, progress, round); });
}

void SwitchProductGeneration::cancelUpdate()
{
    ++mDownloadRound;
    if (mUpdateService)
        mUpdateService->cancelUpdates();
    Done cancelled;
    cancelled.swap(mDownloadDone);
    if (cancelled)
        refuse(hx::hx_UserCanceldAction, cancelled);
}

void SwitchProductGeneration::onFoundUpdates(hx::ErrorID error, const EntryPoints& found, const Done& done)
{
    mFoundUpdates.insert(mFoundUpdates.end(), found.begin(), found.end());
    if (done)
        done(error);
}

void SwitchProductGeneration::onFoundSetups(hx::ErrorID error, const EntryPoints& found, const Progress& progress,
                                            const Done& done, uint32_t round)
{
    if (round != mDownloadRound)
        return;
    mDownloadDone.clear();
    if (progress)
        progress(100.0f);
    mFoundSetups.insert(mFoundSetups.end(), found.begin(), found.end());
    if (done)
        done(error);
}

void SwitchProductGeneration::onDownloadProgress(long long received, long long total, const Progress& progress,
                                                 uint32_t round)
{
    if (round != mDownloadRound)
        return;
    // A size not known yet (0 or negative) gives no percentage.
    if (!progress || total <= 0)
        return;
    const double percent = 100.0 / static_cast<double>(total) * static_cast<double>(received);
    progress(static_cast<float>(std::clamp(percent, 0.0, 100.0)));
}

SwitchProductGeneration::EntryPoint SwitchProductGeneration::completeStartParams(const EntryPoint& entry,
                                                                                 const std::string& sessionNumber)
{
    EntryPoint completed = entry;
    completed.startParams += " --SessionId " + sessionNumber;
    return completed;
}

void SwitchProductGeneration::refuse(hx::ErrorID error, const Done& done)
{
    hx::threading::post2current(hx::delegate::makeFunctorBox([done, error] {
        if (done)
            done(error);
    }));
}

hx::ErrorID SwitchProductGeneration::switchTo(int32_t generation, const std::string& sessionNumber, const Done& done)
{
    if (!has(generation)) {
        refuse(hx::hx_FileDoesNotExists, done);
        return hx::hx_FileDoesNotExists;
    }
    // The number becomes one argument of another program: only digits are taken.
    if (!allDigits(sessionNumber)) {
        refuse(hx::hx_WrongParameter, done);
        return hx::hx_WrongParameter;
    }
    run(completeStartParams(get(generation), sessionNumber),
        [done](hx::ErrorID error, long processId) { onStarted(error, processId, done); });
    return hx::NoError;
}

hx::ErrorID SwitchProductGeneration::performSetup(int32_t generation, const Done& done)
{
    if (!hasSetup(generation)) {
        refuse(hx::hx_FileDoesNotExists, done);
        return hx::hx_FileDoesNotExists;
    }
    hx::delegate::signal<void(hx::ErrorID, long, const Done&)> started;
    started.connect(this, &SwitchProductGeneration::onSetupStarted, home());
    run(getSetup(generation), [started, done](hx::ErrorID error, long processId) { started(error, processId, done); });
    return hx::NoError;
}

// A setup that could not start answers its failure at once; a started one is awaited on a pool
// thread for at most cSetupWaitMs. Its end is the execute service's word, never the id's: once
// the service has collected the setup, another process may run under its id.
void SwitchProductGeneration::onSetupStarted(hx::ErrorID error, long processId, const Done& done)
{
    if (error != hx::NoError) {
        if (done)
            done(error);
        return;
    }
    const SmartPtr<::service::ExecuteService> execute = mExecuteService;
    const auto hasEnded = [execute, processId] {
        int exitCode = 0;
        return execute->exitCodeOf(processId, &exitCode);
    };
    hx::threading::post2pool(hx::delegate::makeFunctorBox([hasEnded, done] {
        hx::threading::awaitStopSeenBy(hx::NoError, hasEnded, cSetupWaitMs, done);
    }));
}

void SwitchProductGeneration::run(const EntryPoint& entry, const Started& started)
{
    if (!mExecuteService) {
        if (started)
            refuse(hx::hx_CouldNotExecuteProcess, [started](hx::ErrorID error) { started(error, -1); });
        return;
    }
    mExecuteService->run(entry.entry, ::service::ExecuteService::wordsOf(entry.startParams), 1, started);
}

} // namespace application::dm
