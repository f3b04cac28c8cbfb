#pragma once
// Runs one handshake layer against peer bytes taken from the fuzz input: the first byte
// chooses the segment size and the role's options, the rest is what the peer sends; then the
// peer ends the connection. Whatever the bytes, the open reports exactly once, with success
// or one of the codes a handshake may give.
#include "../tests/support/ScriptedStack.h"

#include "delegate/QueuedCalls.h"

#include <boost/function.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_support {

// One call-queue thread for every input, finished when the process ends.
class HandshakeThread {
public:
    HandshakeThread() : mThread(new hx::threading::ThreadObj("handshake fuzz", false, true)) { mThread->Start(); }
    ~HandshakeThread() { mThread->FinishThread(); }

    void run(const boost::function<void()>& body)
    {
        SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(1));
        if (!mThread->post(hx::delegate::makeFunctorBox(body, {}, done)).second)
            std::abort();
        hx::threading::WaitForObject(done, hx::threading::kInfinite);
    }

private:
    SmartPtr<hx::threading::ThreadObj> mThread;
};

// `layer` is made on the handshake thread by `make`, which receives the options byte.
template <class Make> void exchangeWithPeer(const uint8_t* data, size_t size, Make make)
{
    if (size == 0)
        return;
    const unsigned options = data[0];
    const std::string peerBytes(reinterpret_cast<const char*>(data + 1), size - 1);
    static HandshakeThread thread;
    thread.run([&] {
        SmartPtr<test_support::RecordingTopLayer> top(new test_support::RecordingTopLayer);
        SmartPtr<test_support::ScriptedPeerLayer> peer(new test_support::ScriptedPeerLayer);
        bool accepting = false;
        top->append(make(options, accepting));
        top->append(peer);
        top->open(accepting);
        test_support::ScriptedPeerLayer::settle();
        peer->deliverInSegments(peerBytes, 1 + (options >> 4));
        peer->close(hx::NoError);
        test_support::ScriptedPeerLayer::settle();
        if (top->successes + top->failures.size() != 1)
            std::abort();
        for (hx::ErrorID code : top->failures)
            if (code != hx::sl_WrongState && code != hx::sl_ConnectionClosed && code != hx::sl_ConnectionRefused
                && code != hx::sl_UnsupportedProtocol)
                std::abort();
    });
}

} // namespace fuzz_support
