#include "startup/Applet/AppState.h"

#include "startup/Applet/AppStateMachine.h"

namespace application {

AppState::AppState(const std::string& name, AppStateMachine* machine, application::service::DO_Repository* repository)
    : DM_AccessTools(repository), EventBusEndpoint(&machine->eventBus(), cHistory), mName(name)
{
    machine->addState(this);
}

void AppState::onEntry(QEvent* event)
{
    QState::onEntry(event);
    resetSentEventCounter();
    mActive = true;
    ++mEntered;
}

void AppState::onExit(QEvent* event)
{
    mActive = false;
    QState::onExit(event);
}

} // namespace application
