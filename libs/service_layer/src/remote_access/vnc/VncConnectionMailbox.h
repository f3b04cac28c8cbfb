#pragma once
// How the owner thread of a VNC connection reaches its connection thread, which alone touches
// the RFB socket: input to send, queued and run by the connection thread between server
// messages, and the request to stop. Both wake the connection thread through a pipe of their own:
// the wake pipe is emptied by every turn of the message loop, the stop pipe stays readable once
// written, so that connecting, the handshake and every wait for the server end at once. One
// mailbox per connection attempt.
//
// The mailbox keeps what the screen holds pressed while the attempt runs: the connection thread
// updates it as it takes the queued input, so that the releases of a stop are worked out from
// what went, never from what was still queued, and marks again what a failed write let go. Input
// dropped while the connection thread writes counts after that write's losses, as it came after.

#include "remote_access/vnc/VncHeldInput.h"
#include "remote_access/vnc/VncInput.h"
#include "rfb/rfbclient.h"

#include <mutex>
#include <vector>

namespace service {

class VncConnectionMailbox {
public:
    using Message = VncHeldInput::Message;

    // `heldBefore`: what the screen holds from its earlier connections.
    explicit VncConnectionMailbox(VncHeldInput heldBefore);
    ~VncConnectionMailbox();
    VncConnectionMailbox(const VncConnectionMailbox&) = delete;
    VncConnectionMailbox& operator=(const VncConnectionMailbox&) = delete;

    // The errno of the pipe that could not be made (no descriptor left, say), 0 when both
    // were: without them the connection could not be woken nor stopped.
    int failure() const { return mFailure; }

    // Any thread: queues the input and wakes the connection thread.
    void send(VncInput input);
    // Any thread, in the cleanup at the end of the attempt: asks the connection thread to end, and
    // drops what is still queued and what comes later; nothing more reaches the screen.
    void stop();
    // The same when the view leaves the screen, also at an emergency stop, whose presenter would
    // keep what it holds pressed: only the releases of all of it still go, as the connection's
    // last messages, as far as the socket takes them at once (the stop ends every wait for room).
    // Before the handshake is done, or after the connection has ended, nothing can go: all of it
    // counts as let go.
    void leave();
    bool stopped() const;

    // Connection thread, once the handshake is done and before the first deliver: sends the
    // releases of what the screen holds from before and the view has let go.
    void beginDelivery(vncclient::rfbClient* client);
    // Connection thread: empties the wake pipe and runs the queued input in order.
    void deliver(vncclient::rfbClient* client);
    // Connection thread, once its message loop has ended: runs the last messages of a leave,
    // unless a write failed before (they count as lost then).
    void deliverLast(vncclient::rfbClient* client);
    int wakeFd() const { return mWake[0]; }
    int stopFd() const { return mStop[0]; }

    // What the screen holds, for the attempt after this one: taken once the connection thread is done.
    VncHeldInput held() const;

private:
    enum class Phase { Handshake, Delivering, Ended };

    void end(bool releaseHeld);
    // Writes the messages in order; what the screen holds after a failed one follows its loss.
    void run(const std::vector<Message>& messages, vncclient::rfbClient* client);
    // Under the lock: records what the view meant by input that will not go, once the messages
    // being written have marked what they lost (a press dropped after its key's lost release
    // holds the key again).
    void dropInOrder(VncInput input);
    void applyDropped();

    mutable std::mutex mLock;
    std::vector<VncInput> mQueue;
    std::vector<Message> mLast;
    // Input dropped while the connection thread writes messages taken before it.
    std::vector<VncInput> mDropped;
    bool mWriting = false;
    VncHeldInput mHeld;
    Phase mPhase = Phase::Handshake;
    bool mStopped = false;
    int mWake[2] = {-1, -1};
    int mStop[2] = {-1, -1};
    int mFailure = 0;
};

} // namespace service
