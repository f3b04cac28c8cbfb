#include "remote_access/vnc/VncConnectionMailbox.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace service {

VncConnectionMailbox::VncConnectionMailbox()
{
    // Non-blocking: a full wake pipe already wakes, and emptying it must not wait.
    if (pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(mStop, O_CLOEXEC | O_NONBLOCK) != 0)
        mFailure = errno;
}

VncConnectionMailbox::~VncConnectionMailbox()
{
    for (int fd : {mWake[0], mWake[1], mStop[0], mStop[1]})
        if (fd >= 0)
            close(fd);
}

void VncConnectionMailbox::send(Message message)
{
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (mStopped)
            return;
        mQueue.push_back(std::move(message));
    }
    const char byte = 0;
    if (mWake[1] >= 0 && write(mWake[1], &byte, 1) < 0) {
        // A full pipe wakes the loop as well.
    }
}

void VncConnectionMailbox::stop(std::vector<Message> last)
{
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (mStopped)
            return;
        mStopped = true;
        mQueue.clear();
        mLast = std::move(last);
    }
    const char byte = 0;
    if (mStop[1] >= 0 && write(mStop[1], &byte, 1) < 0) {
        // Cannot fail on an empty pipe; the flag still ends the loop within one turn.
    }
}

bool VncConnectionMailbox::stopped() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return mStopped;
}

void VncConnectionMailbox::deliver(vncclient::rfbClient* client)
{
    char drained[64];
    while (mWake[0] >= 0 && read(mWake[0], drained, sizeof drained) > 0) {
    }
    std::vector<Message> due;
    {
        std::lock_guard<std::mutex> hold(mLock);
        due.swap(mQueue);
    }
    for (const Message& message : due)
        message(client);
}

void VncConnectionMailbox::deliverLast(vncclient::rfbClient* client)
{
    std::vector<Message> due;
    {
        std::lock_guard<std::mutex> hold(mLock);
        due.swap(mLast);
    }
    for (const Message& message : due)
        message(client);
}

} // namespace service
