#include "transport/Channels/MessageBody.h"

#include "tools/ByteOrder.h"
#include "transport/Channels/CompressionStreams.h"
#include "transport/Channels/FramedProtocol.h"

namespace sl {

using hx::mem::MemoryAtomList;

bool MessageBody::isCompressed(uint32_t textLength, const CompressionStreams* streams)
{
    return streams && textLength > FramedProtocol::kPlainTextLimit;
}

uint64_t MessageBody::sizeBound(const SerialScatterGather& message, const CompressionStreams* streams)
{
    uint64_t text = message.textPart().length();
    if (isCompressed(message.textPart().length(), streams))
        text += text / 8 + text / 64 + 64; // stored blocks and the flush marker at worst
    return FramedProtocol::kBodyHeadBytes + text + message.binaryPart().length();
}

hx::ErrorID MessageBody::encode(const SerialScatterGather& message, PriorityLevel priority,
                                CompressionStreams* streams, MemoryAtomList& body)
{
    MemoryAtomList text(message.textPart());
    const uint32_t textLength = text.length();
    if (isCompressed(textLength, streams))
        if (hx::ErrorID error = streams->deflate(priority, text))
            return error;
    unsigned char head[FramedProtocol::kBodyHeadBytes];
    hx::putLe32(head, textLength);
    hx::putLe32(head + 4, text.length());
    head[8] = static_cast<unsigned char>(priority);
    body.push_back(head, sizeof head);
    body.push_back(text);
    MemoryAtomList appendix(message.binaryPart());
    body.push_back(appendix);
    return hx::NoError;
}

hx::ErrorID MessageBody::decode(MemoryAtomList& body, CompressionStreams* streams, SerialScatterGather& message)
{
    unsigned char head[FramedProtocol::kBodyHeadBytes];
    if (body.pop_front(head, sizeof head))
        return hx::sl_DataContentError;
    const uint32_t textLength = hx::readLe32(head);
    const uint32_t storedLength = hx::readLe32(head + 4);
    const PriorityLevel priority = head[8];
    if (!FramedProtocol::isValidPriority(priority) || storedLength > body.length() ||
        textLength > FramedProtocol::kMaxMessageBytes)
        return hx::sl_DataContentError;
    MemoryAtomList& text = message.textPart();
    text.clear();
    body.pop_front(text, storedLength);
    if (isCompressed(textLength, streams)) {
        if (hx::ErrorID error = streams->inflate(priority, text, textLength))
            return error;
    } else if (storedLength != textLength) {
        return hx::sl_DataContentError;
    }
    message.binaryPart().clear();
    message.binaryPart().push_back(body);
    return hx::NoError;
}

} // namespace sl
