#pragma once
// The applet's Qt state machine. It owns the applet's event bus (history 50) and turns every
// application event emitted on it into a copy posted to itself with normal priority, where the
// active state's transitions for that type fire. Made and used on the main thread; its states
// are its children.

#include "policies/CallPolicy.h"
#include "startup/Applet/EventBus.h"

#include <QStateMachine>

#include <memory>

namespace application {

class AppStateMachine : public QStateMachine, public hx::SingleThreadPolicy {
    Q_OBJECT

public:
    static constexpr uint32_t cBusHistory = 50;

    AppStateMachine();
    ~AppStateMachine() override;

    EventBus& eventBus() { return mBus; }
    // Posts a copy of an application event to the machine; other types are ignored.
    void internalPostEvent(const boost::shared_ptr<QEvent>& event, QStateMachine::EventPriority priority);

private:
    class Bridge;
    void bindEventBus();

    EventBus mBus;
    std::unique_ptr<Bridge> mBridge;
};

} // namespace application
