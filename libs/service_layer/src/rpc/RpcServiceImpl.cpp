#include "rpc/RpcServiceImpl.h"

#include "log/FullLog.h"
#include "middleware/common/JsonParams.h"
#include "presentation/ArgCoder.h"
#include "threading/Posting.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"
#include "tools/RandomPatterns.h"

#include <algorithm>
#include <sstream>

namespace service {

namespace {

const std::string cServer = middleware::Addr::cServerLocation;

std::string hexadecimal(uint32_t value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

void postFailure(const RpcService::FailureCallback& onFailure, hx::ErrorID code)
{
    hx::threading::post2current(hx::delegate::makeFunctorBox([onFailure, code] {
        if (onFailure)
            onFailure(code);
    }));
}

} // namespace

RpcServiceImpl::RpcServiceImpl() : mOwner(hx::threading::currentThreadInfo()) {}

RpcServiceImpl::~RpcServiceImpl()
{
    stopBindTimer();
    mTimeRetry.stop();
}

void RpcServiceImpl::configure(Service* service, const SmartPtr<middleware::RpcEndpoint>& endpoint,
                               unsigned int timeOutMs)
{
    RpcServiceImpl* self = static_cast<RpcServiceImpl*>(service);
    self->set(endpoint);
    self->mTimeOutMs = timeOutMs;
}

void RpcServiceImpl::set(const SmartPtr<middleware::RpcEndpoint>& endpoint)
{
    mEndpoint = endpoint;
    if (mEndpoint && !mEndpoint->home().empty()) {
        mPredefinedName = mEndpoint->home();
        mLockCode = std::createUID("~~~~~~~~");
        mUseEndpointNameAsHome = true;
    }
}

void RpcServiceImpl::onCreationDone()
{
    RpcService::onCreationDone();
    mServerTimeOffsetMs = 0;
    mOs = instance<OS_AbstractionService>();
    if (!mEndpoint)
        return;
    mEndpoint->setTimeOutMs(mTimeOutMs);
    mEndpoint->sessionChangeEvent().connect(this, &RpcServiceImpl::onSessionChangeEvent);
    onSessionChangeEvent();
}

void RpcServiceImpl::onShutdownBegin()
{
    stopBindTimer();
    mTimeRetry.stop();
    if (mEndpoint) {
        mEndpoint->onShutdownBegin();
        mEndpoint->awaitCloses();
    }
    mEndpoint.reset();
    disconnect_all();
    RpcService::onShutdownBegin();
}

// Calls ---------------------------------------------------------------------------------------

void RpcServiceImpl::rpc2server(const std::string& method, const std::string& params,
                                const SuccessCallback& onSuccess, const FailureCallback& onFailure)
{
    rpc2client(middleware::Addr(cServer, method), params, onSuccess, onFailure);
}

void RpcServiceImpl::res2server(const std::string& method, const std::string& params,
                                const SuccessCallback& onSuccess, const FailureCallback& onFailure)
{
    res2client(middleware::Addr(cServer, method), params, onSuccess, onFailure);
}

void RpcServiceImpl::endRes2server(const std::string& method, const std::string& subject)
{
    if (mEndpoint)
        mEndpoint->endRes(middleware::Addr(cServer, method), subject);
}

void RpcServiceImpl::rpc2client(const middleware::Addr& addr, const std::string& params,
                                const SuccessCallback& onSuccess, const FailureCallback& onFailure)
{
    if (!mEndpoint)
        return postFailure(onFailure, hx::sl_ObjectIsFinishing);
    mEndpoint->rpc(addr, params, onSuccess, onFailure);
}

void RpcServiceImpl::res2client(const middleware::Addr& addr, const std::string& params,
                                const SuccessCallback& onSuccess, const FailureCallback& onFailure)
{
    if (!mEndpoint)
        return postFailure(onFailure, hx::sl_ObjectIsFinishing);
    mEndpoint->res(addr, params, onSuccess, onFailure);
}

const std::string& RpcServiceImpl::home() const
{
    static const std::string cNone;
    return mEndpoint ? mEndpoint->home() : cNone;
}

void RpcServiceImpl::setTimeOutMs(unsigned int timeOutMs)
{
    mTimeOutMs = timeOutMs;
    if (mEndpoint)
        mEndpoint->setTimeOutMs(timeOutMs);
}

// Session -------------------------------------------------------------------------------------

void RpcServiceImpl::onSessionChangeEvent()
{
    if (!mEndpoint)
        return;
    if (mEndpoint->isConnecting()) {
        setState(1);
    } else if (mEndpoint->isConnected()) {
        if (mState != 2 && mState != 3) {
            setState(2);
            getInitialServerDate();
            findEndpointName();
        }
    } else {
        setState(0);
    }
    notifyChange();
}

void RpcServiceImpl::setState(int32_t state)
{
    if (state == mState)
        return;
    if (state == 2)
        ++mBindGeneration;
    if (mState == 2)
        stopBindTimer();
    // A time question waiting to be asked again was for the connection that just changed; the
    // next connection starts with the first pause.
    if (state != 3)
        mTimeRetry.stopAndResetPause();
    mState = state;
    notifyChange();
}

// Name binding --------------------------------------------------------------------------------

void RpcServiceImpl::findEndpointName()
{
    if (mUseEndpointNameAsHome) {
        acceptEndpointName(mPredefinedName);
        return;
    }
    if (mLockCode.empty())
        mLockCode = std::createUID("~~~~~~~~");
    if (mHomeRootName.empty())
        initHomeRootName();
    const std::string& bound = mEndpoint->home();
    aproveEndpointName(bound.empty() ? mHomeRootName : bound, mHomeRootName, mLockCode, 0);
}

void RpcServiceImpl::initHomeRootName()
{
    if (mOs)
        mHomeRootName = mOs->hostName() + ".$" + hexadecimal(mOs->currentProcessId());
}

std::string RpcServiceImpl::suggestName(const std::string& base, uint32_t attempt)
{
    if (attempt == 0)
        return base;
    const uint32_t digits = attempt >= 9 ? 5 : (attempt + 1) / 2;
    return std::createUniqueNumber(base + "_" + std::string(digits, '~'));
}

unsigned int RpcServiceImpl::rebindPauseMs(uint32_t attempt)
{
    const uint32_t doublings = std::min<uint32_t>(attempt == 0 ? 0 : attempt - 1, 16);
    return std::min(cFirstRebindPauseMs << doublings, cLongestRebindPauseMs);
}

void RpcServiceImpl::aproveEndpointName(const std::string& name, const std::string& root,
                                        const std::string& lockCode, uint32_t attempt)
{
    rpc2server("auth::bindEndpoint", middleware::jsonParams(name, lockCode),
               hx::delegate::makeABind(hx::delegate::guardedCall(this, &RpcServiceImpl::onBindEndpoint), name),
               hx::delegate::makeABind(hx::delegate::guardedCall(this, &RpcServiceImpl::onBindEndpointFailed), root,
                                       lockCode, attempt));
}

void RpcServiceImpl::retryAproveEndpointName(const std::string& root, const std::string& lockCode, uint32_t attempt)
{
    aproveEndpointName(suggestName(root, attempt), root, lockCode, attempt);
}

void RpcServiceImpl::onBindEndpoint(const std::string&, const std::string& name)
{
    if (mState == 2)
        acceptEndpointName(name);
}

void RpcServiceImpl::acceptEndpointName(const std::string& name)
{
    if (mEndpoint)
        mEndpoint->home(name);
    setState(3);
    mConnectServerTime = currentServerTime();
}

void RpcServiceImpl::onBindEndpointFailed(hx::ErrorID error, const std::string& root, const std::string& lockCode,
                                          uint32_t attempt)
{
    if (mState != 2)
        return;
    if (error != hx::dl_WrongLockCode) {
        hx::FullLog(hx::LogError) << "stop retryBindEndpointName due to: " << error << "; binding again in "
                                  << cBindRetryMs << " ms";
        startBindTimer(cBindRetryMs, root, lockCode, 0);
        return;
    }
    // After a run of refused candidates the search starts again from the root name later, as
    // after any other failure: a service left binding would never reach its server again.
    if (attempt + 1 >= cMostBindAttempts) {
        hx::FullLog(hx::LogError) << "stop retryBindEndpointName due to: " << error << " after "
                                  << cMostBindAttempts << " attempts; binding again in " << cBindRetryMs << " ms";
        startBindTimer(cBindRetryMs, root, lockCode, 0);
        return;
    }
    startBindTimer(rebindPauseMs(attempt + 1), root, lockCode, attempt + 1);
}

void RpcServiceImpl::startBindTimer(unsigned int delayMs, const std::string& root, const std::string& lockCode,
                                    uint32_t attempt)
{
    stopBindTimer();
    hx::delegate::signal<void(uint32_t, const std::string&, const std::string&, uint32_t)> fire;
    fire.connect(this, &RpcServiceImpl::onBindTimer, mOwner);
    mBindTimer = hx::time::TimeOutTimer::start(
        static_cast<int>(delayMs), hx::delegate::makeABind(fire, mBindGeneration, root, lockCode, attempt),
        "RpcServiceImpl rebind");
}

void RpcServiceImpl::stopBindTimer()
{
    if (mBindTimer != 0)
        hx::time::TimeOutTimer::stop(mBindTimer);
    mBindTimer = 0;
}

void RpcServiceImpl::onBindTimer(uint32_t generation, const std::string& root, const std::string& lockCode,
                                 uint32_t attempt)
{
    mBindTimer = 0;
    if (generation != mBindGeneration || mState != 2)
        return;
    if (attempt == 0)
        findEndpointName();
    else
        retryAproveEndpointName(root, lockCode, attempt);
}

// Server time ---------------------------------------------------------------------------------

void RpcServiceImpl::getInitialServerDate()
{
    hx::delegate::signal<void(const std::string&, const unsigned int&, const uint64_t&)> answered;
    answered.connect(this, &RpcServiceImpl::onSetInitialServerDate);
    rpc2server("utils::getServerTime", "[]", sl::OnRpcSuccess(hx::delegate::makeABind(answered, hx::time::time_ms())),
               hx::delegate::makeABind(hx::delegate::guardedCall(this, &RpcServiceImpl::onGetInitialServerDateFailed),
                                       mBindGeneration));
}

void RpcServiceImpl::onSetInitialServerDate(const std::string& text, const unsigned int& ms, const uint64_t& askedAtMs)
{
    bool parsed = false;
    const hx::time::DateTime server = hx::time::DateTime::FromISO8601(text, parsed);
    // The milliseconds are those of the second the text names: more would move every stamp by
    // what the server never said (a negative count reads as 49 days).
    if (!parsed || ms >= 1000) {
        mServerTimeOffsetMs = 0;
        return;
    }
    // The server read its clock somewhere between the question and this answer, which may also
    // have waited here behind other work. Taken as read halfway, the clock is off by at most half
    // the round trip instead of the whole of it, so that the clients of one server, each with its
    // own round trip, agree on the server's time that closely (join and session stamps compare).
    const int64_t halfRoundTripMs = static_cast<int64_t>(hx::time::time_ms() - askedAtMs) / 2;
    setServerTime(
        hx::time::DateTime::FromPosixValueMs(server.seconds * 1000 + server.milliseconds + ms + halfRoundTripMs));
}

// The server clock goes on with the time that really passes: the process clock leaves out a stop
// of the process or a sleep of the computer, and every stamp after one would lag that far behind
// the server's while the link lives on.
void RpcServiceImpl::setServerTime(const hx::time::DateTime& now)
{
    mServerTimeOffsetMs = now.seconds * 1000 + now.milliseconds - hx::time::time_passed_ms();
    mClockOffsetMs = mServerTimeOffsetMs;
}

// A question that timed out is asked again, as nothing else asks before the next connection and
// every stamp until then would be the computer's own clock; a server that keeps timing out is
// likely overloaded, so each further time-out waits twice as long, up to a cap. A refusal waits
// for the next connection.
void RpcServiceImpl::onGetInitialServerDateFailed(hx::ErrorID error, uint32_t generation)
{
    hx::FullLog(hx::LogError) << "onGetInitialServerDateFailed failed due to: " << error;
    mServerTimeOffsetMs = 0;
    if (error != hx::sl_TimeOut || generation != mBindGeneration || (mState != 2 && mState != 3))
        return;
    hx::delegate::signal<void(uint32_t)> fire;
    fire.connect(this, &RpcServiceImpl::onTimeRetryTimer, mOwner);
    mTimeRetry.arm(hx::delegate::makeABind(fire, generation));
}

void RpcServiceImpl::onTimeRetryTimer(uint32_t generation)
{
    mTimeRetry.fired();
    if (generation == mBindGeneration && (mState == 2 || mState == 3))
        getInitialServerDate();
}

int64_t RpcServiceImpl::calendarOffsetMs()
{
    const hx::time::DateTime now = hx::time::DateTime::Current();
    return now.seconds * 1000 + now.milliseconds - hx::time::time_passed_ms();
}

// A server clock before 1970 counts back from the epoch: the floor division keeps the
// milliseconds of its second within 0 to 999.
hx::time::DateTime RpcServiceImpl::currentServerTime() const
{
    return hx::time::DateTime::FromPosixValueMs(hx::time::time_passed_ms() + mClockOffsetMs);
}

} // namespace service
