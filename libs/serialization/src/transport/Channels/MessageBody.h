#pragma once
// The body of one message on a framed channel: text length (before compression), stored
// length, priority byte, the text (deflated with the priority's stream when compression is
// on and the text is longer than kPlainTextLimit bytes), then the binary appendix. Whether a
// text is compressed is not marked: both ends apply the rule with their own setting.
//
// Stateless; the streams belong to the channel. Message bytes are shared, never copied,
// apart from compression.

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "presentation/SerialScatterGather.h"

namespace sl {

class CompressionStreams;

class MessageBody {
public:
    // Appends the body of the message to `body`; streams is null when compression is off.
    // The message is not changed. dl_CompressionError when deflating fails.
    static hx::ErrorID encode(const SerialScatterGather& message, PriorityLevel priority, CompressionStreams* streams,
                              hx::mem::MemoryAtomList& body);

    // Takes a received body apart into the message's text and binary parts (streams null
    // when compression is off); the body is consumed. sl_DataContentError for a body shorter
    // than its head, a priority above 8, a stored length beyond the body, a plain text whose
    // two lengths differ, a text announced beyond kMaxMessageBytes, or a text that does not
    // inflate to exactly its length; dl_CompressionError when the streams could not be set up.
    // On failure the message may hold part of the text.
    static hx::ErrorID decode(hx::mem::MemoryAtomList& body, CompressionStreams* streams, SerialScatterGather& message);

    // The most bytes encode can produce for the message (deflate may grow a text a little).
    static uint64_t sizeBound(const SerialScatterGather& message, const CompressionStreams* streams);

    static bool isCompressed(uint32_t textLength, const CompressionStreams* streams);
};

} // namespace sl
