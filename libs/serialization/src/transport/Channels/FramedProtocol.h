#pragma once
// The fixed numbers of the framed channel protocol, shared by its frame writer, frame reader,
// message bodies and flow control. A frame is a header, for version 1 a package id, and a
// body. The header and the package id are big-endian; the numbers inside a body are
// little-endian.
//
// Version 0: a 4-byte body size below 0x01000000, then one whole message body.
// Version 1: 0x01, the command, a 16-bit body size, a 16-bit package id, then the body.

#include "presentation/TransportProperties.h"
#include "time/DateTime.h"

#include <cstdint>

namespace sl {

struct FramedProtocol {
    enum Command : uint8_t {
        FullMessage = 0,      // a whole message body; the only command of a version-0 header
        GreetingRequest = 2,  // empty body
        GreetingResponse = 3, // answered package id, 0x01, time stamp
        PartlyMessage = 4,    // a piece of a message body, not the last
        FinalMessage = 5,     // the last (or only) piece of a message body
        Acknowledge = 6       // acknowledged package id, time stamp
    };

    static constexpr uint32_t kHeaderBytes = 4;
    static constexpr uint32_t kPackageIdBytes = 2;
    static constexpr uint32_t kVersion1HeaderBytes = kHeaderBytes + kPackageIdBytes;
    // Header words from here on are version-1 headers; from twice that on no header at all.
    static constexpr uint32_t kVersion1Mark = 0x01000000;
    // Version-0 bodies must stay below the version-1 mark.
    static constexpr uint32_t kMaxVersion0Body = kVersion1Mark - 1;
    // Version 1 cuts every message body into pieces of at most this many bytes.
    static constexpr uint32_t kMaxPieceBytes = 2048;
    // Reassembled bodies and the texts they announce are refused beyond this.
    static constexpr uint32_t kMaxMessageBytes = 64u << 20;

    // Text length (4), stored length (4), priority (1).
    static constexpr uint32_t kBodyHeadBytes = 9;
    // Texts of up to this many bytes are never compressed.
    static constexpr uint32_t kPlainTextLimit = 35;

    // Seconds (8, signed) and milliseconds (2).
    static constexpr uint32_t kTimeStampBytes = 10;
    static constexpr uint32_t kAcknowledgeBytes = 2 + kTimeStampBytes;
    static constexpr uint32_t kGreetingResponseBytes = 2 + 1 + kTimeStampBytes;

    // Priorities 0 to 8, each with its own pair of zlib streams.
    static constexpr int kPriorities = 9;
    static constexpr PriorityLevel kMaxPriority = kPriorities - 1;
    // The priority of greetings and acknowledgements; the flow control does not count it.
    static constexpr PriorityLevel kControlPriority = 7;
    // Stands for "no package id" inside the system; never sent.
    static constexpr uint16_t kNoPackageId = 65535;

    // zlib parameters of every stream: zlib header, 16 KiB window.
    static constexpr int kWindowBits = 14;
    static constexpr int kMemoryLevel = 7;

    static bool isValidPriority(int64_t level) { return level >= 0 && level <= kMaxPriority; }
    static PriorityLevel clampPriority(int64_t level)
    {
        return level < 0 ? 0 : level > kMaxPriority ? kMaxPriority : static_cast<PriorityLevel>(level);
    }

    static void putTimeStamp(unsigned char* at, const hx::time::DateTime& time);
    static hx::time::DateTime readTimeStamp(const unsigned char* at);
};

} // namespace sl
