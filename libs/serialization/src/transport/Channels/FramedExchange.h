#pragma once
// The framed protocol of one connection, between whole messages and the bytes of the layer
// below: it builds message bodies (compressed per priority when compression is on), writes
// them whole (version 0) or in acknowledged pieces (version 1), greets the peer, answers
// greetings, acknowledges received pieces, reassembles and decodes received messages and
// feeds the flow control with what it writes and the receipts it gets. Both versions are
// read at any time. Every frame written or read is a command object (FramedCommands.h):
// createCommandFromType makes the ones to send, createCommand the ones read.
//
// Writing: frames are handed below as one write at a time: the frames that queue while a
// write is on its way to the socket leave together in the next one (up to kMaxWriteBytes),
// so many small messages cost few socket writes. Control frames (greetings and
// acknowledgements) wait in a queue of their own and leave ahead of every message frame not
// yet written, so one never waits behind more than one write. The control frames answering
// what one onReadable read leave at its end, after the messages read were delivered.
//
// Back-pressure: every piece and greeting request read queues a control frame, so a peer
// that sends and does not read would make them pile up. Once kMaxQueuedControlBytes of
// control frames wait, reading stops between frames and the link is told to hold reading
// (the socket takes no more bytes); it is released, and the bytes already received are read,
// as soon as the writes have carried the backlog below the bound. A peer that never reads
// thus stalls its own sending, and the idle time-out ends the connection.
//
// Receiving: any frame the protocol does not allow, any body that does not fit its head, a
// text that does not inflate to its stated length, a message reassembled beyond 64 MiB:
// onReadable answers sl_DataContentError and nothing of that frame is delivered; a zlib
// stream that cannot be set up answers dl_CompressionError. The channel must then close.
//
// Complete messages and pieces with payload count as activity for the idle time-out; empty
// pieces, greetings and acknowledgements do not.
//
// Belongs to the owning channel's worker thread, like its Link; takes no lock. Another
// thread may send while it holds the stack lock: the link's holdReading then comes on that
// thread.

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "presentation/SerialScatterGather.h"
#include "transport/Channels/CompressionStreams.h"
#include "transport/Channels/FlowControl.h"
#include "transport/Channels/FramedCommands.h"
#include "transport/Channels/FrameReader.h"
#include "transport/Channels/MessageAssembler.h"

#include <boost/function.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

namespace sl {

class FramedExchange : private FramedCommand::Channel {
public:
    // What the exchange needs of its channel.
    class Link {
    public:
        virtual ~Link() = default;
        // All or nothing, from the layer below.
        virtual hx::ErrorID readBytes(uint32_t n, hx::mem::MemoryAtomList& to) = 0;
        // Hands a frame to the layer below; `written` runs once its last byte left.
        virtual void writeBytes(const hx::mem::MemoryAtomList& frame,
                                const boost::function<void(hx::ErrorID)>& written) = 0;
        // A complete received message.
        virtual void onMessage(const SmartPtr<SerialScatterGather>& message) = 0;
        // held: take no more bytes from the connection. Released: take them again and run
        // onReadable for the bytes already received.
        virtual void holdReading(bool held) = 0;
    };

    static constexpr uint32_t kMaxWriteBytes = 64u << 10;
    // Reading holds while this many bytes of control frames wait to be written. No more than
    // one write's worth: a held reader then sends only control frames until it reads again,
    // so two channels that hold each other back cannot both stop reading.
    static constexpr uint32_t kMaxQueuedControlBytes = kMaxWriteBytes;
    static constexpr uint64_t kIdleTimeOutMs = 15000;
    static constexpr uint64_t kNoIdleTimeOut = ~uint64_t(0);

    // version: the framing written, 0 or 1; compressionLevel: the zlib level, or negative
    // for no compression.
    FramedExchange(Link& link, int version, int compressionLevel);
    // Compression on at the zlib level, with streams made afresh; or off.
    void enableCompression(int level);
    void disableCompression();
    ~FramedExchange();
    FramedExchange(const FramedExchange&) = delete;
    FramedExchange& operator=(const FramedExchange&) = delete;

