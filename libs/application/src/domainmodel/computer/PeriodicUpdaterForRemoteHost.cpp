#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "delegate/Signals.h"
#include "threading/Posting.h"

namespace application::dm {

PeriodicUpdaterForRemoteHost::~PeriodicUpdaterForRemoteHost()
{
    if (creationDone() && !shutdownBegun())
        shutDown();
}

bool PeriodicUpdaterForRemoteHost::isPrivilegeSufficient(quvenal::PrivilegeOfProcess privilege)
{
    return privilege == quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE;
}

void PeriodicUpdaterForRemoteHost::onCreationDone()
{
    DomainObjectTraits<1>::onCreationDone();
    if (!mUpdater && objectRepository())
        set(objectRepository()->instanceOfPeriodicUpdaterWithCurrentProperties());
    if (mLocalComputer) {
        mLocalComputer->getChangeEvent().connect(this, &PeriodicUpdaterForRemoteHost::onWaitForComputer,
                                                 hx::threading::currentThreadInfo());
        mLocalComputer->notifyChange();
    }
}

void PeriodicUpdaterForRemoteHost::onShutdownBegin()
{
    shutDown();
}

void PeriodicUpdaterForRemoteHost::shutDown()
{
    DomainObjectTraits<1>::onShutdownBegin();
    if (mUpdater)
        mUpdater->getChangeEvent().disconnect(this);
    mUpdater.reset();
    disconnect_all();
    mComputer.reset();
}

void PeriodicUpdaterForRemoteHost::set(const SmartPtr<PeriodicUpdater>& updater)
{
    if (updater)
        exchangeAndSubscribeDO(updater, &mUpdater, this, &PeriodicUpdaterForRemoteHost::onModelChanged);
}

void PeriodicUpdaterForRemoteHost::onWaitForComputer()
{
    SmartPtr<Computer> found = computer();
    if (!found || shutdownBegun())
        return;
    mLocalComputer->getChangeEvent().disconnect(this);
    exchangeAndSubscribeDO(found, &mComputer, this, &PeriodicUpdaterForRemoteHost::onModelChanged);
}

void PeriodicUpdaterForRemoteHost::onModelChanged()
{
    if (!creationDone() || shutdownBegun())
        return;
    updateIfRemoteHostAndAutomaticAllowed();
    noteAvailableVersionInComputer();
}

void PeriodicUpdaterForRemoteHost::updateIfRemoteHostAndAutomaticAllowed()
{
    if (!mUpdater || !mUpdater->hasUpdates())
        return;
    SmartPtr<Computer> record = computer();
    if (!record || record->updateBehaviour() != Computer::UpdateAutomatically || mInstalling)
        return;
    mInstalling = true;
    // The updater refuses a setup below the running module's version through this callback.
    hx::delegate::signal<void(hx::ErrorID, long)> result;
    result.connect(this, &PeriodicUpdaterForRemoteHost::onSetupInstallResult, hx::threading::currentThreadInfo());
    mUpdater->installUpdatesAsAdminIfPossible(mUpdater->getUpdates().front(), cSilentInstall,
                                              PeriodicUpdater::Started(result));
}

void PeriodicUpdaterForRemoteHost::noteAvailableVersionInComputer()
{
    if (!mUpdater || !mUpdater->hasUpdates())
        return;
    if (SmartPtr<Computer> record = computer())
        record->currentAvailableVersion(mUpdater->getUpdates().front().version.asString());
}

void PeriodicUpdaterForRemoteHost::onSetupInstallResult(hx::ErrorID error, long)
{
    mInstalling = false;
    if (error != hx::NoError)
        hx::FullLog(hx::LogError).site("libs/application/src/domainmodel/computer/PeriodicUpdaterForRemoteHost", 124)
            << "[UPDATE]Update could not be installed, due to " << error;
}

SmartPtr<Computer> PeriodicUpdaterForRemoteHost::computer() const
{
    return mLocalComputer ? mLocalComputer->computer() : SmartPtr<Computer>();
}

} // namespace application::dm
