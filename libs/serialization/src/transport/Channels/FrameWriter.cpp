#include "transport/Channels/FrameWriter.h"

#include "tools/ByteOrder.h"

#include <algorithm>

namespace sl {

using hx::mem::MemoryAtomList;

void FrameWriter::putVersion1Header(MemoryAtomList& frame, FramedProtocol::Command command, uint16_t packageId)
{
    unsigned char header[FramedProtocol::kVersion1HeaderBytes];
    hx::putBe32(header, FramedProtocol::kVersion1Mark + (uint32_t(command) << 16) + frame.length());
    hx::putBe16(header + FramedProtocol::kHeaderBytes, packageId);
    frame.push_front(header, sizeof header);
}

MemoryAtomList FrameWriter::greetingRequest(uint16_t packageId)
{
    MemoryAtomList frame;
    putVersion1Header(frame, FramedProtocol::GreetingRequest, packageId);
    return frame;
}

MemoryAtomList FrameWriter::greetingResponse(uint16_t packageId, uint16_t answeredId, const hx::time::DateTime& now)
{
    unsigned char body[FramedProtocol::kGreetingResponseBytes];
    hx::putLe16(body, answeredId);
    body[2] = 0x01;
    FramedProtocol::putTimeStamp(body + 3, now);
    MemoryAtomList frame(body, sizeof body);
    putVersion1Header(frame, FramedProtocol::GreetingResponse, packageId);
    return frame;
}

MemoryAtomList FrameWriter::acknowledge(uint16_t packageId, uint16_t acknowledgedId, const hx::time::DateTime& now)
{
    unsigned char body[FramedProtocol::kAcknowledgeBytes];
    hx::putLe16(body, acknowledgedId);
    FramedProtocol::putTimeStamp(body + 2, now);
    MemoryAtomList frame(body, sizeof body);
    putVersion1Header(frame, FramedProtocol::Acknowledge, packageId);
    return frame;
}

hx::ErrorID FrameWriter::fullMessage(MemoryAtomList& body, MemoryAtomList& frame)
{
    if (body.length() > FramedProtocol::kMaxVersion0Body)
        return hx::sl_DataContentError;
    unsigned char header[FramedProtocol::kHeaderBytes];
    hx::putBe32(header, body.length());
    frame.push_back(header, sizeof header);
    frame.push_back(body);
    return hx::NoError;
}

MemoryAtomList FrameWriter::nextPiece(MemoryAtomList& body, uint16_t packageId)
{
    MemoryAtomList frame;
    body.pop_front(frame, std::min(body.length(), FramedProtocol::kMaxPieceBytes));
    putVersion1Header(frame, body.empty() ? FramedProtocol::FinalMessage : FramedProtocol::PartlyMessage, packageId);
    return frame;
}

} // namespace sl
