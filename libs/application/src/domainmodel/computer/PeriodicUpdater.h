#pragma once
// Keeps, for one component role and one range of accepted versions, the list of setups the
// update service offers, searching on a schedule that every process of the product shares
// through the configuration's next search time (a check every 5000 ms, a re-read of the
// configuration every 30000 ms), announces a changed list to its observers and runs a found
// setup for its callers through the execute service. A local object on the thread that
// creates it (the main thread); the periodic-updater factory makes one per range and role.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "service/private/ExecuteService.h"
#include "service/private/UpdateService.h"
#include "startup/ProductEnums.h"
#include "time/PeriodicTimer.h"

#include <boost/function.hpp>

#include <string>
#include <utility>
#include <vector>

namespace service {
class NetworkConnectionService;
}

namespace application::dm {

class Configuration;

class PeriodicUpdater : public DomainObjectTraits<1>, public hx::delegate::CallBack {
public:
    using EntryPoint = ::service::IUpdateComponent::EntryPoint;
    using VersionRange = ::service::UpdateService::VersionRange;
    using Done = boost::function<void(hx::ErrorID)>;
    using Started = ::service::ExecuteService::Started;

    static constexpr unsigned int cCheckPeriodMs = 5000;
    static constexpr unsigned int cPollPeriodMs = 30000;
    static constexpr unsigned int cMaxDelaySeconds = 28800;
    static constexpr long cAdminWaitMs = 30000;

    static std::string type() { return "PeriodicUpdater"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;

    // Both before onCreationDone, by the factory.
    void set(const VersionRange& acceptedVersions) { mAcceptedVersions = acceptedVersions; }
    void set(const melko::COMPONENT_ROLE& role) { mRole = role; }
    const VersionRange& acceptedVersions() const { return mAcceptedVersions; }
    melko::COMPONENT_ROLE role() const { return mRole; }

    const std::vector<EntryPoint>& getUpdates() const { return mUpdates; }
    bool hasUpdates() const { return !mUpdates.empty(); }
    bool isUpdateIntervallElapsed() const;
    bool isOnline() const;

    // One search at once, whatever the schedule; done (may be empty) gets its code.
    void searchForUpdates(const Done& done);
    void searchNow(const Done& done) { searchForUpdates(done); }
    // The search starts at the next check, not in the call.
    void forceInstantUpdateSearch();
    void resetUpdateIntervall();
    // The next search now plus a random delay under 8 hours.
    void restartUpdateIntervall();

    // The entry's start parameters and the extra text become separate arguments. An entry
    // below the running module's version is refused with dm_UnsupportedVersionUsed.
    void installUpdates(const EntryPoint& entry, const Started& started);
    void installUpdatesAsAdminIfPossible(const EntryPoint& entry, const std::string& extra, const Started& started);
    void installUpdatesAsAdmin(const EntryPoint& entry, const std::string& extra, const Started& started);

private:
    void onCheckForUpdates();
    void onPeriodicSearchDone(hx::ErrorID error);
    void pollForExternalChanges();
    void onExternalChanges();
    void onFoundUpdates(hx::ErrorID error, const std::vector<EntryPoint>& found, const Done& done);
    SmartPtr<hx::threading::ThreadInfo> home() const;
    // start, unless the entry is refused or no execute service exists (reported to started).
    void startSetup(const EntryPoint& entry, const Started& started,
                    const boost::function<void(::service::ExecuteService&)>& start);

    hx::time::PeriodicTimer mCheckTimer;
    hx::time::PeriodicTimer mPollTimer;
    SmartPtr<::service::UpdateService> mUpdateService;
    SmartPtr<::service::NetworkConnectionService> mNetworkConnection;
    SmartPtr<::service::ExecuteService> mExecuteService;
    SmartPtr<Configuration> mConfiguration;
    VersionRange mAcceptedVersions;
    melko::COMPONENT_ROLE mRole = melko::roleUndefined;
    std::vector<EntryPoint> mUpdates;
    // A search of the checks has not answered yet.
    bool mPeriodicSearchOutstanding = false;
};

} // namespace application::dm
