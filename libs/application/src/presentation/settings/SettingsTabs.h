#pragma once
// The tabs of one settings dialog in page order, not owned: they are taken over, asked for a
// reconnect need and for their password confirmation together. Main thread.

#include "startup/Applet/DM_AccessTools.h"

#include <deque>

class SettingsTab;

class SettingsTabs : public application::DM_AccessTools, public std::deque<SettingsTab*> {
public:
    explicit SettingsTabs(application::service::DO_Repository& repository);

    // Every tab takes over its entries; then, when any tab reports a change the connection
    // depends on, the desired connection is asked once to reconnect.
    void overtake();
    bool needReconnect() const;
    // Stops at the first tab that refuses, so that only one message is shown.
    bool passwordConfirmed();

private:
    application::service::DO_Repository& mRepository;
};
