#include "presentation/settings/SettingsTabs.h"

#include "domainmodel/online/DesiredConnection.h"
#include "presentation/settings/SettingsTab.h"
#include "service/DO_Repository.h"

#include <algorithm>

SettingsTabs::SettingsTabs(application::service::DO_Repository& repository)
    : application::DM_AccessTools(&repository), mRepository(repository)
{
}

void SettingsTabs::overtake()
{
    for (SettingsTab* tab : *this)
        tab->overtake();
    // Asked only after every tab has written, so the reconnect sees all new entries.
    if (!needReconnect())
        return;
    if (const SmartPtr<application::dm::DesiredConnection> desired = mRepository.instance<application::dm::DesiredConnection>())
        desired->reconnectIfSettingsChanged();
}

bool SettingsTabs::needReconnect() const
{
    return std::any_of(begin(), end(), [](const SettingsTab* tab) { return tab->hasChangedDataWhichRequiresReconnect(); });
}

bool SettingsTabs::passwordConfirmed()
{
    return std::all_of(begin(), end(), [](SettingsTab* tab) { return tab->passwordConfirmed(); });
}
