#pragma once
// Opens the settings dialog of the process's role over a window. The settings dialogs of the
// customer module and of the Rareri-Doza are not built yet: until they are, opening one logs
// "<dialog> not built yet" and shows nothing.
class QWidget;
namespace application::service {
class DO_Repository;
}

namespace client_views {

enum class SettingsKind { AdHoc, RemoteHost };

void openSettingsDialog(SettingsKind kind, application::service::DO_Repository& repository, QWidget* parent);

} // namespace client_views
