#include "transport/Channels/FramedExchange.h"

#include "log/FullLog.h"
#include "time/Clock.h"
#include "tools/ByteOrder.h"
#include "transport/Channels/FrameWriter.h"
#include "transport/Channels/MessageBody.h"
#include "transport/Channels/WallClock.h"

#include <algorithm>

namespace sl {

using hx::mem::MemoryAtomList;

FramedExchange::FramedExchange(Link& link, int version, int compressionLevel)
    : mLink(link),
      mVersion(version),
      mStreams(compressionLevel >= 0 ? std::make_unique<CompressionStreams>(compressionLevel) : nullptr),
      mConnection(std::make_shared<uint32_t>(0)),
      mLastActivityMs(hx::time::time_ms())
{
}

FramedExchange::~FramedExchange() = default;

PriorityLevel FramedExchange::effectivePriority(const SerialScatterGather& message)
{
    PriorityLevel level = message.priority();
    for (const SmartPtr<TransportProperties>* properties :
         {&message.applicationProperties(), &message.stackProperties()})
        if (*properties)
            level = std::max(level, (*properties)->level());
    return FramedProtocol::clampPriority(level);
}

void FramedExchange::startConnection()
{
    mReader.reset();
    mAssembler.reset();
    if (mStreams)
        mStreams->reset();
    mControl.clear();
    mControlBytes = 0;
    mMessages.clear();
    mWriting = false;
    // The layer below of a new connection takes bytes from the start.
    mReadingHeld = false;
    ++*mConnection;
    // The idle time-out also bounds the open.
    renewActivity();
}

void FramedExchange::onConnected()
{
    renewActivity();
    if (mVersion > 0) {
        const uint16_t id = mFlowControl.createPackageId();
        queueControl(FrameWriter::greetingRequest(id), id);
    }
}

hx::ErrorID FramedExchange::send(const SerialScatterGather& message)
{
    const uint64_t limit = mVersion == 0 ? FramedProtocol::kMaxVersion0Body : FramedProtocol::kMaxMessageBytes;
    if (MessageBody::sizeBound(message, mStreams.get()) > limit) {
        hx::FullLog(hx::LogError) << "a message of " << message.textPart().length() << " text and "
                                  << message.binaryPart().length() << " appendix bytes is too large for framing version "
                                  << mVersion << "; it is not sent";
        return hx::NoError;
    }
    const PriorityLevel priority = effectivePriority(message);
    MemoryAtomList body;
    if (hx::ErrorID error = MessageBody::encode(message, priority, mStreams.get(), body))
        return error;
    if (mVersion == 0) {
        MemoryAtomList frame;
        FrameWriter::fullMessage(body, frame);
        queueMessageFrame(frame, priority, FramedProtocol::kNoPackageId);
    } else {
        while (!body.empty()) {
            const uint16_t id = mFlowControl.createPackageId();
            queueMessageFrame(FrameWriter::nextPiece(body, id), priority, id);
        }
    }
    drain();
    return hx::NoError;
}

hx::ErrorID FramedExchange::onReadable()
{
    for (;;) {
        // The receipts of what is read here leave once the frames have been handed on, together
        // in one write: a received message never waits behind the write of its own
        // acknowledgement. Reading stops between frames while the control backlog is full; the
        // reader then waits in its step as if the bytes had not come yet.
        bool stoppedByBacklog = false;
        mReading = true;
        const hx::ErrorID error = mReader.readFrames(
            [this, &stoppedByBacklog](uint32_t n, MemoryAtomList& to) {
                stoppedByBacklog = controlBacklogged();
                return stoppedByBacklog ? hx::sl_WrongState : mLink.readBytes(n, to);
            },
            [this](FrameReader::Frame& frame) { return onFrame(frame); });
        mReading = false;
        if (error != hx::NoError)
            return error;
        drain();
        if (!stoppedByBacklog)
            return hx::NoError;
        if (controlBacklogged()) {
            // Released by onWritten once the backlog has left.
            mReadingHeld = true;
            mLink.holdReading(true);
            return hx::NoError;
        }
    }
}

hx::ErrorID FramedExchange::onFrame(FrameReader::Frame& frame)
{
    switch (frame.command) {
    case FramedProtocol::FullMessage:
        return deliver(frame.body);
    case FramedProtocol::PartlyMessage: {
        // An empty piece carries nothing a peer could need to send: it does not keep the
        // connection alive.
        if (!frame.body.empty())
            renewActivity();
        if (hx::ErrorID error = mAssembler.addPiece(frame.body))
            return error;
        const uint16_t id = mFlowControl.createPackageId();
        queueControl(FrameWriter::acknowledge(id, frame.packageId, WallClock::now()), id);
        return hx::NoError;
    }
    case FramedProtocol::FinalMessage: {
        MemoryAtomList whole;
        if (hx::ErrorID error = mAssembler.finish(frame.body, whole))
            return error;
        const uint16_t id = mFlowControl.createPackageId();
        queueControl(FrameWriter::acknowledge(id, frame.packageId, WallClock::now()), id);
        return deliver(whole);
    }
    case FramedProtocol::GreetingRequest: {
        const uint16_t id = mFlowControl.createPackageId();
        queueControl(FrameWriter::greetingResponse(id, frame.packageId, WallClock::now()), id);
        return hx::NoError;
    }
    case FramedProtocol::GreetingResponse:
        recordReceipt(frame.body, 3);
        return hx::NoError;
    case FramedProtocol::Acknowledge:
        recordReceipt(frame.body, 2);
        return hx::NoError;
    }
    return hx::sl_DataContentError;
}

void FramedExchange::recordReceipt(const MemoryAtomList& body, uint32_t timeStampAt)
{
    // The reader let only bodies of the command's exact size through.
    unsigned char bytes[FramedProtocol::kGreetingResponseBytes];
    body.copy_front(bytes, timeStampAt + FramedProtocol::kTimeStampBytes);
    mFlowControl.recordIncomingReceipt(hx::readLe16(bytes), FramedProtocol::readTimeStamp(bytes + timeStampAt));
}

hx::ErrorID FramedExchange::deliver(MemoryAtomList& body)
{
    SmartPtr<SerialScatterGather> message(new SerialScatterGather);
    if (hx::ErrorID error = MessageBody::decode(body, mStreams.get(), *message))
        return error;
    renewActivity();
    mLink.onMessage(message);
    return hx::NoError;
}

void FramedExchange::queueControl(MemoryAtomList frame, uint16_t packageId)
{
    mControlBytes += frame.length();
    mControl.push_back(QueuedFrame{frame, FramedProtocol::kControlPriority, packageId});
    if (!mReading)
        drain();
}

void FramedExchange::queueMessageFrame(MemoryAtomList frame, PriorityLevel priority, uint16_t packageId)
{
    mMessages.push_back(QueuedFrame{frame, priority, packageId});
}

void FramedExchange::drain()
{
    if (mWriting || (mControl.empty() && mMessages.empty()))
        return;
    MemoryAtomList batch;
    auto take = [this, &batch](std::deque<QueuedFrame>& queue) {
        while (!queue.empty() && (batch.empty() || batch.length() + queue.front().bytes.length() <= kMaxWriteBytes)) {
            QueuedFrame& frame = queue.front();
            mFlowControl.recordOutgoingPackage(frame.priority, frame.packageId, frame.bytes.length());
            batch.push_back(frame.bytes);
            queue.pop_front();
        }
    };
    take(mControl);
    mControlBytes -= batch.length();
    if (mControl.empty())
        take(mMessages);
    mWriting = true;
    std::weak_ptr<uint32_t> connection = mConnection;
    const uint32_t current = *mConnection;
    mLink.writeBytes(batch, [this, connection, current](hx::ErrorID) {
        const std::shared_ptr<uint32_t> live = connection.lock();
        if (live && *live == current)
            onWritten();
    });
}

void FramedExchange::onWritten()
{
    mWriting = false;
    drain();
    if (mReadingHeld && !controlBacklogged()) {
        mReadingHeld = false;
        mLink.holdReading(false);
    }
}

void FramedExchange::renewActivity()
{
    mLastActivityMs = hx::time::time_ms();
}

bool FramedExchange::idleTimedOut(uint64_t nowMs) const
{
    return mIdleTimeOutMs != kNoIdleTimeOut && nowMs > mLastActivityMs + mIdleTimeOutMs;
}

} // namespace sl
