// The log's signals come before Qt's headers, whose "emit" keyword would clash with them.
#include "log/FullLog.h"
#include "startup/Applet/AppStateMachine.h"
#include "startup/Applet/DecisionState.h"

#include <QPointer>

namespace application {

DecisionState* DecisionState::createAndAddTo(AppStateMachine* machine, const Decider& decider)
{
    return createAndAddTo("DecisionState", machine, decider);
}

DecisionState* DecisionState::createAndAddTo(const std::string& name, AppStateMachine* machine, const Decider& decider)
{
    return new DecisionState(name, machine, decider);
}

DecisionState::DecisionState(const std::string& name, AppStateMachine* machine, const Decider& decider)
    : mMachine(machine), mDecider(decider), mName(name)
{
    machine->addState(this);
}

void DecisionState::onEntry(QEvent* event)
{
    QState::onEntry(event);
    mActive = true;
    // A decider without a body decides nothing; nothing would catch the exception of calling it.
    if (mDecider.empty()) {
        hx::FullLog(hx::LogError) << "the decision state " << mName << " has no decider";
        return;
    }
    // A decision answers the visit that asked for it: once the state was left and entered
    // again, an answer of the earlier visit is as late as one after a plain exit.
    QPointer<DecisionState> self(this);
    const uint64_t visit = ++mVisits;
    mDecider([self, visit](const AppEventPtr& decided) {
        if (self && self->mVisits == visit)
            self->post2EventBus(decided);
    });
}

void DecisionState::onExit(QEvent* event)
{
    mActive = false;
    QState::onExit(event);
}

void DecisionState::post2EventBus(const AppEventPtr& event)
{
    if (mActive && event)
        mMachine->postEvent(event->clone(), QStateMachine::NormalPriority);
}

} // namespace application
