#include "presentation/chat/ChatTimer.h"

#include "time/TimeOutTimer.h"

#include <QMetaObject>

ChatTimer::ChatTimer(const SmartPtr<application::dm::Posting>& posting) : mPosting(posting) {}

// Once stop has answered, a time-out firing on the timer thread has returned, so no expiry
// is posted to a deleted timer.
ChatTimer::~ChatTimer()
{
    stop();
}

void ChatTimer::start()
{
    stop();
    const long generation = ++mGeneration;
    // Runs on the timer thread: it carries only values to the timer's own thread.
    mTimeOutId = hx::time::TimeOutTimer::start(
        cReadingTimeMs,
        [this, generation] { QMetaObject::invokeMethod(this, "expired", Qt::QueuedConnection, Q_ARG(long, generation)); },
        "ChatTimer");
}

void ChatTimer::stop()
{
    if (mTimeOutId != 0)
        hx::time::TimeOutTimer::stop(mTimeOutId);
    mTimeOutId = 0;
}

// A stop or a restart meanwhile makes an expiry of the earlier start stale.
void ChatTimer::expired(long generation)
{
    if (mTimeOutId == 0 || generation != mGeneration)
        return;
    mTimeOutId = 0;
    done();
}

void ChatTimer::done()
{
    Q_EMIT fired(new ChatTransporter{this, &mPosting});
    Q_EMIT isDone();
}
