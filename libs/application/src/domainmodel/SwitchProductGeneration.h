#pragma once
// Moves the user to another product generation (another major version of the customer
// module) when the typed session number belongs to it: finds the generation's programs already
// on this computer, downloads its setup with progress, starts the chosen program with the
// session number, or starts the chosen setup and awaits its end as the execute service tells it
// (at most 15000 ms). The lists of found programs and setups only grow. A local singleton of the
// main thread, driven by the applet's version-switch state; answers of the update service and
// the setup's start arrive on that thread.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "service/private/ExecuteService.h"
#include "service/private/UpdateService.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace application::dm {

class Configuration;

class SwitchProductGeneration : public DomainObjectTraits<1>, public hx::delegate::CallBack {
public:
    using EntryPoint = ::service::IUpdateComponent::EntryPoint;
    using EntryPoints = std::vector<EntryPoint>;
    using Done = boost::function<void(hx::ErrorID)>;
    using Progress = boost::function<void(float)>;
    using Started = ::service::ExecuteService::Started;

    static constexpr long cSetupWaitMs = 15000;
    // Sessions of generation 12 are also served by a program of generation 1.
    static constexpr int32_t cGenerationWithFallback = 12;
    static constexpr int32_t cFallbackGeneration = 1;

    static std::string type() { return "SwitchProductGeneration"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;

    bool has(int32_t generation) const;
    bool has(const EntryPoints& list, int32_t generation) const;
    EntryPoint get(int32_t generation) const;
    EntryPoint get(const EntryPoints& list, int32_t generation) const;
    bool hasSetup(int32_t generation) const;
    EntryPoint getSetup(int32_t generation) const;

    void searchNow(int32_t generation, const Done& done);
    void updateNow(int32_t generation, const Progress& progress, const Done& done);
    // Stops the running download: the update service cancels it, its done hears
    // hx_UserCanceldAction once (posted), and its later progress and answer are dropped.
    void cancelUpdate();
    // 0 when the program was handed to the execute service (done gets the start's code);
    // hx_FileDoesNotExists without a program, hx_WrongParameter for a session number that is
    // not all digits: then nothing starts and done gets the code posted.
    hx::ErrorID switchTo(int32_t generation, const std::string& sessionNumber, const Done& done);
    // 0 when the setup was handed over (done gets the first failure of start and wait);
    // hx_FileDoesNotExists without a setup, posted to done as well.
    hx::ErrorID performSetup(int32_t generation, const Done& done);
    void run(const EntryPoint& entry, const Started& started);
    static EntryPoint completeStartParams(const EntryPoint& entry, const std::string& sessionNumber);
    static melko::COMPONENT_ROLE role() { return melko::guest; }
    static melko::COMPONENT_ROLE setupRole() { return melko::guestSetup; }

    const EntryPoints& foundUpdates() const { return mFoundUpdates; }
    const EntryPoints& foundSetups() const { return mFoundSetups; }

private:
    void onFoundUpdates(hx::ErrorID error, const EntryPoints& found, const Done& done);
    void onFoundSetups(hx::ErrorID error, const EntryPoints& found, const Progress& progress, const Done& done,
                       uint32_t round);
    void onDownloadProgress(long long received, long long total, const Progress& progress, uint32_t round);
    void onSetupStarted(hx::ErrorID error, long processId, const Done& done);
    // The first entry of the generation in list, else for generation 12 the first of
    // generation 1 among the found programs; null without one.
    const EntryPoint* choose(const EntryPoints& list, int32_t generation) const;
    static void refuse(hx::ErrorID error, const Done& done);
    SmartPtr<hx::threading::ThreadInfo> home() const;

    SmartPtr<::service::ExecuteService> mExecuteService;
    SmartPtr<::service::UpdateService> mUpdateService;
    SmartPtr<Configuration> mConfiguration;
    EntryPoints mFoundUpdates;
    EntryPoints mFoundSetups;
    // Answers and reports of a download started before the last cancel (or the last download)
    // are dropped.
    uint32_t mDownloadRound = 0;
    Done mDownloadDone;
};

// The start callback of switchTo: done with the reported code; the process id is dropped.
void onStarted(hx::ErrorID error, long processId, const SwitchProductGeneration::Done& done);

} // namespace application::dm
