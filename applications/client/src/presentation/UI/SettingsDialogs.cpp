#include "presentation/UI/SettingsDialogs.h"

#include "log/FullLog.h"

namespace client_views {

void openSettingsDialog(SettingsKind kind, application::service::DO_Repository&, QWidget*)
{
    hx::FullLog(hx::LogWarning) << (kind == SettingsKind::RemoteHost ? "SettingsRH" : "SettingsAdHoc")
                                << " not built yet";
}

} // namespace client_views
