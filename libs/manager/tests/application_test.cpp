// The application object is one per process (it owns the QApplication), so every test of it
// lives in this program, which constructs it once for all of them.

#include "LibraryLifetime.h"
#include "command_line/CommandLine.h"
#include "delegate/CallBack.h"
#include "delegate/QueuedCalls.h"
#include "delegate/ResultHandler.h"
#include "private/MelkoApplication.h"
#include "private/PerformSleep.h"
#include "support/QtSanitizerHooks.h"
#include "support/SteppedTimer.h"
#include "support/TempFolder.h"
#include "support/Worker.h"
#include "threading/Locks.h"
#include "time/Clock.h"
#include "time/PeriodicTimer.h"
#include "time/TestClock.h"

#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using hx::MelkoApplication;
using hx::MelkoApplicationBase;
using hx::threading::Thread;
using hx::threading::ThreadObj;
using test_support::Worker;


namespace {

MelkoApplication& app()
{
    return *MelkoApplication::GetSingletonPtr();
}

// Creates the application object before the first test, on the main thread, and destroys it
// after the last one, as the start-up of a process does.
class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        MelkoApplication::GetDynamicSingletonPtr("quvenal client");
    }
    void TearDown() override
    {
        std::lock_guard<boost::recursive_mutex> guard(MelkoApplication::GetSingletonLock());
        MelkoApplication::ReleaseSingleton();
    }
};

const testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// A queued call for the main thread.
SmartPtr<hx::delegate::Foo_w_ArgsBase> mainCall(const boost::function<void()>& fn)
{
    return hx::delegate::makeFunctorBox(fn, app().GetThreadInfo());
}

// What a queued call saw when it ran: the thread and whether the Qt event loop was running.
struct RunRecord {
    bool onMainThread = false;
    int loopLevel = -1;
};

RunRecord recordRun()
{
    return {pthread_equal(pthread_self(), app().GetSystemId()) != 0, QThread::currentThread()->loopLevel()};
}

} // namespace

TEST(ApplicationTest, ConstructionAdoptsTheMainThreadAndNamesTheApplication)
{
    EXPECT_EQ(MelkoApplicationBase::instance(), static_cast<MelkoApplicationBase*>(&app()));
    EXPECT_EQ(ThreadObj::currentThreadObj(), static_cast<ThreadObj*>(&app()));
    EXPECT_EQ(Thread::getThread(pthread_self()), static_cast<Thread*>(&app()));
    EXPECT_TRUE(app().IsAdopted());
    EXPECT_EQ(app().GetName(), "MelkoApplicationBase");
    EXPECT_TRUE(MelkoApplicationBase::isMainThread());
    Worker worker;
    bool workerIsMain = true;
    worker.run([&] { workerIsMain = MelkoApplicationBase::isMainThread(); });
    EXPECT_FALSE(workerIsMain);

    EXPECT_EQ(QCoreApplication::organizationName().toStdString(), "quvenal Software (melko)");
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "quvenal client");
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    const QMetaObject& meta = MelkoApplicationBase::staticMetaObject;
    EXPECT_STREQ(meta.className(), "hx::MelkoApplicationBase");
    EXPECT_GE(meta.indexOfSlot("triggerExecuteQueue()"), 0);
}

TEST(ApplicationTest, QueuedCallsRunInsideTheEventLoopAndExitCodeIsAnswered)
{
    std::vector<RunRecord> runs;
    Thread::State stateInLoop = Thread::Created;
    ASSERT_TRUE(app().post(mainCall([&] { runs.push_back(recordRun()); })).second); // before exec
    Worker worker;
    std::promise<void> posted;
    app().post(mainCall([&] {
        stateInLoop = app().GetState();
        // another thread's post reaches the loop through its own zero-time timer
        worker.thread().post(hx::delegate::makeFunctorBox(boost::function<void()>([&] {
            hx::threading::ThreadObj::postToSystemThread(app().GetSystemId(), mainCall([&] {
                runs.push_back(recordRun());
                app().exit(hx::sl_TimeOut);
                app().exit(hx::sl_WrongState); // the last code before the loop ends counts
            }));
            posted.set_value();
        })));
    }));

    EXPECT_EQ(app().exec(), hx::sl_WrongState);
    posted.get_future().wait();
    EXPECT_EQ(stateInLoop, Thread::Running);
    EXPECT_EQ(app().GetState(), Thread::Finished);
    ASSERT_EQ(runs.size(), 2u);
    for (const RunRecord& run : runs) {
        EXPECT_TRUE(run.onMainThread);
        EXPECT_EQ(run.loopLevel, 1);
    }
    EXPECT_TRUE(app().post(mainCall([] {})).second) << "a finished main thread still accepts posts";
    hx::threading::SleepEx(0);
}

