#pragma once
// Opens the settings dialog of the process's role over a window: the customer module's or the
// Rareri-Doza's, as the shared settings dialogs provide them.
class QWidget;
namespace application::service {
class DO_Repository;
}

namespace client_views {

enum class SettingsKind { AdHoc, RemoteHost };

void openSettingsDialog(SettingsKind kind, application::service::DO_Repository& repository, QWidget* parent);

} // namespace client_views
