#pragma once
// The frames of the framed channel protocol as objects, one class per command. A channel
// makes the frames it writes with createCommandFromType (the control frames build their own
// bytes when made, message frames carry the piece they were cut as) and hands each on with
// send; it makes a command for every frame it reads with createCommand, which then acts on
// the frame's body with process, through the channel it belongs to.
//
// Belongs to the channel's worker thread, like its channel; takes no lock. A command lives
// while it is queued or processed; it keeps its channel by reference.

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "smart_ptr/SmartPtr.h"
#include "transport/Channels/FramedProtocol.h"

#include <cstdint>

namespace sl {

class FramedCommand : public hx::smart_ptr::Obj {
public:
    // What commands need of their channel.
    class Channel {
    public:
        virtual ~Channel() = default;
        virtual uint16_t nextPackageId() = 0;
        // Records the frame with the flow control and moves its bytes towards the layer below.
        virtual void write(PriorityLevel level, uint16_t packageId, hx::mem::MemoryAtomList& frame) = 0;
        // A whole received message body: decoded and handed up.
        virtual hx::ErrorID overhandDataToSubscriber(hx::mem::MemoryAtomList& body) = 0;
        // A received piece, not the last of its message, to be acknowledged.
        virtual hx::ErrorID addPiece(uint16_t packageId, hx::mem::MemoryAtomList& body) = 0;
        // The last piece of a message, to be acknowledged; the whole body is then handed up.
        virtual hx::ErrorID completeMessage(uint16_t packageId, hx::mem::MemoryAtomList& body) = 0;
        virtual void answerGreeting(uint16_t packageId) = 0;
        // The package id at the front of a receipt body and the peer's time stamp at timeStampAt.
        virtual void recordReceipt(const hx::mem::MemoryAtomList& body, uint32_t timeStampAt) = 0;
    };

    explicit FramedCommand(Channel& channel, PriorityLevel priority = FramedProtocol::kControlPriority);

    // Builds the frame of a control command to send; message frames come built.
    virtual void onCreationDone() {}
    // Moves the frame to the channel's write with the command's priority and package id.
    virtual void send();
    // Acts on the body of a received frame; a non-zero answer ends the connection.
    virtual hx::ErrorID process(hx::mem::MemoryAtomList& body) = 0;

    hx::ErrorID overhandDataToSubscriber(hx::mem::MemoryAtomList& body);
    void incomingPackageID(uint16_t packageId) { mIncomingPackageId = packageId; }

    PriorityLevel priority() const { return mPriority; }
    uint16_t outgoingPackageId() const { return mOutgoingPackageId; }
    const hx::mem::MemoryAtomList& frame() const { return mFrame; }

protected:
    // A command that carries a frame built elsewhere.
    FramedCommand(Channel& channel, const hx::mem::MemoryAtomList& frame, PriorityLevel priority, uint16_t packageId);

    Channel& mChannel;
    hx::mem::MemoryAtomList mFrame;
    PriorityLevel mPriority;
    uint16_t mIncomingPackageId = FramedProtocol::kNoPackageId;
    uint16_t mOutgoingPackageId = FramedProtocol::kNoPackageId;
};

// Command 0: a whole message body.
class FullMessageEvent : public FramedCommand {
public:
    explicit FullMessageEvent(Channel& channel) : FramedCommand(channel) {}
    FullMessageEvent(Channel& channel, const hx::mem::MemoryAtomList& frame, PriorityLevel priority)
        : FramedCommand(channel, frame, priority, FramedProtocol::kNoPackageId)
    {
    }
    hx::ErrorID process(hx::mem::MemoryAtomList& body) override;
};

// Command 2: sent once as the connection comes up; answered with a greeting response.
class IntialGreetingRequest : public FramedCommand {
public:
    explicit IntialGreetingRequest(Channel& channel) : FramedCommand(channel) {}
    void onCreationDone() override;
    hx::ErrorID process(hx::mem::MemoryAtomList& body) override;
};

// A receipt of one package: sent naming the package, received as a receipt for the flow
// control, whose body holds the package id and, at timeStampAt, the peer's time stamp.
class ReceiptCommand : public FramedCommand {
public:
    hx::ErrorID process(hx::mem::MemoryAtomList& body) override;

protected:
    ReceiptCommand(Channel& channel, uint16_t receiptedId, uint32_t timeStampAt)
        : FramedCommand(channel), mReceiptedId(receiptedId), mTimeStampAt(timeStampAt)
    {
    }

    const uint16_t mReceiptedId;

private:
    const uint32_t mTimeStampAt;
};

// Command 3: the answer to a greeting request.
class IntialGreetingResponse : public ReceiptCommand {
public:
    explicit IntialGreetingResponse(Channel& channel, uint16_t answeredId = FramedProtocol::kNoPackageId)
        : ReceiptCommand(channel, answeredId, 3)
    {
    }
    void onCreationDone() override;
};

// A piece of a message body under its package id: received empty, sent with its frame.
class MessagePieceCommand : public FramedCommand {
public:
    explicit MessagePieceCommand(Channel& channel) : FramedCommand(channel) {}
    MessagePieceCommand(Channel& channel, const hx::mem::MemoryAtomList& frame, PriorityLevel priority,
                        uint16_t packageId)
        : FramedCommand(channel, frame, priority, packageId)
    {
    }
};

// Command 4: a piece of a message body, not the last.
class PartlyMessageEvent : public MessagePieceCommand {
public:
    using MessagePieceCommand::MessagePieceCommand;
    hx::ErrorID process(hx::mem::MemoryAtomList& body) override;
};

// Command 5: the last (or only) piece of a message body.
class FinalMessageEvent : public MessagePieceCommand {
public:
    using MessagePieceCommand::MessagePieceCommand;
    hx::ErrorID process(hx::mem::MemoryAtomList& body) override;
};

// Command 6: the acknowledgement of a piece.
class PackageAcknowledge : public ReceiptCommand {
public:
    explicit PackageAcknowledge(Channel& channel, uint16_t acknowledgedId = FramedProtocol::kNoPackageId)
        : ReceiptCommand(channel, acknowledgedId, 2)
    {
    }
    void onCreationDone() override;
};

} // namespace sl