TEST(ApplicationTest, AnExitAskedForBeforeTheLoopRunsEndsTheNextExecAtOnce)
{
    app().exit(hx::hx_Quit); // as a quit signal served by a wait during start-up
    RunRecord queued;
    app().post(mainCall([&] {
        queued = recordRun();
        if (queued.loopLevel > 0)
            app().exit(hx::NoError);
    }));
    EXPECT_EQ(app().exec(), hx::hx_Quit);
    EXPECT_EQ(queued.loopLevel, 0) << "the loop ran although an exit had been asked for";
    EXPECT_TRUE(queued.onMainThread) << "a queued call still runs before exec returns";
}

// As a quit signal served inside a long wait of a headless start template: the wait for an
// answer that never comes gives up well before its bound, and the request is spent once the
// loop it ended has returned.
TEST(ApplicationTest, AnExitAskedForInsideTheLoopCutsAWaitForAnAnswerUntilTheLoopHasEnded)
{
    const unsigned int boundMs = 20000;
    bool requestedBefore = true, requestedAfter = false, answered = true;
    uint64_t waitedMs = boundMs;
    app().post(mainCall([&] {
        requestedBefore = MelkoApplicationBase::exitRequested();
        app().exit(hx::hx_Quit);
        requestedAfter = MelkoApplicationBase::exitRequested();
        test::ResultHandler<int, int, int, int> never;
        const uint64_t start = hx::time::time_ms();
        answered = test::waitForAnswer(boundMs, never);
        waitedMs = hx::time::time_ms() - start;
    }));
    EXPECT_EQ(app().exec(), hx::hx_Quit);
    EXPECT_FALSE(requestedBefore);
    EXPECT_TRUE(requestedAfter);
    EXPECT_FALSE(answered);
    EXPECT_LT(waitedMs, boundMs) << "the wait held the exit up to its bound";
    EXPECT_FALSE(MelkoApplicationBase::exitRequested()) << "the request outlived the loop it ended";
}

TEST(ApplicationTest, ClosingTheLastWindowDoesNotEndTheLoop)
{
    QWidget window;
    window.show();
    bool lastWindowClosed = false;
    const QMetaObject::Connection watch =
        QObject::connect(&app(), &QGuiApplication::lastWindowClosed, [&] { lastWindowClosed = true; });
    RunRecord afterClose;
    app().post(mainCall([&] {
        window.close();
        app().post(mainCall([&] {
            afterClose = recordRun();
            app().exit(hx::NoError);
        }));
    }));
    EXPECT_EQ(app().exec(), hx::NoError);
    EXPECT_TRUE(lastWindowClosed);
    EXPECT_EQ(afterClose.loopLevel, 1) << "the loop was still running after the window closed";
    QObject::disconnect(watch);
}

TEST(ApplicationTest, AlertableWaitsOnTheMainThreadServeTheQueue)
{
    int runs = 0;
    // posted from a plain thread, so that nothing serves the main thread's queue before the wait
    const auto postFromAnotherThread = [&] { std::thread([&] { app().post(mainCall([&] { ++runs; })); }).join(); };
    postFromAnotherThread();
    EXPECT_EQ(runs, 0);
    hx::threading::SleepEx(0);
    EXPECT_EQ(runs, 1);
    const uint64_t executed = app().getExecutedCommands();
    QCoreApplication::processEvents(); // the post's own timer finds the queue empty
    EXPECT_EQ(app().getExecutedCommands(), executed);

    postFromAnotherThread();
    EXPECT_EQ(runs, 1);
    hx::performSleepEx(1); // serves the main thread through Qt's events
    EXPECT_EQ(runs, 2);
}

