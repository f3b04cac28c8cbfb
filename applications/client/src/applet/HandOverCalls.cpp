// The services first: Qt's "emit" keyword would clash with their signals.
#include "process/IPC_ClientService.h"

#include "applet/HandOverCalls.h"

#include "command_line/CommandLine.h"
#include "domainmodel/config/Configuration_w_Qt.h"
#include "delegate/QueuedCalls.h"
#include "threading/Posting.h"
#include "threading/Threads.h"
#include "time/TimeOutTimer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <mutex>

class HandOverCalls::Answers : public hx::smart_ptr::Obj {
public:
    static constexpr int cExpected = 2;

    // The timer's own lock is never taken while this one is held: its time-outs take this one.
    void answered()
    {
        boost::function<void()> done;
        long timeOut = 0;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (++mAnswers >= cExpected)
                takeDone(&done, &timeOut);
        }
        finish(done, timeOut);
    }
    void whenDone(const boost::function<void()>& onAskingThread)
    {
        bool answeredAlready = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            answeredAlready = mAnswers >= cExpected;
            if (!answeredAlready) {
                // Posted to the asking thread, so that it runs in a turn of its queue.
                const SmartPtr<hx::threading::ThreadInfo> home = hx::threading::currentThreadInfo();
                mDone = [home, onAskingThread] {
                    hx::threading::post2thread(home, hx::delegate::makeFunctorBox(onAskingThread));
                };
            }
        }
        if (answeredAlready) {
            onAskingThread();
            return;
        }
        SmartPtr<Answers> self(this);
        const long timeOut = hx::time::TimeOutTimer::start(cAnswerWaitMs, [self] { self->timedOut(); }, "hand-over answers");
        bool answeredMeanwhile = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            answeredMeanwhile = mDone.empty();
            if (!answeredMeanwhile)
                mTimeOut = timeOut;
        }
        if (answeredMeanwhile)
            hx::time::TimeOutTimer::stop(timeOut);
    }

    // Whether the hand-over still waits for its answers: a refused call may go again meanwhile.
    bool waiting()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return !mTimedOut && mAnswers < cExpected;
    }

private:
    void timedOut()
    {
        boost::function<void()> done;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mTimedOut = true;
            mTimeOut = 0;
            done.swap(mDone);
        }
        if (!done.empty())
            done();
    }
    // Only once: whichever comes first, the last answer or the time-out.
    void takeDone(boost::function<void()>* done, long* timeOut)
    {
        done->swap(mDone);
        *timeOut = mTimeOut;
        mTimeOut = 0;
    }
    static void finish(const boost::function<void()>& done, long timeOut)
    {
        if (timeOut)
            hx::time::TimeOutTimer::stop(timeOut);
        if (!done.empty())
            done();
    }

    std::mutex mMutex;
    int mAnswers = 0;
    long mTimeOut = 0;
    bool mTimedOut = false;
    boost::function<void()> mDone;
};

SmartPtr<HandOverCalls::Answers>& HandOverCalls::pending()
{
    static SmartPtr<Answers> answers;
    return answers;
}

std::string HandOverCalls::arguments(const std::string& connectId)
{
    return QJsonDocument(QJsonArray{QString::fromStdString(connectId)}).toJson(QJsonDocument::Compact).toStdString();
}

void HandOverCalls::send(service::IPC_ClientService& client, quvenal::PrivilegeOfProcess target)
{
    hx::commandLineInterface* commandLine = hx::commandLineInterface::globalInstance();
    if (!commandLine)
        commandLine = hx::commandLineInterface::globalInstancePtr(nullptr, "", 0, nullptr);
    // The ID this start was given, never the stored one: that would hand an old number back.
    const std::string connectId =
        application::dm::Configuration_w_Qt::connectIdGivenAtStart(*commandLine, hx::extractIDFromPath(), "");
    send(
        [&client, target](const std::string& name, const std::string& params, const Answer& success,
                          const Refusal& failure) {
            client.rpc(target, service::middleware::Addr("", name), params, success, failure);
        },
        connectId);
}

void HandOverCalls::send(const Rpc& rpc, const std::string& connectId)
{
    SmartPtr<Answers> answers(new Answers);
    pending() = answers;
    const std::string params = arguments(connectId);
    for (const char* name : {cEnterConnectID, cRestoreUI})
        call(rpc, name, params, answers, cAnswerWaitMs / cCallAgainPauseMs);
}

// Success or failure, each call counts once: the outcome changes nothing here. But a rightful
// instance that is still starting listens before it has registered its receivers, and refuses
// the calls as unknown meanwhile: such a call goes again after a pause, while the wait lasts.
void HandOverCalls::call(const Rpc& rpc, const std::string& name, const std::string& params,
                         const SmartPtr<Answers>& answers, int triesLeft)
{
    rpc(name, params, [answers](const std::string&) { answers->answered(); },
        [rpc, name, params, answers, triesLeft](hx::ErrorID error) {
            if (error == hx::sl_UnknownMethod && triesLeft > 0 && answers->waiting())
                callAgainLater(rpc, name, params, answers, triesLeft - 1);
            else
                answers->answered();
        });
}

// On the thread that sent the call, as the IPC client takes its calls there.
void HandOverCalls::callAgainLater(const Rpc& rpc, const std::string& name, const std::string& params,
                                   const SmartPtr<Answers>& answers, int triesLeft)
{
    const SmartPtr<hx::threading::ThreadInfo> home = hx::threading::currentThreadInfo();
    const boost::function<void()> again = [rpc, name, params, answers, triesLeft] {
        if (answers->waiting())
            call(rpc, name, params, answers, triesLeft);
    };
    hx::time::TimeOutTimer::start(
        cCallAgainPauseMs, [home, again] { hx::threading::post2thread(home, hx::delegate::makeFunctorBox(again)); },
        "hand-over call again");
}

void HandOverCalls::whenAnswered(const boost::function<void()>& done)
{
    const SmartPtr<Answers> answers = pending();
    if (!answers) {
        done();
        return;
    }
    answers->whenDone(done);
}

void HandOverCalls::reset()
{
    pending().reset();
}
