#include "transport/Channels/HandshakeLayerBase.h"

#include "delegate/Signals.h"
#include "time/TimeOutTimer.h"

namespace sl {

HandshakeLayerBase::HandshakeLayerBase() = default;

// A time-out firing meanwhile has posted its call once the stop returns.
HandshakeLayerBase::~HandshakeLayerBase()
{
    stopTimeOut();
    disconnect_all();
}

void HandshakeLayerBase::accept(const SuccessCallback& success, const FailureCallback& failure)
{
    open(ACCEPTING, success, failure);
}

void HandshakeLayerBase::connect(const SuccessCallback& success, const FailureCallback& failure)
{
    open(CONNECTING, success, failure);
}

void HandshakeLayerBase::open(State role, const SuccessCallback& success, const FailureCallback& failure)
{
    hx::ErrorID refusal = hx::NoError;
    if (mState != CLOSED)
        refusal = hx::sl_WrongState;
    else if (!isInitialized())
        refusal = hx::sl_UnsupportedProtocol;
    if (refusal != hx::NoError) {
        if (!failure.empty())
            post2worker([failure, refusal] { failure(refusal); });
        return;
    }
    mState = role;
    mSuccess = success;
    mFailure = failure;
    const SuccessCallback opened = hx::delegate::guardedCall(this, &HandshakeLayerBase::onAcceptConnect);
    const FailureCallback failed = hx::delegate::guardedCall(this, &HandshakeLayerBase::finishHandshake);
    if (role == ACCEPTING)
        TransportLayer::accept(opened, failed);
    else
        TransportLayer::connect(opened, failed);
}

void HandshakeLayerBase::onAcceptConnect()
{
    if (!isOpening() || mHandshaking)
        return; // the connection ended before the layer below reported its open
    startTimeOut();
    startHandshake();
    if (mHandshaking && !mAborting)
        continueHandshake();
    // Finished on bytes that came with the lower layer's last message: they are buffered with
    // no event to come, so one follows the success up.
    if (mState == CONNECTED)
        post2worker(hx::delegate::guardedCall(this, &HandshakeLayerBase::passReadableUp));
}

void HandshakeLayerBase::passReadableUp()
{
    if (mState == CONNECTED)
        TransportLayer::onReadable();
}

// The time-out fires on the timer thread; its call runs on the worker thread like every other.
void HandshakeLayerBase::startTimeOut()
{
    const boost::function<void()> expire = hx::delegate::guardedCall(this, &HandshakeLayerBase::onTimeOut);
    mTimeOut = hx::time::TimeOutTimer::start(
        kTimeOutMs, [this, expire] { post2worker(expire); }, "sl::HandshakeLayerBase time-out");
}

void HandshakeLayerBase::stopTimeOut()
{
    if (mTimeOut != 0)
        hx::time::TimeOutTimer::stop(mTimeOut);
    mTimeOut = 0;
}

void HandshakeLayerBase::onTimeOut()
{
    if (isOpening() && mHandshaking && !mAborting)
        abortHandshake(hx::sl_TimeOut);
}

void HandshakeLayerBase::close(hx::ErrorID reason)
{
    TransportLayer::close(reason);
}

State HandshakeLayerBase::state() const
{
    return mState;
}

bool HandshakeLayerBase::isInitialized() const
{
    return true;
}

void HandshakeLayerBase::startHandshake()
{
    mHandshaking = true;
}

void HandshakeLayerBase::onReadable()
{
    if (mHandshaking && !mAborting)
        continueHandshake();
    if (mState == CONNECTED)
        TransportLayer::onReadable();
}

void HandshakeLayerBase::onClose(hx::ErrorID reason)
{
    // Also an end that arrives before the layer below reported its open fails the open.
    if (isOpening()) {
        finishHandshake(reason != hx::NoError ? reason : hx::sl_ConnectionClosed);
        return;
    }
    mState = CLOSED;
    TransportLayer::onClose(reason);
}

void HandshakeLayerBase::abortHandshake(hx::ErrorID code)
{
    mAborting = true;
    close(code);
}

void HandshakeLayerBase::finishHandshake(hx::ErrorID result)
{
    if (!isOpening())
        return;
    stopTimeOut();
    mHandshaking = false;
    if (result != hx::NoError) {
        mState = CLOSED;
        fireSingleErrorEvent(result);
        return;
    }
    mState = CONNECTED;
    if (!mSuccess.empty()) {
        const SuccessCallback success = mSuccess;
        post2worker([success] { success(); });
    }
    resetConnectEvents();
}

void HandshakeLayerBase::fireSingleErrorEvent(hx::ErrorID result)
{
    if (!mFailure.empty()) {
        const FailureCallback failure = mFailure;
        post2worker([failure, result] { failure(result); });
    }
    resetConnectEvents();
}

void HandshakeLayerBase::resetConnectEvents()
{
    const SuccessCallback success = mSuccess;
    const FailureCallback failure = mFailure;
    post2worker([success, failure] { holdReferencedObjectsAlive(success, failure); });
    mSuccess.clear();
    mFailure.clear();
}

void HandshakeLayerBase::holdReferencedObjectsAlive(const SuccessCallback&, const FailureCallback&) {}

hx::mem::MemoryAtomList HandshakeLayerBase::pack(const std::string& text)
{
    hx::mem::MemoryAtomList list;
    list.write(text);
    return list;
}

void HandshakeLayerBase::send(const std::string& text)
{
    write(pack(text), WrittenCallback());
}

} // namespace sl
