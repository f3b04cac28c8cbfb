#include "remote_access/vnc/VncConnectionMailbox.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace service {

VncConnectionMailbox::VncConnectionMailbox(VncHeldInput heldBefore) : mHeld(std::move(heldBefore))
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

void VncConnectionMailbox::send(VncInput input)
{
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (mStopped) {
            dropInOrder(std::move(input));
            return;
        }
        mQueue.push_back(std::move(input));
    }
    const char byte = 0;
    if (mWake[1] >= 0 && write(mWake[1], &byte, 1) < 0) {
        // A full pipe wakes the loop as well.
    }
}

void VncConnectionMailbox::stop()
{
    end(false);
}

void VncConnectionMailbox::leave()
{
    end(true);
}

void VncConnectionMailbox::end(bool releaseHeld)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> hold(mLock);
        first = !mStopped;
        mStopped = true;
        for (VncInput& input : mQueue)
            dropInOrder(std::move(input));
        mQueue.clear();
        // The view lets all go after the input it gave, and a release lost by the batch being
        // written only marks more as let go: what it meant by that input no longer waits.
        if (releaseHeld)
            applyDropped();
        // Only the first stop of a connection whose handshake is done and whose thread has yet to
        // run deliverLast can still send the releases.
        if (releaseHeld && first && mPhase == Phase::Delivering)
            mLast = mHeld.takeAllReleases();
        else if (releaseHeld)
            mHeld.letGoAll();
    }
    const char byte = 0;
    if (first && mStop[1] >= 0 && write(mStop[1], &byte, 1) < 0) {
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
        // Taken here, the input goes: what the screen holds follows it.
        mWriting = true;
        for (VncInput& input : mQueue)
            for (Message& message : input.take(mHeld))
                due.push_back(std::move(message));
        mQueue.clear();
    }
    run(due, client);
}

void VncConnectionMailbox::beginDelivery(vncclient::rfbClient* client)
{
    std::vector<Message> due;
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (mStopped)
            return;
        mPhase = Phase::Delivering;
        mWriting = true;
        due = mHeld.takeReleasesLetGo();
    }
    run(due, client);
}

void VncConnectionMailbox::deliverLast(vncclient::rfbClient* client)
{
    std::vector<Message> due;
    {
        std::lock_guard<std::mutex> hold(mLock);
        mPhase = Phase::Ended;
        mWriting = true;
        due.swap(mLast);
    }
    run(due, client);
}

VncHeldInput VncConnectionMailbox::held() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return mHeld;
}

void VncConnectionMailbox::run(const std::vector<Message>& messages, vncclient::rfbClient* client)
{
    // A failed write may have left part of its message behind, so the RFB record refuses every
    // later write on this connection: the rest of the batch, and every later batch, is lost.
    size_t sent = 0;
    while (sent < messages.size() && messages[sent].write(client))
        ++sent;
    std::lock_guard<std::mutex> hold(mLock);
    for (size_t unsent = sent; unsent < messages.size(); ++unsent)
        if (messages[unsent].lost)
            messages[unsent].lost(mHeld);
    mWriting = false;
    applyDropped();
}

void VncConnectionMailbox::dropInOrder(VncInput input)
{
    if (mWriting)
        mDropped.push_back(std::move(input));
    else
        input.drop(mHeld);
}

void VncConnectionMailbox::applyDropped()
{
    for (VncInput& input : mDropped)
        input.drop(mHeld);
    mDropped.clear();
}

} // namespace service
