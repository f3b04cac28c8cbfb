#include "presentation/UI/SettingsDialogs.h"

#include "presentation/settings/SettingsDialogs.h"

namespace client_views {

void openSettingsDialog(SettingsKind kind, application::service::DO_Repository& repository, QWidget* parent)
{
    if (kind == SettingsKind::RemoteHost)
        SettingsRH::createAndShow(repository, parent);
    else
        SettingsAdHoc::createAndShow(repository, parent);
}

} // namespace client_views
