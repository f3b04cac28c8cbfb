#pragma once
// How the owner thread of a VNC connection reaches its connection thread, which alone touches
// the RFB socket: messages to send, queued as calls on the client record and run by the
// connection thread between server messages, and the request to stop. Both wake the connection
// thread through a pipe of their own: the wake pipe is emptied by every turn of the message
// loop, the stop pipe stays readable once written, so that connecting, the handshake and every
// wait for the server end at once. One mailbox per connection attempt.

#include "rfb/rfbclient.h"

#include <functional>
#include <mutex>
#include <vector>

namespace service {

class VncConnectionMailbox {
public:
    using Message = std::function<void(vncclient::rfbClient*)>;

    VncConnectionMailbox();
    ~VncConnectionMailbox();
    VncConnectionMailbox(const VncConnectionMailbox&) = delete;
    VncConnectionMailbox& operator=(const VncConnectionMailbox&) = delete;

    // The errno of the pipe that could not be made (no descriptor left, say), 0 when both
    // were: without them the connection could not be woken nor stopped.
    int failure() const { return mFailure; }

    // Any thread: queues the message and wakes the connection thread.
    void send(Message message);
    // Any thread: asks the connection thread to end, dropping what is still queued and what comes
    // later: after an emergency stop no pending input may reach the screen. Only `last` goes
    // still, as far as the socket takes it at once: the stop ends every wait for room.
    void stop(std::vector<Message> last = {});
    bool stopped() const;

    // Connection thread: empties the wake pipe and runs the queued messages in order.
    void deliver(vncclient::rfbClient* client);
    // Connection thread, once its message loop has ended: runs the last messages of the stop.
    void deliverLast(vncclient::rfbClient* client);
    int wakeFd() const { return mWake[0]; }
    int stopFd() const { return mStop[0]; }

private:
    mutable std::mutex mLock;
    std::vector<Message> mQueue;
    std::vector<Message> mLast;
    bool mStopped = false;
    int mWake[2] = {-1, -1};
    int mStop[2] = {-1, -1};
    int mFailure = 0;
};

} // namespace service
