#pragma once
// Base of the layers that run a short exchange with the peer after the connection opens and
// before user data flows (the SOCKS5 client, the session-token check). It sits between the top
// adapter and the TCP layer and turns `accept`/`connect` into three steps: open the layer
// below, run the exchange, report.
//
// Contract towards the layer above: after its `accept` or `connect`, exactly one of its two
// callbacks is called, always queued on the worker thread, never inside a call. Success means
// this layer and every layer below are ready, so the layer above may write at once. After a
// failure the layer above hears no `onClose` for the connection. While the exchange runs, the
// peer's bytes stay buffered in the TCP layer and the layer above hears nothing; bytes that
// follow the exchange's last message reach it in the same `onReadable` that completed it, or,
// when the exchange finished on bytes already buffered at its start, in an `onReadable` that
// follows the success.
//
// Failures: a second open gets sl_WrongState; an open of a layer whose settings are missing
// (`isInitialized` false) gets sl_UnsupportedProtocol before anything is sent; the connection
// ending during the exchange (also by a `close` from above) gets the end's reason, or
// sl_ConnectionClosed; a protocol failure gets the code the derived layer gave to
// `abortHandshake`; an exchange the peer has not finished within kTimeOutMs of the process
// clock after the layer below opened (a proxy that stalls after its method selection) closes
// the stack and gets sl_TimeOut, so that an open ends also where its owner does not bound it.
// The open of the layer below has no time-out of its own.
//
// Contract towards a derived layer: `startHandshake` sends the opening message of its role,
// if any; `continueHandshake` takes the bytes it expects with `read` (all or nothing) and
// returns when they are not all there yet, answers with `write`, and ends with
// `finishHandshake(NoError)` or with `abortHandshake(code)`. Both run on the worker thread
// only. The layer is opened once and not reused.

#include "delegate/CallBack.h"
#include "mem/MemoryAtomList.h"
#include "transport/Channels/TransportLayer.h"

#include <string>

namespace sl {

class HandshakeLayerBase : public TransportLayer, public hx::delegate::CallBack {
public:
    // As long as a framed channel waits for the open of its stack.
    static constexpr int kTimeOutMs = 15000;

    HandshakeLayerBase();
    ~HandshakeLayerBase() override;

    void accept(const SuccessCallback& success, const FailureCallback& failure) override;
    void connect(const SuccessCallback& success, const FailureCallback& failure) override;
    // Passed down unchanged; the state follows the end that the TCP layer reports later.
    void close(hx::ErrorID reason) override;
    // CLOSED, ACCEPTING or CONNECTING while the open runs, CONNECTED after a success.
    State state() const override;
    void onReadable() override;
    void onClose(hx::ErrorID reason) override;

    // Whether the layer has the settings its exchange needs.
    virtual bool isInitialized() const;

protected:
    virtual void startHandshake();
    virtual void continueHandshake() = 0;
    // Ends the exchange; NoError reports success, a code reports that failure.
    void finishHandshake(hx::ErrorID result);
    // Ends the exchange for a protocol failure: closes the stack with the code, which returns
    // with the end of the connection and becomes the failure of the open.
    void abortHandshake(hx::ErrorID code);

    bool isHandshaking() const { return mHandshaking; }
    // A list holding the string's bytes, ready for `write`.
    static hx::mem::MemoryAtomList pack(const std::string& text);
    // Writes the bytes to the layer below without waiting for them to leave.
    void send(const std::string& text);

private:
    void open(State role, const SuccessCallback& success, const FailureCallback& failure);
    bool isOpening() const { return mState == ACCEPTING || mState == CONNECTING; }
    // The layer below is open: run the exchange, taking what is already buffered.
    void onAcceptConnect();
    void passReadableUp();
    void startTimeOut();
    void stopTimeOut();
    void onTimeOut();
    void fireSingleErrorEvent(hx::ErrorID result);
    void resetConnectEvents();
    // Releases the callbacks' copies on the worker thread, after the result call has run.
    static void holdReferencedObjectsAlive(const SuccessCallback& success, const FailureCallback& failure);

    SuccessCallback mSuccess;
    FailureCallback mFailure;
    bool mHandshaking = false;
    bool mAborting = false;
    State mState = CLOSED;
    long mTimeOut = 0; // the running time-out's id, 0 for none
};

} // namespace sl
