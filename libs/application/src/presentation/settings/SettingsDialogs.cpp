#include "presentation/settings/SettingsDialogs.h"

#include "log/FullLog.h"

namespace {

void settingsDialogNotAvailable(const char* name)
{
    hx::FullLog(hx::LogWarning) << "[" << name << "] settings dialog not available yet";
}

} // namespace

void SettingsAdHoc::createAndShow(application::service::DO_Repository&, QWidget*)
{
    settingsDialogNotAvailable("SettingsAdHoc");
}

void SettingsRH::createAndShow(application::service::DO_Repository&, QWidget*)
{
    settingsDialogNotAvailable("SettingsRH");
}

void SettingsConnection::createAndShow(application::service::DO_Repository&, QWidget*, const boost::function<void()>&)
{
    settingsDialogNotAvailable("SettingsConnection");
}
