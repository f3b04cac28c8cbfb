#pragma once
// The billing-time meter of a support session: a distributed object whose owning copy counts
// the seconds of the server's clock once a second while it runs, and whose other copies show
// the count and state they read from its published record. The session starts and stops it.
// Owner thread (the main thread) only; the timer thread only posts the ticks there.
//
// Counts are finite and never negative: a record from a peer may carry NaN, infinities or
// negative numbers, which count as 0, and a server clock that goes back takes seconds off
// only down to 0.

#include "domainmodel/DistributedDO.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/Identity.h"
#include "time/PeriodicTimer.h"

#include <cstdint>
#include <string>

namespace application::dm {

// How a session names its meter to the other participants: the meter's address (getAddr).
class TaxameterIdentity : public Identity {
public:
    TaxameterIdentity() = default;
    TaxameterIdentity(const std::string& text) : Identity(text) {}
    TaxameterIdentity(const char* text) : Identity(text) {}
};

class Taxameter : public DistributedDO {
public:
    enum TaxameterState : int32_t { TAXAMETER_STOPPED = 0, TAXAMETER_RUNNING = 1 };
    static constexpr unsigned int cTickMs = 1000;

    static std::string type() { return "Taxameter"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.1"; }
    void onShutdownBegin() override;
    void serialize(sl::Message& message) const override;
    // A record that breaks off changes nothing; the seconds offset is read from version 1.1 on.
    void deserialize(sl::Message& message, const melko::VersionInfo& version) override;

    // Measures from the current server time; a running meter stays as it is.
    virtual void start();
    // Stops counting; the count stays.
    virtual void stop();
    // Stops and clears the count and the seconds offset.
    virtual void reset();
    virtual bool isRunning() const { return isState(TAXAMETER_RUNNING); }
    // The counted seconds and the offset, rounded half up.
    virtual int64_t elapsedSeconds() const;
    virtual TaxameterState state() const { return mState; }
    virtual bool isState(TaxameterState state) const { return mState == state; }
    // Announces a change when the stored count differs.
    virtual void setElapsedSeconds(double seconds);
    // Announces a change when the state differs.
    virtual void setState(TaxameterState state);

    void stopTimer();
    void addElapsedSeconds(double seconds) { setElapsedSeconds(mElapsed + seconds); }
    // The seconds added on top of the count; no change announcement.
    void set(double secondsOffset);
    DateTime currentServerTime() const;

private:
    void createAndStartTimer();
    void onTimer();

    TaxameterState mState = TAXAMETER_STOPPED;
    hx::time::PeriodicTimer mTimer;
    DateTime mLastReading;
    int64_t mRestMs = 0; // what the last tick's rounding left over, -500 to 499
    double mElapsed = 0;
    double mSecondsOffset = 0;
};

} // namespace application::dm
