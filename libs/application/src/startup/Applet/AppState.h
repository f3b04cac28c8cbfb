#pragma once
// The base of every applet state: a Qt state of the applet's machine that is also an endpoint
// of its bus (history 20) and reaches the domain model. Each entry resets the endpoint's sent
// counter, so a state may post its "very first" event once per visit. A child of the machine;
// main thread.

#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QState>

#include <string>

namespace application {

class AppStateMachine;

class AppState : public QState, public DM_AccessTools, public EventBusEndpoint {
    Q_OBJECT

public:
    static constexpr uint32_t cHistory = 20;

    AppState(const std::string& name, AppStateMachine* machine, application::service::DO_Repository* repository);

    bool isActive() const { return mActive; }
    uint32_t stateEntered() const { return mEntered; }
    const std::string& name() const { return mName; }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    std::string mName;
    bool mActive = false;
    uint32_t mEntered = 0;
};

} // namespace application
