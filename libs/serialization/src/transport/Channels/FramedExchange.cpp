#include "transport/Channels/FramedExchange.h"

#include "log/FullLog.h"
#include "time/Clock.h"
#include "tools/ByteOrder.h"
#include "transport/Channels/FrameWriter.h"
#include "transport/Channels/MessageBody.h"
#include "transport/Channels/PriorityMatrix.h"

namespace sl {

using hx::mem::MemoryAtomList;

FramedExchange::FramedExchange(Link& link, int version, int compressionLevel)
    : mLink(link), mVersion(version), mConnection(std::make_shared<uint32_t>(0)), mLastActivityMs(hx::time::time_ms())
{
    if (compressionLevel >= 0)
        enableCompression(compressionLevel);
}

void FramedExchange::enableCompression(int level)
{
    mStreams = std::make_unique<CompressionStreams>(level);
}

void FramedExchange::disableCompression()
{
    mStreams.reset();
}

FramedExchange::~FramedExchange() = default;

PriorityLevel FramedExchange::effectivePriority(const SerialScatterGather& message)
{
    PriorityLevel level = FramedProtocol::clampPriority(message.priority());
    for (const SmartPtr<TransportProperties>* properties :
         {&message.applicationProperties(), &message.stackProperties()})
        if (*properties)
            level = Serial::shiftedPriority(level, (*properties)->level());
    return level;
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
    if (mVersion > 0)
        queueControl(createCommandFromType<IntialGreetingRequest>());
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
        mMessages.push_back(createCommandFromType<FullMessageEvent>(frame, priority));
    } else {
        while (!body.empty()) {
            const uint16_t id = nextPackageId();
            const MemoryAtomList frame = FrameWriter::nextPiece(body, id);
            if (body.empty())
                mMessages.push_back(createCommandFromType<FinalMessageEvent>(frame, priority, id));
            else
                mMessages.push_back(createCommandFromType<PartlyMessageEvent>(frame, priority, id));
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
    const SmartPtr<FramedCommand> command = createCommand(frame.command, frame.packageId);
    return command ? command->process(frame.body) : hx::sl_DataContentError;
}

SmartPtr<FramedCommand> FramedExchange::createCommand(FramedProtocol::Command number, uint16_t packageId)
{
    FramedCommand::Channel& channel = *this;
    SmartPtr<FramedCommand> command;
    switch (number) {
    case FramedProtocol::FullMessage:
        command = new FullMessageEvent(channel);
        break;
    case FramedProtocol::GreetingRequest:
        command = new IntialGreetingRequest(channel);
        break;
    case FramedProtocol::GreetingResponse:
        command = new IntialGreetingResponse(channel);
        break;
    case FramedProtocol::PartlyMessage:
        command = new PartlyMessageEvent(channel);
        break;
    case FramedProtocol::FinalMessage:
        command = new FinalMessageEvent(channel);
        break;
    case FramedProtocol::Acknowledge:
        command = new PackageAcknowledge(channel);
        break;
    default:
        return command;
    }
    command->incomingPackageID(packageId);
    return command;
}

hx::ErrorID FramedExchange::addPiece(uint16_t packageId, MemoryAtomList& body)
{
    // An empty piece carries nothing a peer could need to send: it does not keep the
    // connection alive.
    if (!body.empty())
        renewActivity();
    if (hx::ErrorID error = mAssembler.addPiece(body))
        return error;
    acknowledge(packageId);
    return hx::NoError;
}

hx::ErrorID FramedExchange::completeMessage(uint16_t packageId, MemoryAtomList& body)
{
    MemoryAtomList whole;
    if (hx::ErrorID error = mAssembler.finish(body, whole))
        return error;
    acknowledge(packageId);
    return overhandDataToSubscriber(whole);
}

void FramedExchange::acknowledge(uint16_t packageId)
{
    queueControl(createCommandFromType<PackageAcknowledge>(packageId));
}

void FramedExchange::answerGreeting(uint16_t packageId)
{
    queueControl(createCommandFromType<IntialGreetingResponse>(packageId));
}

void FramedExchange::recordReceipt(const MemoryAtomList& body, uint32_t timeStampAt)
{
    // The reader let only bodies of the command's exact size through.
    unsigned char bytes[FramedProtocol::kGreetingResponseBytes];
    body.copy_front(bytes, timeStampAt + FramedProtocol::kTimeStampBytes);
    mFlowControl.recordIncomingReceipt(hx::readLe16(bytes), FramedProtocol::readTimeStamp(bytes + timeStampAt));
}

uint16_t FramedExchange::nextPackageId()
{
    return mFlowControl.createPackageId();
}

hx::ErrorID FramedExchange::overhandDataToSubscriber(MemoryAtomList& body)
{
    SmartPtr<SerialScatterGather> message(new SerialScatterGather);
    if (hx::ErrorID error = MessageBody::decode(body, mStreams.get(), *message))
        return error;
    renewActivity();
    mLink.onMessage(message);
    return hx::NoError;
}

void FramedExchange::queueControl(const SmartPtr<FramedCommand>& command)
{
    mControlBytes += command->frame().length();
    mControl.push_back(command);
    if (!mReading)
        drain();
}

void FramedExchange::write(PriorityLevel level, uint16_t packageId, MemoryAtomList& frame)
{
    mFlowControl.recordOutgoingPackage(level, packageId, frame.length());
    mBatch.push_back(frame);
}

void FramedExchange::drain()
{
    if (mWriting || (mControl.empty() && mMessages.empty()))
        return;
    // Each command sent joins the batch, which leaves as one write.
    auto take = [this](CommandQueue& queue) {
        while (!queue.empty() &&
               (mBatch.empty() || mBatch.length() + queue.front()->frame().length() <= kMaxWriteBytes)) {
            queue.front()->send();
            queue.pop_front();
        }
    };
    take(mControl);
    mControlBytes -= mBatch.length();
    if (mControl.empty())
        take(mMessages);
    const MemoryAtomList batch(std::move(mBatch));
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
