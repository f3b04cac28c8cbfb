#include "time/TimeOutTimer.h"

#include "threading/Locks.h"
#include "time/Clock.h"
#include "time/LayerTimer.h"

#include <cstdio>
#include <map>

namespace hx::time {
namespace {

struct TimeOutInfo {
    long id;
    std::string name;
    boost::function<void()> callback;
};

// gTimeOutList with the driving entry; everything under the list's lock.
struct TimeOutList : threading::Lockable {
    // deadline in time_ms; equal keys keep insertion order
    std::multimap<uint64_t, TimeOutInfo> byDeadline;
    unsigned int handle = LayerTimer::INVALID_HANDLE;
    // The timer the entry is on: when the process's timer goes (the manager's release), its
    // entries go with it, and the next time-out sets the entry on the timer made after it.
    uint64_t timerSerial = 0;
    long nextId = 1;
    unsigned int registrations = 0;
};

TimeOutList& gTimeOutList()
{
    static TimeOutList* instance = new TimeOutList; // time-outs may be stopped during exit
    return *instance;
}

// Whether the list's entry is on the process's timer of now; the caller holds the list's lock.
bool entryOnCurrentTimer(const TimeOutList& list)
{
    const LayerTimer* timer = LayerTimer::GetSingletonPtr();
    return list.handle != LayerTimer::INVALID_HANDLE && timer && timer->serial() == list.timerSerial;
}

} // namespace

long TimeOutTimer::start(int timeoutMs, const boost::function<void()>& callback, const std::string& name)
{
    if (callback.empty())
        return 0;
    TimeOutList& list = gTimeOutList();
    long id = 0;
    {
        threading::LockableGuard guard(&list);
        id = list.nextId++;
        const uint64_t deadline = time_ms() + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
        list.byDeadline.emplace(deadline, TimeOutInfo{id, name, callback});
    }
    tryAddTimer();
    return id;
}

bool TimeOutTimer::stop(long id)
{
    TimeOutList& list = gTimeOutList();
    bool removed = false;
    {
        threading::LockableGuard guard(&list);
        for (auto it = list.byDeadline.begin(); it != list.byDeadline.end(); ++it) {
            if (it->second.id == id) {
                list.byDeadline.erase(it);
                removed = true;
                break;
            }
        }
    }
    tryRemoveTimer();
    return removed;
}

size_t TimeOutTimer::waiting()
{
    TimeOutList& list = gTimeOutList();
    threading::LockableGuard guard(&list);
    return list.byDeadline.size();
}

void TimeOutTimer::timeOutCallback(void*, const unsigned long&)
{
    TimeOutList& list = gTimeOutList();
    {
        threading::LockableGuard guard(&list);
        while (!list.byDeadline.empty() && list.byDeadline.begin()->first <= time_ms()) {
            const TimeOutInfo due = list.byDeadline.begin()->second;
            list.byDeadline.erase(list.byDeadline.begin());
            due.callback();
        }
    }
    tryRemoveTimer();
}

void TimeOutTimer::tryAddTimer()
{
    TimeOutList& list = gTimeOutList();
    {
        threading::LockableGuard guard(&list);
        if (list.byDeadline.empty())
            return;
        if (!entryOnCurrentTimer(list)) {
            char name[128];
            std::snprintf(name, sizeof name,
                          "TimeOutTimer, (see hx::time::TimeOutTimer::gTimeOutList in debugger), instance %i",
                          static_cast<int>(list.registrations++));
            LayerTimer* timer = LayerTimer::instance();
            list.handle = timer->SetTimer(LayerTimer::QUEUE_MIDDLE, 0, &TimeOutTimer::timeOutCallback, nullptr, 1,
                                          nullptr, name);
            list.timerSerial = timer->serial();
            return;
        }
    }
    // The driving entry may have been set while the timer's thread could not be made: this start
    // asks the timer for nothing else, so it asks for the thread.
    if (LayerTimer* timer = LayerTimer::GetSingletonPtr())
        timer->startThreadIfMissing();
}

void TimeOutTimer::tryRemoveTimer()
{
    TimeOutList& list = gTimeOutList();
    unsigned int handle = LayerTimer::INVALID_HANDLE;
    {
        threading::LockableGuard guard(&list);
        if (!list.byDeadline.empty())
            return;
        if (entryOnCurrentTimer(list))
            handle = list.handle;
        list.handle = LayerTimer::INVALID_HANDLE;
    }
    // Outside the list's lock: waiting for the timer thread while holding it would stall a
    // timer thread that is waiting for the same lock in timeOutCallback.
    if (LayerTimer* timer = LayerTimer::GetSingletonPtr(); timer && handle != LayerTimer::INVALID_HANDLE)
        timer->KillTimer(handle);
}

} // namespace hx::time
