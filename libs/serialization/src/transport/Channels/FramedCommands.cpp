#include "transport/Channels/FramedCommands.h"

#include "transport/Channels/FrameWriter.h"
#include "transport/Channels/WallClock.h"

namespace sl {

using hx::mem::MemoryAtomList;

FramedCommand::FramedCommand(Channel& channel, PriorityLevel priority) : mChannel(channel), mPriority(priority) {}

FramedCommand::FramedCommand(Channel& channel, const MemoryAtomList& frame, PriorityLevel priority, uint16_t packageId)
    : mChannel(channel), mFrame(frame), mPriority(priority), mOutgoingPackageId(packageId)
{
}

void FramedCommand::send()
{
    mChannel.write(mPriority, mOutgoingPackageId, mFrame);
}

hx::ErrorID FramedCommand::overhandDataToSubscriber(MemoryAtomList& body)
{
    return mChannel.overhandDataToSubscriber(body);
}

hx::ErrorID FullMessageEvent::process(MemoryAtomList& body)
{
    return overhandDataToSubscriber(body);
}

void IntialGreetingRequest::onCreationDone()
{
    mOutgoingPackageId = mChannel.nextPackageId();
    mFrame = FrameWriter::greetingRequest(mOutgoingPackageId);
}

hx::ErrorID IntialGreetingRequest::process(MemoryAtomList&)
{
    mChannel.answerGreeting(mIncomingPackageId);
    return hx::NoError;
}

hx::ErrorID ReceiptCommand::process(MemoryAtomList& body)
{
    mChannel.recordReceipt(body, mTimeStampAt);
    return hx::NoError;
}

void IntialGreetingResponse::onCreationDone()
{
    mOutgoingPackageId = mChannel.nextPackageId();
    mFrame = FrameWriter::greetingResponse(mOutgoingPackageId, mReceiptedId, WallClock::now());
}

hx::ErrorID PartlyMessageEvent::process(MemoryAtomList& body)
{
    return mChannel.addPiece(mIncomingPackageId, body);
}

hx::ErrorID FinalMessageEvent::process(MemoryAtomList& body)
{
    return mChannel.completeMessage(mIncomingPackageId, body);
}

void PackageAcknowledge::onCreationDone()
{
    mOutgoingPackageId = mChannel.nextPackageId();
    mFrame = FrameWriter::acknowledge(mOutgoingPackageId, mReceiptedId, WallClock::now());
}

} // namespace sl