TEST(ApplicationTest, NativeMessageHandlerRegistry)
{
    const MelkoApplicationBase::NativeMessageHandler handler = [](bool*, const int&, bool) {};
    const unsigned int first = app().registerHandler(42, handler);
    const unsigned int second = app().registerHandler(42, handler);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(app().handlerCount(42), 2u);
    app().unregisterHandler(first);
    app().unregisterHandler(first); // no longer registered: ignored
    app().unregisterHandler(0u);
    EXPECT_EQ(app().handlerCount(42), 1u);
    app().unregisterHandler(second);
    EXPECT_EQ(app().handlerCount(42), 0u);

    const std::list<unsigned int> ids = app().registerHandler(std::list<unsigned int>{7, 8, 7}, handler);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.back(), ids.front() + 2);
    EXPECT_EQ(app().handlerCount(7), 2u);
    app().unregisterHandler(ids);
    EXPECT_EQ(app().handlerCount(7) + app().handlerCount(8), 0u);

    // asynchronous registrations cannot be unregistered: count what this test adds
    const size_t before = app().handlerCount(9);
    app().registerHandlerAsync(9, handler); // on the main thread: at once
    EXPECT_EQ(app().handlerCount(9), before + 1);
    // a plain thread, so that nothing serves the main thread's queue while it is joined
    std::thread([&] { app().registerHandlerAsync(9, handler); }).join();
    EXPECT_EQ(app().handlerCount(9), before + 1) << "another thread's registration waits for the main thread";
    hx::threading::SleepEx(0);
    EXPECT_EQ(app().handlerCount(9), before + 2);

    bool handled = true;
    long result = 0;
    EXPECT_FALSE(app().nativeEventFilter("xcb_generic_event_t", &handled, &result));
}

namespace {

// The library inside the application process, its timers stepped on a frozen clock and its
// log on the console.
class LibraryInTheApplication : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("MELKO_SHARED_ROOT", root.path().c_str(), 1);
        hx::commandLineInterface::globalInstance("--enableLog 4 31");
        testing::internal::CaptureStdout();
        mCapturing = true;
        ASSERT_EQ(hx::InitializeManager(), hx::NoError);
    }
    void TearDown() override
    {
        if (hx::IsManagerInitialized())
            hx::ReleaseManager();
        output();
    }
    // What the log wrote to the console so far.
    const std::string& output()
    {
        if (mCapturing)
            mOutput += testing::internal::GetCapturedStdout();
        mCapturing = false;
        return mOutput;
    }

    test_support::TempFolder root;
    test_support::EnvGuard sharedRoot{"MELKO_SHARED_ROOT"};
    test_support::SteppedTimer stepped; // made before the library starts, which then keeps it

private:
    bool mCapturing = false;
    std::string mOutput;
};

// Holds one delivery of the lifetime signal on a worker until the release reaches its second
// phase. Meanwhile a call to the main thread, run by the release's own wait loop (so after the
// release set its limit), lets the process clock pass that limit.
struct SlowLifetimeReceiver : hx::delegate::CallBack {
    ~SlowLifetimeReceiver() override { disconnect_all(); }
    void onLifetime(hx::LAYER_LIFETIME phase)
    {
        phases.push_back(phase);
        if (phase != hx::LAYER_RELEASING)
            return;
        ThreadObj::postToSystemThread(app().GetSystemId(), mainCall([this] {
                                          hx::time::test_clock::advance(5001 * 1000);
                                          limitPassed = true;
                                      }));
        // a release without its limit would never get here: fail instead of hanging
        heldUntilSecondPhase = secondPhase.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    }
    bool heldUntilSecondPhase = false;
    bool limitPassed = false; // on the main thread
    std::vector<hx::LAYER_LIFETIME> phases; // written on the worker
    std::promise<void> reachedSecondPhase;
    std::shared_future<void> secondPhase = reachedSecondPhase.get_future().share();
};

