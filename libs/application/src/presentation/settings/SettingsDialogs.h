#pragma once
// The settings dialogs that the connection line and the proxy login open: the customer module's
// (SettingsAdHoc), the remote host's (SettingsRH) and the connection settings (SettingsConnection).
// They are not built yet: each call writes "settings dialog not available yet" with its name to
// the log at warning level and shows nothing; the callback of the connection settings is never
// called. This one file is where the real dialogs take their place. Main thread.

#include <boost/function.hpp>

class QWidget;

namespace application::service {
class DO_Repository;
}

class SettingsAdHoc {
public:
    static void createAndShow(application::service::DO_Repository& repository, QWidget* parent);
};

class SettingsRH {
public:
    static void createAndShow(application::service::DO_Repository& repository, QWidget* parent);
};

class SettingsConnection {
public:
    // `changedSettingsNeedReconnect` runs when the user accepts changes that need a reconnect.
    static void createAndShow(application::service::DO_Repository& repository, QWidget* parent,
                              const boost::function<void()>& changedSettingsNeedReconnect);
};
