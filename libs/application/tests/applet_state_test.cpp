// The applet's state machine on a real QStateMachine: events posted through a state's endpoint
// reach the machine on later turns and fire the active state's transition; decision states
// post straight into the machine and drop late decisions; entries are counted and each
// entry allows one "very first" post.
#include "private/PerformSleep.h"
#include "startup/Applet/AppState.h"
#include "startup/Applet/AppStateMachine.h"
#include "startup/Applet/DecisionState.h"
#include "support/QtApplicationEnvironment.h"

#include <QFinalState>

#include <gtest/gtest.h>

using namespace application;

namespace {

const auto* const environment =
    testing::AddGlobalTestEnvironment(new test_support::QtApplicationEnvironment("applet state test"));

// Serves the main thread's queue and Qt's events until done holds (at most about 2 s).
template <class Done> bool serveUntil(const Done& done)
{
    for (int turns = 0; turns < 2000 && !done(); ++turns)
        hx::performSleepEx(1);
    return done();
}

void serveSomeTurns()
{
    for (int turns = 0; turns < 20; ++turns)
        hx::performSleepEx(1);
}

class Probe : public AppState {
public:
    using AppState::AppState;
    std::vector<int> heardWhileInactive;

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override
    {
        if (!isActive())
            heardWhileInactive.push_back(event->type());
    }
};

template <int N> QAbstractTransition* on(QState* from, QAbstractState* to)
{
    auto* transition = new AppTransition<N>;
    transition->setTargetState(to);
    from->addTransition(transition);
    return transition;
}

// Starts the machine in its initial state; true once that state is entered.
bool startsIn(AppStateMachine& machine, AppState* initial)
{
    machine.setInitialState(initial);
    machine.start();
    return serveUntil([&] { return initial->isActive(); });
}

TEST(AppletStateTest, AQuitPostedThroughAnEndpointFiresTheActiveStatesTransition)
{
    AppStateMachine machine;
    auto* start = new Probe("start", &machine, nullptr);
    auto* other = new Probe("other", &machine, nullptr);
    auto* done = new QFinalState;
    machine.addState(done);
    on<QUIT_EVENT>(start, done);
    ASSERT_TRUE(startsIn(machine, start));

    other->post2EventBus(AppEvent<QUIT_EVENT>::create());
    EXPECT_TRUE(start->isActive()) << "delivered inside the call";
    EXPECT_TRUE(serveUntil([&] { return !machine.isRunning(); }));
    EXPECT_EQ(other->heardWhileInactive, std::vector<int>{QUIT_EVENT}) << "every endpoint hears every event";
    EXPECT_EQ(machine.eventBus().eventHistorySize(), 0u);
}

TEST(AppletStateTest, StatesWithoutTransitionIgnoreAnEventAndEntriesAreCounted)
{
    AppStateMachine machine;
    auto* a = new Probe("a", &machine, nullptr);
    auto* b = new Probe("b", &machine, nullptr);
    on<DONE_EVENT>(a, b);
    on<CANCEL_EVENT>(b, a);
    ASSERT_TRUE(startsIn(machine, a));

    for (int round = 0; round < 2; ++round) {
        a->post2EventBusIfVeryFirstEvent(AppEvent<DONE_EVENT>::create());
        a->post2EventBusIfVeryFirstEvent(AppEvent<DONE_EVENT>::create()); // dropped: not the first
        ASSERT_TRUE(serveUntil([&] { return b->isActive(); }));
        b->post2EventBus(AppEvent<QUIT_EVENT>::create()); // b has no transition for it
        serveSomeTurns();
        EXPECT_TRUE(b->isActive());
        b->post2EventBus(AppEvent<CANCEL_EVENT>::create());
        ASSERT_TRUE(serveUntil([&] { return a->isActive(); }));
    }
    EXPECT_EQ(a->stateEntered(), 3u);
    EXPECT_EQ(b->stateEntered(), 2u);
    machine.stop();
    serveSomeTurns();
}

TEST(AppletStateTest, ADecisionTakesTheTransitionLaterAndALateDecisionIsDropped)
{
    AppStateMachine machine;
    auto* start = new Probe("start", &machine, nullptr);
    auto* yes = new Probe("yes", &machine, nullptr);
    auto* no = new Probe("no", &machine, nullptr);
    DecisionState::Post later;
    auto* atOnce = DecisionState::createAndAddTo(&machine, [](const DecisionState::Post& post) {
        post(AppEvent<DECISION_YES>::create());
    });
    auto* waiting = DecisionState::createAndAddTo("waiting", &machine,
                                                  [&](const DecisionState::Post& post) { later = post; });
    auto* empty = DecisionState::createAndAddTo("empty", &machine, {});
    EXPECT_EQ(atOnce->name(), "DecisionState");
    on<DONE_EVENT>(start, atOnce);
    on<DECISION_YES>(atOnce, yes);
    on<DONE_EVENT>(yes, waiting);
    on<CANCEL_EVENT>(waiting, start);
    on<DECISION_NO>(waiting, no);
    on<ERROR_EVENT>(start, empty);
    ASSERT_TRUE(startsIn(machine, start));

    start->post2EventBus(AppEvent<DONE_EVENT>::create());
    ASSERT_TRUE(serveUntil([&] { return yes->isActive(); }));
    EXPECT_EQ(machine.eventBus().eventHistorySize(), 0u);
    EXPECT_TRUE(yes->findNewestOf(DECISION_YES) == nullptr) << "a decision passes no endpoint";

    yes->post2EventBus(AppEvent<DONE_EVENT>::create());
    ASSERT_TRUE(serveUntil([&] { return waiting->isActive(); }));
    yes->post2EventBus(AppEvent<CANCEL_EVENT>::create());
    ASSERT_TRUE(serveUntil([&] { return start->isActive(); }));
    ASSERT_FALSE(later.empty());
    later(AppEvent<DECISION_NO>::create());
    serveSomeTurns();
    EXPECT_FALSE(no->isActive());
    EXPECT_TRUE(start->isActive());

    // A decision state without decider stays where it is instead of throwing.
    start->post2EventBus(AppEvent<ERROR_EVENT>::create());
    ASSERT_TRUE(serveUntil([&] { return empty->isActive(); }));
    machine.stop();
    serveSomeTurns();
}

// A decider that hands back no event leaves its state where it is, and one that answers only
// after its machine and state are gone reaches nothing.
TEST(AppletStateTest, AnEmptyDecisionIsIgnoredAndOneAfterTheMachineIsGoneIsDropped)
{
    DecisionState::Post later;
    {
        AppStateMachine machine;
        auto* start = new Probe("start", &machine, nullptr);
        auto* yes = new Probe("yes", &machine, nullptr);
        auto* waiting = DecisionState::createAndAddTo("waiting", &machine, [&](const DecisionState::Post& post) {
            post(AppEventPtr());
            later = post;
        });
        on<DONE_EVENT>(start, waiting);
        on<DECISION_YES>(waiting, yes);
        ASSERT_TRUE(startsIn(machine, start));
        start->post2EventBus(AppEvent<DONE_EVENT>::create());
        ASSERT_TRUE(serveUntil([&] { return waiting->isActive(); }));
        serveSomeTurns();
        EXPECT_TRUE(waiting->isActive());
        machine.stop();
        serveSomeTurns();
    }
    ASSERT_FALSE(later.empty());
    later(AppEvent<DECISION_YES>::create());
    serveSomeTurns();
}

// A decision belongs to the visit that asked for it: one that answers only after its state was
// left and entered again must not decide the new visit, whose own decider still runs.
TEST(AppletStateTest, ADecisionOfAnEarlierVisitIsDroppedAfterTheStateIsEnteredAgain)
{
    AppStateMachine machine;
    auto* start = new Probe("start", &machine, nullptr);
    auto* yes = new Probe("yes", &machine, nullptr);
    auto* no = new Probe("no", &machine, nullptr);
    std::vector<DecisionState::Post> visits;
    auto* waiting = DecisionState::createAndAddTo("waiting", &machine,
                                                  [&](const DecisionState::Post& post) { visits.push_back(post); });
    on<DONE_EVENT>(start, waiting);
    on<CANCEL_EVENT>(waiting, start);
    on<DECISION_NO>(waiting, no);
    on<DECISION_YES>(waiting, yes);
    ASSERT_TRUE(startsIn(machine, start));

    start->post2EventBus(AppEvent<DONE_EVENT>::create());
    ASSERT_TRUE(serveUntil([&] { return waiting->isActive(); }));
    start->post2EventBus(AppEvent<CANCEL_EVENT>::create());
    ASSERT_TRUE(serveUntil([&] { return start->isActive(); }));
    start->post2EventBus(AppEvent<DONE_EVENT>::create());
    ASSERT_TRUE(serveUntil([&] { return waiting->isActive(); }));
    ASSERT_EQ(visits.size(), 2u);

    visits[0](AppEvent<DECISION_NO>::create());
    serveSomeTurns();
    EXPECT_FALSE(no->isActive()) << "the first visit's decision took the second visit's transition";
    EXPECT_TRUE(waiting->isActive());

    visits[1](AppEvent<DECISION_YES>::create());
    EXPECT_TRUE(serveUntil([&] { return yes->isActive(); }));
    machine.stop();
    serveSomeTurns();
}

} // namespace
