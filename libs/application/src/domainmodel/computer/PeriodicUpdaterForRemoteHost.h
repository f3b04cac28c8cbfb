#pragma once
// Installs updates of the installed Rareri-Doza without asking anybody: it watches the
// periodic updater of the running module and this computer's server record; on every change
// of either it notes the first available setup's version in the record and, when the record's
// update behaviour allows it, starts that setup silently (" /S"), with administrator rights
// where possible, one at a time. A local singleton that the client template makes for a
// Rareri-Doza started by the service into the user's session; owner thread (the main thread).

#include "ErrorID.h"
#include "StartModes.h"
#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/computer/LocalComputerSource.h"

namespace application::dm {

class Computer;
class PeriodicUpdater;

class PeriodicUpdaterForRemoteHost : public DomainObjectTraits<1>, public hx::delegate::CallBack {
public:
    // Appended to the setup's own start parameters.
    static constexpr const char* cSilentInstall = " /S";

    // Shuts down first when created and not shut down.
    ~PeriodicUpdaterForRemoteHost() override;

    static std::string type() { return "PeriodicUpdaterForRemoteHost"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;

    // Only a process started by the service into the interactive session installs.
    static bool isPrivilegeSufficient(quvenal::PrivilegeOfProcess privilege);

    // Watches this updater instead of the running module's; an empty one changes nothing.
    void set(const SmartPtr<PeriodicUpdater>& updater);
    // Before onCreationDone: where this computer's record comes from; without it nothing is
    // ever noted or installed.
    void set(const SmartPtr<LocalComputerSource>& localComputer) { mLocalComputer = localComputer; }
    const SmartPtr<PeriodicUpdater>& updater() const { return mUpdater; }
    const SmartPtr<LocalComputerSource>& localComputer() const { return mLocalComputer; }
    bool isInstalling() const { return mInstalling; }

    void onWaitForComputer();
    void onModelChanged();
    void updateIfRemoteHostAndAutomaticAllowed();
    void noteAvailableVersionInComputer();
    void onSetupInstallResult(hx::ErrorID error, long processId);

private:
    SmartPtr<Computer> computer() const;
    void shutDown();

    SmartPtr<PeriodicUpdater> mUpdater;
    SmartPtr<LocalComputerSource> mLocalComputer;
    // The record whose changes are watched, once the local computer has one.
    SmartPtr<Computer> mComputer;
    bool mInstalling = false;
};

} // namespace application::dm
