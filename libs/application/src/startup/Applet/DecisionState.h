#pragma once
// A state that only decides: on entry it runs its decider with a callback, and the event the
// decider hands back (at once or later) goes straight into the machine, past the bus, while
// the state is still in the visit that ran the decider; a late one, also one of an earlier
// visit, is dropped. A child of the machine; main thread.

#include "startup/Applet/AppEvent.h"

#include <QAbstractTransition>
#include <QState>

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace application {

class AppStateMachine;

class DecisionState : public QState {
    Q_OBJECT

public:
    using Post = boost::function<void(const AppEventPtr&)>;
    using Decider = boost::function<void(const Post&)>;

    static DecisionState* createAndAddTo(AppStateMachine* machine, const Decider& decider);
    static DecisionState* createAndAddTo(const std::string& name, AppStateMachine* machine, const Decider& decider);

    void post2EventBus(const AppEventPtr& event);
    bool isActive() const { return mActive; }
    const std::string& name() const { return mName; }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    DecisionState(const std::string& name, AppStateMachine* machine, const Decider& decider);

    AppStateMachine* mMachine;
    Decider mDecider;
    std::string mName;
    bool mActive = false;
    // Entries so far; each decider call belongs to one of them.
    uint64_t mVisits = 0;
};

// The transition that fires on one application event type.
template <int N> class AppTransition : public QAbstractTransition {
public:
    using QAbstractTransition::QAbstractTransition;

protected:
    bool eventTest(QEvent* event) override { return event && event->type() == static_cast<QEvent::Type>(N); }
    void onTransition(QEvent*) override {}
};

} // namespace application
