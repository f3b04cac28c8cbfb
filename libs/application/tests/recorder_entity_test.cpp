// The recorder of a session between a remote access whose presenter the test switches and a
// recording endpoint double: what it asks the endpoint under each policy as wishes and
// presenters come and go, what it answers about the recording in each state, and which of its
// changes it announces.

#include "doubles/PresenterRemoteAccess.h"
#include "doubles/RecordingRemoteAccessEndpoint.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include "delegate/CallBack.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/RecorderEntity.h"
#include "service/LocalDO_Repository.h"
#include "service/TypeWordTable.h"
#include "threading/Posting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using application::dm::RecorderEntity;
using Policy = application::dm::RecorderEntity::ControlPolicy;
using State = application::dm::RecorderEntity::RecorderState;
using Calls = std::vector<std::string>;

namespace {

// Counts the recorder's announcements on its thread.
class ChangeCounter : public hx::delegate::CallBack {
public:
    explicit ChangeCounter(RecorderEntity* recorder)
    {
        recorder->getChangeEvent().connect(this, &ChangeCounter::onChange, hx::threading::currentThreadInfo());
    }
    ~ChangeCounter() override { disconnect_all(); }
    void onChange() { ++changes; }
    int changes = 0;
};

class RecorderEntityTest : public ::testing::Test {
protected:
    RecorderEntityTest()
    {
        run([this] {
            local = std::make_unique<application::service::LocalDO_Repository>(nullptr, nullptr);
            local->creator().registerType<RecorderEntity>();
            endpoint.reset(new test_support::RecordingRemoteAccessEndpoint(calls));
            access = new test_support::PresenterRemoteAccess(endpoint);
        });
    }
    ~RecorderEntityTest() override
    {
        run([this] {
            counter.reset();
            recorder.reset();
            access.reset();
            endpoint.reset();
            local.reset();
        });
    }

    void run(const boost::function<void()>& step) { worker.run(step); }
    // Lets the queued announcements and what they start run.
    void settle()
    {
        for (int turn = 0; turn < 4; ++turn)
            run([] {});
    }
    // A recorder wired as the session wires it, with its first evaluation run.
    void create(Policy policy, bool presenter)
    {
        run([&] {
            access->presenterAvailable(presenter);
            recorder = local->create_w_name<RecorderEntity>("SessionName~12345678", remoteAccess(), policy, logPaths);
            counter = std::make_unique<ChangeCounter>(recorder.get());
        });
        settle();
    }
    SmartPtr<application::dm::RemoteAccess> remoteAccess() const
    {
        return SmartPtr<application::dm::RemoteAccess>(access.get());
    }
    void act(const std::string& action)
    {
        run([&] {
            if (action == "start")
                recorder->userWishStart();
            else if (action == "pause")
                recorder->userWishPause();
            else if (action == "resume")
                recorder->userWishResume();
            else if (action == "finallyStop")
                recorder->finallyStop();
            else if (action == "startsFail" || action == "startsWork")
                endpoint->startError = action == "startsFail" ? hx::hx_CouldNotWriteFile : hx::NoError;
            else
                access->presenterAvailable(action == "presenter+");
        });
        settle();
    }
    // The endpoint's calls since the last look, without the arguments of a start.
    Calls take()
    {
        Calls seen;
        run([&] {
            for (const std::string& call : std::exchange(*calls, {}))
                seen.push_back(call.substr(0, call.find(' ')));
        });
        return seen;
    }
    template <class T> T read(T (RecorderEntity::*query)() const)
    {
        T value{};
        run([&] { value = ((*recorder).*query)(); });
        return value;
    }