struct SecondPhaseWatcher : hx::delegate::CallBack {
    ~SecondPhaseWatcher() override { disconnect_all(); }
    void onLifetime(hx::LAYER_LIFETIME phase)
    {
        if (phase != hx::LAYER_RELEASED)
            return;
        waitedForTheLimit = slow->limitPassed;
        slow->reachedSecondPhase.set_value();
    }
    SlowLifetimeReceiver* slow;
    bool waitedForTheLimit = false;
};

} // namespace

TEST_F(LibraryInTheApplication, StartsSteppedSecondTimerOnTheMainThreadAndBoundedRelease)
{
    EXPECT_NE(output().find(std::string(85, '=') + "\n"), std::string::npos) << output();
    EXPECT_EQ(hx::time::LayerTimer::GetSingletonPtr(), &stepped.timer()) << "the library keeps the stepped timer";

    std::vector<RunRecord> fired;
    {
        hx::time::PeriodicTimer second;
        second.start_wo_initialCall(mainCall([&] { fired.push_back(recordRun()); }), 1000, "second");
        stepped.ticks(63); // 1008 ms
        app().post(mainCall([] { app().exit(hx::NoError); }));
        EXPECT_EQ(app().exec(), hx::NoError);
        second.stopTimer();
    }
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_TRUE(fired[0].onMainThread);
    EXPECT_EQ(fired[0].loopLevel, 1);

    Worker worker;
    SlowLifetimeReceiver slow;
    SecondPhaseWatcher watcher;
    watcher.slow = &slow;
    hx::getManagerLifetimeEvent().connect(&slow, &SlowLifetimeReceiver::onLifetime, worker.info());
    hx::getManagerLifetimeEvent().connect(&watcher, &SecondPhaseWatcher::onLifetime);
    // The first phase's delivery is still held when the release goes on to the second one,
    // and the release went on only once its limit had passed on the process clock.
    EXPECT_EQ(hx::ReleaseManager(), hx::NoError);
    worker.run([] {});
    EXPECT_TRUE(slow.heldUntilSecondPhase);
    EXPECT_TRUE(watcher.waitedForTheLimit);
    EXPECT_EQ(slow.phases, (std::vector<hx::LAYER_LIFETIME>{hx::LAYER_RELEASING, hx::LAYER_RELEASED}));
}

TEST_F(LibraryInTheApplication, LeavingTheSessionIsLoggedServesTheLoopForTwoSecondsThenAnnounces)
{
    struct Receiver : hx::delegate::CallBack {
        ~Receiver() override { disconnect_all(); }
        void onLeave() { leftAtMs = hx::time::time_ms(); }
        uint64_t leftAtMs = 0;
    } receiver;
    app().getLeaveSessionEvent().connect(&receiver, &Receiver::onLeave);
    const uint64_t startMs = hx::time::time_ms();
    // a call that runs inside the wait lets the two seconds pass
    app().post(mainCall([] { hx::time::test_clock::advance(2001 * 1000); }));
    app().leaveSession();
    EXPECT_GE(receiver.leftAtMs, startMs + 2000);
    EXPECT_TRUE(app().hasEmptyQueue());
    EXPECT_NE(output().find("libs/manager/src/private/MelkoApplicationBase(71): P-T: $"), std::string::npos) << output();
    EXPECT_NE(output().find(": sending leave session event\n"), std::string::npos) << output();
}

TEST_F(LibraryInTheApplication, QtCriticalMessagesGoIntoTheLog)
{
    qWarning("a warning stays out");
    qCritical("%s", "the screen is gone");
    EXPECT_NE(output().find("Qt: the screen is gone\n"), std::string::npos) << output();
    EXPECT_EQ(output().find("a warning stays out"), std::string::npos);
}
