#include "startup/Applet/AppStateMachine.h"

#include "delegate/CallBack.h"

namespace application {

// The receiver on the bus signal that feeds the machine; disconnects on destruction.
class AppStateMachine::Bridge : public hx::delegate::CallBack {
public:
    explicit Bridge(AppStateMachine* machine) : mMachine(machine)
    {
        machine->eventBus().eventSignal().connect(this, &Bridge::onEvent);
    }
    ~Bridge() override { disconnect_all(); }
    void onEvent(const boost::shared_ptr<QEvent>& event) { mMachine->internalPostEvent(event, NormalPriority); }

private:
    AppStateMachine* mMachine;
};

AppStateMachine::AppStateMachine() : mBus(cBusHistory)
{
    bindEventBus();
}

AppStateMachine::~AppStateMachine()
{
    mBridge.reset();
}

void AppStateMachine::bindEventBus()
{
    mBridge = std::make_unique<Bridge>(this);
}

void AppStateMachine::internalPostEvent(const boost::shared_ptr<QEvent>& event, QStateMachine::EventPriority priority)
{
    if (event && isAppEventType(event->type()))
        postEvent(static_cast<const AbstractAppEvent&>(*event).clone(), priority);
}

} // namespace application
