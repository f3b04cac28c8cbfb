// The log's signals come before Qt's headers, whose "emit" keyword would clash with them.
#include "log/FullLog.h"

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
    // Where the customer's road went and why, for a log read after the fact.
    hx::FullLog(hx::LogProfile) << "applet state " << mName << " entered on event "
                                << (event ? static_cast<int>(event->type()) : 0);
}

void AppState::onExit(QEvent* event)
{
    mActive = false;
    QState::onExit(event);
}

} // namespace application