    // A new connection begins: forgets the frame being read, the message under assembly, the
    // zlib streams and the frames not yet written; the idle time starts anew.
    void startConnection();
    // The connection is up: a version-1 exchange greets the peer.
    void onConnected();
    // Frames and writes the message, or refuses it with a LogError when its body would be too
    // large for the version (the channel stays usable). dl_CompressionError when compressing
    // failed: the channel must close.
    hx::ErrorID send(const SerialScatterGather& message);
    // Reads every complete frame the layer below has (see the class comment).
    hx::ErrorID onReadable();

    // The largest of the message's priority and its two properties' levels, clamped to 0-8.
    static PriorityLevel effectivePriority(const SerialScatterGather& message);

    // Whether the idle time-out has passed at nowMs (hx::time::time_ms) without activity.
    bool idleTimedOut(uint64_t nowMs) const;
    void renewActivity();
    void setIdleTimeOut(uint64_t ms) { mIdleTimeOutMs = ms; }

    int version() const { return mVersion; }
    bool compressing() const { return mStreams != nullptr; }
    const CompressionStreams* streams() const { return mStreams.get(); }
    FlowControl& flowControl() { return mFlowControl; }
    const FlowControl& flowControl() const { return mFlowControl; }
    // Frames waiting for the write on its way to finish.
    size_t queuedFrames() const { return mControl.size() + mMessages.size(); }
    // Bytes of control frames waiting for the write on its way to finish.
    uint64_t queuedControlBytes() const { return mControlBytes; }
    // Whether the link was told to hold reading and not yet to take it up again.
    bool readingHeld() const { return mReadingHeld; }

    // The command of a frame read, with its package id; empty for a number that names none.
    SmartPtr<FramedCommand> createCommand(FramedProtocol::Command number, uint16_t packageId);
    // A command to send, made with the arguments after the channel and built.
    template <class Type, class... Args> SmartPtr<Type> createCommandFromType(Args&&... args)
    {
        SmartPtr<Type> command(new Type(static_cast<FramedCommand::Channel&>(*this), std::forward<Args>(args)...));
        command->onCreationDone();
        return command;
    }

private:
    using CommandQueue = std::deque<SmartPtr<FramedCommand>>;

    hx::ErrorID onFrame(FrameReader::Frame& frame);
    void acknowledge(uint16_t packageId);
    void queueControl(const SmartPtr<FramedCommand>& command);

    // FramedCommand::Channel
    uint16_t nextPackageId() override;
    void write(PriorityLevel level, uint16_t packageId, hx::mem::MemoryAtomList& frame) override;
    hx::ErrorID overhandDataToSubscriber(hx::mem::MemoryAtomList& body) override;
    hx::ErrorID addPiece(uint16_t packageId, hx::mem::MemoryAtomList& body) override;
    hx::ErrorID completeMessage(uint16_t packageId, hx::mem::MemoryAtomList& body) override;
    void answerGreeting(uint16_t packageId) override;
    void recordReceipt(const hx::mem::MemoryAtomList& body, uint32_t timeStampAt) override;

    // Hands the queued frames below as one write unless one is on its way: control frames
    // first, then message frames.
    void drain();
    void onWritten();
    bool controlBacklogged() const { return mControlBytes >= kMaxQueuedControlBytes; }

    Link& mLink;
    const int mVersion;
    std::unique_ptr<CompressionStreams> mStreams;
    FlowControl mFlowControl;
    FrameReader mReader;
    MessageAssembler mAssembler;
    CommandQueue mControl;
    uint64_t mControlBytes = 0;
    CommandQueue mMessages;
    // The write drain() is forming.
    hx::mem::MemoryAtomList mBatch;
    bool mWriting = false;
    bool mReadingHeld = false;
    // Inside onReadable: control frames queue and leave at its end.
    bool mReading = false;
    // Written callbacks of an earlier connection, or of a gone exchange, find it changed.
    std::shared_ptr<uint32_t> mConnection;
    uint64_t mLastActivityMs;
    uint64_t mIdleTimeOutMs = kIdleTimeOutMs;
};

} // namespace sl
