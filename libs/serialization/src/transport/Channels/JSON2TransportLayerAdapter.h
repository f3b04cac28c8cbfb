#pragma once
// The top layer of a JSON transport stack (adapter, optionally a SOCKS5 client layer, the TCP
// layer). Peers write JSON texts back to back on one TCP stream; the adapter cuts every
// complete top-level object or array out of the received bytes (JsonStreamScanner) and hands
// it as text to one registered receiver, and writes the texts given to it byte for byte. It
// frames and does not parse: validity is for the receiver's reader.
//
// Threads: the stack's worker thread (the thread that made the adapter; for factory-built
// stacks the factory's network thread) runs every read pass, delivery, write, open and close.
// `connect`, `accept`, `close` and `writeJson` may be called from any thread: off the worker
// they are posted there, in call order, and dropped if the adapter is gone when they run. A
// `writeJson` of at most kMaxTextSentAtOnce bytes that finds the stack lock free and no
// earlier posted text waiting writes on the calling thread instead, sparing the worker thread
// a wake-up; a longer text is copied into the stack's buffers and sent by the worker thread
// while the caller goes on (a process's wrapper encodes its next output chunk meanwhile).
// Texts from one thread leave in call order either way.
// `registerReceiver` and `resetReceiver` may be called from any thread; the slot sits under a
// lock and a delivery pass reads it once, so a receiver reset during a pass still gets that
// pass's messages and none after it.
//
// The receiver gets (NoError, text) once per message in arrival order, on the worker thread,
// and (reason, empty pointer) once when the stack has closed; messages that arrived before
// registration are delivered by the pass that registration posts. A close delivers no queued
// message and leaves the queue as it is.
//
// Bounds: a text still open after 64 MiB, or more than 64 MiB of messages queued without a
// receiver, closes the stack with sl_DataContentError.
//
// Lifetime: owners hold the adapter in a SmartPtr; `close` keeps it alive (its CloseHold) until
// the close has been reported, or until the factory that built it ends its network thread.
// Destruction drops every call still queued for it.

#include "delegate/CallBack.h"
#include "transport/Channels/JsonStreamScanner.h"
#include "transport/Channels/TransportLayer.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace sl {

class JSON_EndpointFactory;

class JSON2TransportLayerAdapter : public hx::delegate::CallBack, public TransportLayer {
public:
    using Receiver = boost::function<void(hx::ErrorID, boost::shared_ptr<std::string>)>;

    static constexpr uint64_t kMaxQueuedBytes = 64u << 20;
    static constexpr size_t kMaxTextSentAtOnce = 64u << 10;

    // What keeps a stack alive while its close is under way, also once its owners have let it
    // go. A stack whose worker thread has ended never hears of its end: whoever ended that
    // thread (the factory that built the stack) lets the hold go instead.
    class CloseHold {
    public:
        void take(JSON2TransportLayerAdapter* adapter);
        // The hold, taken out; empty when there was none.
        SmartPtr<JSON2TransportLayerAdapter> release();
        bool isHeld() const;

    private:
        mutable std::mutex mLock;
        SmartPtr<JSON2TransportLayerAdapter> mHeld;
    };

    static JSON2TransportLayerAdapter* create();
    ~JSON2TransportLayerAdapter() override;

    void connect(const SuccessCallback& onSuccess, const FailureCallback& onError) override;
    void accept(const SuccessCallback& onSuccess, const FailureCallback& onError) override;
    void close(hx::ErrorID reason) override;
    // Between a close and its report: texts written before the close may still be leaving,
    // from the worker thread, which must live on until then.
    bool isClosing() const;
    // Sends one complete JSON object or array; nothing is added before or after it. A write
    // that fails shows as the close of the stack.
    void writeJson(const boost::shared_ptr<std::string>& text);

    void registerReceiver(const Receiver& receiver);
    void resetReceiver();
    bool hasSubscriber() const;

    void onReadable() override;
    void onClose(hx::ErrorID reason) override;

private:
    // The factory lets go of the closes that its ended thread can no longer finish.
    friend class JSON_EndpointFactory;

    JSON2TransportLayerAdapter() = default;

    const std::shared_ptr<CloseHold>& closeHold() const { return mCloseHold; }

    void open(bool accepting, const SuccessCallback& onSuccess, const FailureCallback& onError);
    void onConnected(const SuccessCallback& onSuccess);
    void closeOnWorker(hx::ErrorID reason);
    // Under the stack lock.
    void writeText(const boost::shared_ptr<std::string>& text);
    void scanForJsonMsgs();
    void tryDeliverJsonMsgs();
    // Ends the stack once for data it cannot hold.
    void refuseData();
    Receiver currentReceiver() const;
    // Lets the close's hold go on a later turn, never inside a call of the layers below.
    void releaseSelfHold();

    hx::mem::MemoryAtomList mReadBuffer;
    JsonStreamScanner mParseState;
    std::deque<boost::shared_ptr<std::string>> mMessages;
    uint64_t mQueuedBytes = 0;
    bool mRefusedData = false;

    mutable std::mutex mLock; // the receiver slot
    Receiver mReceiver;
    const std::shared_ptr<CloseHold> mCloseHold = std::make_shared<CloseHold>();
};

} // namespace sl
