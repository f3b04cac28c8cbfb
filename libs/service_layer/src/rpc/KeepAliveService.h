#pragma once
// Keeps the server connection busy: once enabled with a period, one argument-less loopback
// echo per period (failures ignored); before that, and after disable, the timer ticks every
// 5000 ms and sends nothing. Lives on the main thread; the ticks arrive there.

#include "service/Service.h"
#include "time/PeriodicTimer.h"

#include <boost/shared_ptr.hpp>

namespace service {

class KeepAliveService : public Service {
public:
    static constexpr const char* cTypeName = "KeepAliveService";
    static constexpr unsigned int cIdlePeriodMs = 5000;

    void onCreationDone() override;
    void onShutdownBegin() override;

    void enable(unsigned int periodMs);
    void disable();
    bool enabled() const { return mEnabled; }
    unsigned int periodMs() const { return mTimer ? mTimer->periodMs() : 0; }

private:
    void onTimer();
    void onEchoSuccess() {}
    void onEchoFailed(hx::ErrorID) {}

    boost::shared_ptr<hx::time::PeriodicTimer> mTimer;
    bool mEnabled = false;
};

} // namespace service
