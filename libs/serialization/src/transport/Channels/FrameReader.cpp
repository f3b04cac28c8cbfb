#include "transport/Channels/FrameReader.h"

#include "tools/ByteOrder.h"

namespace sl {

using hx::mem::MemoryAtomList;

void FrameReader::reset()
{
    mStep = Step::Header;
    mBodySize = 0;
    clearFrame();
}

void FrameReader::clearFrame()
{
    mFrame.command = FramedProtocol::FullMessage;
    mFrame.packageId = FramedProtocol::kNoPackageId;
    mFrame.body.clear();
}

bool FrameReader::bodySizeFits(FramedProtocol::Command command, uint32_t size)
{
    switch (command) {
    case FramedProtocol::GreetingRequest:
        return size == 0;
    case FramedProtocol::GreetingResponse:
        return size == FramedProtocol::kGreetingResponseBytes;
    case FramedProtocol::Acknowledge:
        return size == FramedProtocol::kAcknowledgeBytes;
    case FramedProtocol::PartlyMessage:
    case FramedProtocol::FinalMessage:
        return true;
    default:
        return false;
    }
}

hx::ErrorID FrameReader::takeHeader(uint32_t word)
{
    clearFrame();
    if (word < FramedProtocol::kVersion1Mark) {
        if (word < FramedProtocol::kBodyHeadBytes)
            return hx::sl_DataContentError;
        mBodySize = word;
        mStep = Step::Body;
        return hx::NoError;
    }
    if (word >= 2 * FramedProtocol::kVersion1Mark)
        return hx::sl_DataContentError;
    const auto command = static_cast<FramedProtocol::Command>((word >> 16) & 0xFF);
    mBodySize = word & 0xFFFF;
    if (!bodySizeFits(command, mBodySize))
        return hx::sl_DataContentError;
    mFrame.command = command;
    mStep = Step::PackageId;
    return hx::NoError;
}

hx::ErrorID FrameReader::readFrames(const Source& source, const Handler& handler)
{
    MemoryAtomList bytes;
    for (;;) {
        switch (mStep) {
        case Step::Refused:
            return hx::sl_DataContentError;
        case Step::Header: {
            if (source(FramedProtocol::kHeaderBytes, bytes))
                return hx::NoError;
            unsigned char header[FramedProtocol::kHeaderBytes];
            bytes.pop_front(header, sizeof header);
            if (takeHeader(hx::readBe32(header))) {
                mStep = Step::Refused;
                return hx::sl_DataContentError;
            }
            break;
        }
        case Step::PackageId: {
            if (source(FramedProtocol::kPackageIdBytes, bytes))
                return hx::NoError;
            unsigned char id[FramedProtocol::kPackageIdBytes];
            bytes.pop_front(id, sizeof id);
            mFrame.packageId = hx::readBe16(id);
            mStep = Step::Body;
            break;
        }
        case Step::Body: {
            if (source(mBodySize, mFrame.body))
                return hx::NoError;
            Frame frame = std::move(mFrame);
            reset();
            if (hx::ErrorID error = handler(frame)) {
                mStep = Step::Refused;
                return error;
            }
            break;
        }
        }
    }
}

} // namespace sl
