#pragma once
// The RPC service over a JSON-RPC endpoint that connects by itself whenever the server
// connection is up. On every new connection it asks for the server time, then binds its home
// name ("auth::bindEndpoint" with [name, lock code]); only a bound name makes it connected.
// The home root name is host name ".$" process id in hex; a name held under another lock
// code (100418) makes it try root "_" and random digits, after a pause that doubles from
// 100 ms to 5 s, at most 20 times; any other failure of the binding is retried after 30 s
// while the connection stands. The lock code (8 characters) comes from the OS random source.
// A time question that timed out is asked again after a pause that doubles from 2 s to a minute,
// until an answer comes or the connection changes; a refused one waits for the next connection.
//
// Server time: after a time answer it follows the time that really passes from that answer
// (hx::time::time_passed_ms: steady, and counting a stop of the process or a sleep of the
// computer, which the process clock leaves out); a later query that fails or does not read
// leaves it there. Before any answer it is the computer's calendar clock as read at the start,
// going on with the same clock too, so that it never jumps between the two clocks, nor with a
// step of the calendar clock.
//
// Lives on the thread that creates it; the endpoint, the timers and the answers reach it
// there.

#include "middleware/common/RpcEndpoint.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "rpc/RpcService.h"
#include "time/RetryBackOff.h"

namespace service {

class RpcServiceImpl : public RpcService {
public:
    static constexpr unsigned int cFirstRebindPauseMs = 100;
    static constexpr unsigned int cLongestRebindPauseMs = 5000;
    static constexpr unsigned int cMostBindAttempts = 20;
    static constexpr unsigned int cBindRetryMs = 30000;

    RpcServiceImpl();
    ~RpcServiceImpl() override;

    // The configuration function: set(endpoint), then the time-out.
    static void configure(Service* service, const SmartPtr<middleware::RpcEndpoint>& endpoint, unsigned int timeOutMs);
    void set(const SmartPtr<middleware::RpcEndpoint>& endpoint);

    void onCreationDone() override;
    void onShutdownBegin() override;

    void rpc2server(const std::string& method, const std::string& params, const SuccessCallback& onSuccess,
                    const FailureCallback& onFailure) override;
    void res2server(const std::string& method, const std::string& params, const SuccessCallback& onSuccess,
                    const FailureCallback& onFailure) override;
    void endRes2server(const std::string& method, const std::string& subject) override;
    void rpc2client(const middleware::Addr& addr, const std::string& params, const SuccessCallback& onSuccess,
                    const FailureCallback& onFailure) override;
    void res2client(const middleware::Addr& addr, const std::string& params, const SuccessCallback& onSuccess,
                    const FailureCallback& onFailure) override;
    bool isConnecting() const override { return mState == 1 || mState == 2; }
    bool isConnected() const override { return mState == 3; }
    const std::string& home() const override;
    hx::time::DateTime currentServerTime() const override;
    hx::time::DateTime connectServerTime() const override { return mConnectServerTime; }
    uint32_t sentMsgs() const override { return mEndpoint ? mEndpoint->sentMsgs() : 0; }
    uint32_t recMsgs() const override { return mEndpoint ? mEndpoint->recMsgs() : 0; }
    void setTimeOutMs(unsigned int timeOutMs) override;
    middleware::RpcReceiver& rcv() override { return mEndpoint ? mEndpoint->receiver() : mNoEndpointReceiver; }

    int64_t sessionServerTimeOffsetMs() const { return mServerTimeOffsetMs; }
    // The server time from now on: the given time, going on with the time that passes. A time
    // answer sets it; tests set it too, to put the server's clock where they need it (behind an
    // earlier reading, or on the test clock where no server answers the time query).
    void setServerTime(const hx::time::DateTime& now);
    const SmartPtr<OS_AbstractionService>& osApi() const { return mOs; }
    bool useEndpointnameAsHome() const { return mUseEndpointNameAsHome; }
    bool usePredefinedNameAsHome() const { return !mPredefinedName.empty(); }
    const std::string& lockCode() const { return mLockCode; }
    int32_t state() const { return mState; }
    void acceptEndpointName(const std::string& name);
    void retryAproveEndpointName(const std::string& root, const std::string& lockCode, uint32_t attempt);

    // The candidate name of a binding attempt: base for 0, else base "_" and 1 to 5 random
    // digits; every "~" of the base becomes a digit too.
    static std::string suggestName(const std::string& base, uint32_t attempt);
    // The pause before binding attempt n (n >= 1): 100 ms doubling, at most 5 s.
    static unsigned int rebindPauseMs(uint32_t attempt);

private:
    void onSessionChangeEvent();
    void setState(int32_t state);
    void findEndpointName();
    void initHomeRootName();
    void aproveEndpointName(const std::string& name, const std::string& root, const std::string& lockCode,
                            uint32_t attempt);
    void onBindEndpoint(const std::string& result, const std::string& name);
    void onBindEndpointFailed(hx::ErrorID error, const std::string& root, const std::string& lockCode,
                              uint32_t attempt);
    void onBindTimer(uint32_t generation, const std::string& root, const std::string& lockCode, uint32_t attempt);
    void startBindTimer(unsigned int delayMs, const std::string& root, const std::string& lockCode, uint32_t attempt);
    void stopBindTimer();
    void getInitialServerDate();
    void onSetInitialServerDate(const std::string& text, const unsigned int& ms, const uint64_t& askedAtMs);
    void onGetInitialServerDateFailed(hx::ErrorID error, uint32_t generation);
    void onTimeRetryTimer(uint32_t generation);
    // The calendar clock's distance from hx::time::time_passed_ms(), at this moment.
    static int64_t calendarOffsetMs();

    SmartPtr<middleware::RpcEndpoint> mEndpoint;
    SmartPtr<OS_AbstractionService> mOs;
    unsigned int mTimeOutMs = 15000;
    int32_t mState = 0;
    std::string mHomeRootName;
    std::string mPredefinedName;
    std::string mLockCode;
    bool mUseEndpointNameAsHome = false;
    // The offset of the last time answer, 0 after a failed or unreadable one.
    int64_t mServerTimeOffsetMs = 0;
    // The offset the server time runs on: the last good answer's, before any the calendar
    // clock's at the start. Switching to the calendar clock on a failed query would step the
    // server time by the local clock's error, and step it back at the next good answer.
    int64_t mClockOffsetMs = calendarOffsetMs();
    hx::time::DateTime mConnectServerTime;
    // Counts the entries into state 2; a bind timer or time question of an earlier one does
    // nothing.
    uint32_t mBindGeneration = 0;
    long mBindTimer = 0;
    // The time question asked again after a time-out: the first pause on each connection,
    // doubled after each further time-out.
    hx::time::RetryBackOff mTimeRetry{"RpcServiceImpl time retry"};
    SmartPtr<hx::threading::ThreadInfo> mOwner;
    middleware::RpcReceiver mNoEndpointReceiver;
};

} // namespace service