    test_support::TempFolder temp;
    boost::shared_ptr<application::dm::LogPaths> logPaths{new application::dm::LogPaths(
        temp / "Protokolle", "2015-03-02-101112_12345678", "2015-03-02-101112_12345678",
        temp / "work/../work/./recording_player.swf")};
    test_support::Worker worker{"recorder"};
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<application::service::LocalDO_Repository> local;
    boost::shared_ptr<test_support::RecordingRemoteAccessEndpoint> endpoint;
    SmartPtr<test_support::PresenterRemoteAccess> access;
    SmartPtr<RecorderEntity> recorder;
    std::unique_ptr<ChangeCounter> counter;
};

TEST_F(RecorderEntityTest, FollowsThePolicyAsWishesAndPresentersComeAndGo)
{
    struct Step {
        std::string action;
        Calls calls;
    };
    struct Case {
        const char* what;
        Policy policy;
        bool presenter;
        Calls atCreation;
        std::vector<Step> steps;
        State end;
    };
    const std::vector<Case> cases{
        {"automatic: records with a presenter, pauses without one, resumes when one is back",
         RecorderEntity::AUTOMATIC_CONTROL, true, {"startRecording"},
         {{"presenter-", {"pauseRecording"}}, {"presenter+", {"resumeRecording"}}},
         RecorderEntity::RECORDER_RECORDING},
        {"automatic: waits for the first presenter",
         RecorderEntity::AUTOMATIC_CONTROL, false, {},
         {{"presenter+", {"startRecording"}}},
         RecorderEntity::RECORDER_RECORDING},
        {"user: a start without presenter records once a presenter comes",
         RecorderEntity::USER_CONTROL, false, {},
         {{"start", {}}, {"presenter+", {"startRecording"}}},
         RecorderEntity::RECORDER_RECORDING},
        {"user: a lost presenter pauses and a returning one resumes while the wish is recording",
         RecorderEntity::USER_CONTROL, true, {},
         {{"start", {"startRecording"}}, {"presenter-", {"pauseRecording"}}, {"presenter+", {"resumeRecording"}}},
         RecorderEntity::RECORDER_RECORDING},
        {"user: with the wish paused a returning presenter does not resume",
         RecorderEntity::USER_CONTROL, true, {},
         {{"start", {"startRecording"}}, {"pause", {"pauseRecording"}}, {"presenter-", {}}, {"presenter+", {}},
          {"resume", {"resumeRecording"}}},
         RecorderEntity::RECORDER_RECORDING},
        {"a pause while idle keeps the wish but ends automatic control",
         RecorderEntity::AUTOMATIC_CONTROL, false, {},
         {{"pause", {}}, {"presenter+", {}}, {"resume", {}}},
         RecorderEntity::RECORDER_IDLE},
        {"a start wish while recording takes over without a wish, so a returning presenter does not resume",
         RecorderEntity::AUTOMATIC_CONTROL, true, {"startRecording"},
         {{"start", {}}, {"presenter-", {"pauseRecording"}}, {"presenter+", {}}},
         RecorderEntity::RECORDER_PAUSED},
        {"automatic: a start the endpoint could not make leaves it idle",
         RecorderEntity::AUTOMATIC_CONTROL, false, {},
         {{"startsFail", {}}, {"presenter+", {"startRecording"}}},
         RecorderEntity::RECORDER_IDLE},
        {"automatic: after a failed start the next presenter tries again",
         RecorderEntity::AUTOMATIC_CONTROL, false, {},
         {{"startsFail", {}}, {"presenter+", {"startRecording"}}, {"presenter-", {}}, {"startsWork", {}},
          {"presenter+", {"startRecording"}}},
         RecorderEntity::RECORDER_RECORDING},
        {"user: after a failed start the wish stays and a returning presenter tries again",
         RecorderEntity::USER_CONTROL, true, {},
         {{"startsFail", {}}, {"start", {"startRecording"}}, {"presenter-", {}}, {"startsWork", {}},
          {"presenter+", {"startRecording"}}},
         RecorderEntity::RECORDER_RECORDING},
        {"no control starts nothing",
         RecorderEntity::NO_CONTROL, true, {},
         {{"presenter-", {}}, {"presenter+", {}}},
         RecorderEntity::RECORDER_IDLE},
        {"a stopped recording stays stopped and is stopped once",
         RecorderEntity::AUTOMATIC_CONTROL, true, {"startRecording"},
         {{"finallyStop", {"stopRecording"}}, {"finallyStop", {}}, {"presenter-", {}}, {"presenter+", {}},
          {"start", {}}, {"resume", {}}},
         RecorderEntity::RECORDER_STOPPED},
    };
    for (const Case& c : cases) {
        create(c.policy, c.presenter);
        EXPECT_EQ(take(), c.atCreation) << c.what << ": at creation";
        for (const Step& step : c.steps) {
            act(step.action);
            EXPECT_EQ(take(), step.calls) << c.what << ": " << step.action;
        }
        EXPECT_EQ(read(&RecorderEntity::currentState), c.end) << c.what;
        run([&] {
            counter.reset();
            recorder.reset();
            endpoint->startError = hx::NoError;
        });
        calls->clear();
    }
}

TEST_F(RecorderEntityTest, AWishBeforeTheCreationIsDoneTakesEffectAtTheFirstEvaluation)
{
    run([&] {
        access->presenterAvailable(true);
        recorder = SmartPtr<RecorderEntity>(dynamic_cast<RecorderEntity*>(local->resolve("RecorderEntity").get()));
        local->configure_w_name(recorder, "SessionName~12345678", remoteAccess(), RecorderEntity::NO_CONTROL, logPaths);
        recorder->userWishStart();
    });
    EXPECT_EQ(take(), Calls{});
    EXPECT_EQ(read(&RecorderEntity::wishedState), RecorderEntity::RECORDER_RECORDING);
    EXPECT_EQ(read(&RecorderEntity::controlPolicy), RecorderEntity::USER_CONTROL);

    run([&] {
        local->fireCreationDoneEvent(recorder);
        EXPECT_TRUE(calls->empty()) << "the evaluation runs on a later turn";
    });
    settle();
    EXPECT_EQ(take(), Calls{"startRecording"});
}

TEST_F(RecorderEntityTest, RecordsIntoTheCanonicalBaseOfTheLogPathsWithTheirPlayer)
{
    create(RecorderEntity::AUTOMATIC_CONTROL, true);
    run([&] {
        EXPECT_EQ(*calls, Calls{"startRecording " + temp.path() + "/Protokolle/2015-03-02-101112_12345678/" +
                                "2015-03-02-101112_12345678 " + temp.path() + "/work/recording_player.swf"});
    });
}

TEST_F(RecorderEntityTest, TellsTheRecordingByItsStateAndAsksTheEndpointOnlyWhenIdleOrStopped)
{
    struct Case {
        State state;
        bool endpointRecording;
        bool recording, pause, internRecording, internStopped;
    };
    const std::vector<Case> cases{
        {RecorderEntity::RECORDER_IDLE, false, false, false, false, true},
        {RecorderEntity::RECORDER_IDLE, true, true, false, false, true},
        {RecorderEntity::RECORDER_RECORDING, false, true, false, true, false},
        {RecorderEntity::RECORDER_PAUSED, false, true, true, true, false},
        {RecorderEntity::RECORDER_STOPPED, false, false, false, false, true},
        {RecorderEntity::RECORDER_STOPPED, true, true, false, false, true},
    };
    create(RecorderEntity::NO_CONTROL, false);
    for (const Case& c : cases) {
        run([&] {
            endpoint->recording = c.endpointRecording;
            recorder->setCurrenState(c.state);
            EXPECT_EQ(recorder->isRecording(), c.recording) << c.state << " " << c.endpointRecording;
            EXPECT_EQ(recorder->isStopped(), !c.recording) << c.state << " " << c.endpointRecording;
            EXPECT_EQ(recorder->isPause(), c.pause) << c.state;
            EXPECT_EQ(recorder->isInternPause(), c.pause) << c.state;
            EXPECT_EQ(recorder->isInternRecording(), c.internRecording) << c.state;
            EXPECT_EQ(recorder->isInternStopped(), c.internStopped) << c.state;
        });
    }
    EXPECT_EQ(take(), Calls{}) << "a state set alone tells the endpoint nothing";
}

TEST_F(RecorderEntityTest, PassesOnWhatTheEndpointSaysAboutItsRecording)
{
    create(RecorderEntity::NO_CONTROL, true);
    run([&] {
        endpoint->recordable = true;
        endpoint->durationMs = 4294967295u;
        endpoint->sizeBytes = 123456u;
        EXPECT_TRUE(recorder->isRecordingPossible());
        EXPECT_TRUE(recorder->streamForRecordAvailable());
        EXPECT_EQ(recorder->getRecordingDurationMs(), 4294967295u);
        EXPECT_EQ(recorder->getRecordingSizeBytes(), 123456u);
        endpoint->recordable = false;
        access->presenterAvailable(false);
        EXPECT_FALSE(recorder->isRecordingPossible());
        EXPECT_FALSE(recorder->streamForRecordAvailable());
    });
}

TEST_F(RecorderEntityTest, AnnouncesItsOwnStateChangesAndEveryChangeOfTheEndpoint)
{
    create(RecorderEntity::NO_CONTROL, false);
    const auto changesAfter = [&](const boost::function<void()>& step) {
        run([&] { counter->changes = 0; });
        run(step);
        settle();
        int changes = 0;
        run([&] { changes = counter->changes; });
        return changes;
    };
    EXPECT_EQ(changesAfter([&] { recorder->setCurrenState(RecorderEntity::RECORDER_IDLE); }), 0);
    EXPECT_EQ(changesAfter([&] { recorder->setCurrenState(RecorderEntity::RECORDER_PAUSED); }), 1);
    EXPECT_EQ(changesAfter([&] { recorder->setCurrenState(RecorderEntity::RECORDER_PAUSED); }), 0);
    EXPECT_EQ(changesAfter([&] { endpoint->notifyChange(); }), 1);
    EXPECT_EQ(changesAfter([&] { recorder->changePolicyTo(RecorderEntity::AUTOMATIC_CONTROL); }), 0);
}

TEST_F(RecorderEntityTest, StopsEvaluatingAtShutdownAndStopsTheEndpointOnceWhenDestroyed)
{
    create(RecorderEntity::AUTOMATIC_CONTROL, false);
    run([&] { recorder->onShutdownBegin(); });
    act("presenter+");
    EXPECT_EQ(take(), Calls{});
    run([&] {
        counter.reset();
        recorder.reset();
    });
    EXPECT_EQ(take(), Calls{"stopRecording"}) << "also when it never recorded";

    create(RecorderEntity::AUTOMATIC_CONTROL, true);
    act("finallyStop");
    EXPECT_EQ(take(), (Calls{"startRecording", "stopRecording"}));
    run([&] {
        counter.reset();
        recorder.reset();
    });
    EXPECT_EQ(take(), Calls{}) << "a stopped recorder is not stopped again";
}

TEST_F(RecorderEntityTest, MatchesItsTypeWordRow)
{
    const auto* row = application::service::typeWordRow("RecorderEntity");
    ASSERT_TRUE(row);
    create(RecorderEntity::NO_CONTROL, false);
    run([&] {
        EXPECT_EQ(recorder->getType(), row->typeWord);
        EXPECT_EQ(recorder->getVersion(), row->version);
        EXPECT_EQ(static_cast<uint32_t>(recorder->getBehaviour()), row->behaviour);
        EXPECT_EQ(recorder->getIdentity(), "SessionName~12345678");
    });
}

} // namespace
