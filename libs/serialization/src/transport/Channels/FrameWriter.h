#pragma once
// Builds the frames of the framed channel protocol (see FramedProtocol.h): control frames,
// version-0 message frames and the version-1 pieces of a message body. Stateless; the
// caller draws the package ids and keeps the body. Message bytes are moved, never copied.

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "time/DateTime.h"
#include "transport/Channels/FramedProtocol.h"

#include <cstdint>

namespace sl {

class FrameWriter {
public:
    static hx::mem::MemoryAtomList greetingRequest(uint16_t packageId);
    static hx::mem::MemoryAtomList greetingResponse(uint16_t packageId, uint16_t answeredId,
                                                    const hx::time::DateTime& now);
    static hx::mem::MemoryAtomList acknowledge(uint16_t packageId, uint16_t acknowledgedId,
                                               const hx::time::DateTime& now);

    // Moves the body into a version-0 frame; sl_DataContentError, moving nothing, for a body
    // of kVersion1Mark bytes or more (its size would read as a version-1 header).
    static hx::ErrorID fullMessage(hx::mem::MemoryAtomList& body, hx::mem::MemoryAtomList& frame);

    // Moves up to kMaxPieceBytes off the front of the body into a version-1 frame: a
    // PartlyMessage while bytes remain behind it, else the FinalMessage.
    static hx::mem::MemoryAtomList nextPiece(hx::mem::MemoryAtomList& body, uint16_t packageId);

    // Puts the version-1 header and the package id in front of a body of at most 65535 bytes.
    static void putVersion1Header(hx::mem::MemoryAtomList& frame, FramedProtocol::Command command,
                                  uint16_t packageId);
};

} // namespace sl
