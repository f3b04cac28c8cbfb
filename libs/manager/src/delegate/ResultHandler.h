#pragma once
// A collector for one awaited asynchronous answer: its callbacks record the answer's values
// (the last answer wins), count the answers and raise the done flag. Made as a local of a
// function that must have the answer before it returns; that function waits with
// waitForAnswer while its thread keeps serving its events and queued calls, and gives up the
// wait when the process is asked to end. The callbacks have no target thread, so they run
// where the answer is delivered (the waiting thread, for answers queued to it). Destruction
// cuts them: a late answer reaches nothing.

#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "policies/CallPolicy.h"
#include "private/MelkoApplicationBase.h"
#include "private/PerformSleep.h"
#include "time/Clock.h"

#include <boost/function.hpp>

#include <cstdint>

namespace test {

template <class T1, class T2, class T3, class T4>
class ResultHandler : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    ResultHandler() { clear(); }
    ResultHandler(const ResultHandler&) = delete;
    ResultHandler& operator=(const ResultHandler&) = delete;
    virtual ~ResultHandler() { disconnect_all(); }

    void clear()
    {
        value1 = T1();
        value2 = T2();
        value3 = T3();
        value4 = T4();
        done = false;
        count = 0;
    }

    virtual void handle0()
    {
        done = true;
        ++count;
    }
    virtual void handle1(const T1& a)
    {
        value1 = a;
        handle0();
    }
    virtual void handle2(const T1& a, const T2& b)
    {
        value2 = b;
        handle1(a);
    }
    virtual void handle3(const T1& a, const T2& b, const T3& c)
    {
        value3 = c;
        handle2(a, b);
    }
    virtual void handle4(const T1& a, const T2& b, const T3& c, const T4& d)
    {
        value4 = d;
        handle3(a, b, c);
    }

    hx::delegate::signal<void()> scb0()
    {
        hx::delegate::signal<void()> slot;
        slot.connect(this, &ResultHandler::handle0);
        return slot;
    }
    hx::delegate::signal<void(const T1&)> scb1()
    {
        hx::delegate::signal<void(const T1&)> slot;
        slot.connect(this, &ResultHandler::handle1);
        return slot;
    }
    boost::function<void()> cb0() { return scb0(); }
    boost::function<void(const T1&)> cb1() { return scb1(); }

    bool done = false;
    uint32_t count = 0;
    T1 value1;
    T2 value2;
    T3 value3;
    T4 value4;
};

// Serves the calling thread until one of the handlers is done, timeoutMs have passed on the
// process clock or the application is asked to exit (an answer awaited then would only hold
// the exit up); true when one is done.
template <class... Handler> bool waitForAnswer(unsigned int timeoutMs, const Handler&... handlers)
{
    const uint64_t start = hx::time::time_ms();
    while (!(handlers.done || ...)) {
        if (hx::time::time_ms() - start >= timeoutMs || hx::MelkoApplicationBase::exitRequested())
            return false;
        hx::performSleepEx(1);
    }
    return true;
}

} // namespace test
