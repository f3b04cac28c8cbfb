#pragma once
// Cuts the frames of the framed channel protocol out of a byte stream that arrives in any
// segmentation. It asks its source for the exact number of bytes the next step needs (a
// header word, a package id, a body) and waits in that step, holding nothing back, until
// the source has them. It only parses and checks: every frame it hands on has a valid
// command and a body of the size that command allows; the handling of a frame belongs to
// the caller.
//
// Refused (sl_DataContentError, the reader then stays refused until reset): a first header
// byte of 2 or more, a version-1 command other than 2 to 6, a version-0 body shorter than a
// message head, a greeting request with a body, a greeting response or acknowledgement of
// another size.
//
// Belongs to the channel's worker thread; takes no lock.

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "transport/Channels/FramedProtocol.h"

#include <cstdint>
#include <functional>

namespace sl {

class FrameReader {
public:
    struct Frame {
        FramedProtocol::Command command = FramedProtocol::FullMessage;
        // kNoPackageId for a version-0 frame.
        uint16_t packageId = FramedProtocol::kNoPackageId;
        hx::mem::MemoryAtomList body;
    };
    // All or nothing: moves exactly n bytes to the end of `to` and answers NoError, or moves
    // nothing and answers why not.
    using Source = std::function<hx::ErrorID(uint32_t n, hx::mem::MemoryAtomList& to)>;
    // Handles one frame; a non-zero answer stops the reading (the reader then stays refused)
    // and is answered by readFrames.
    using Handler = std::function<hx::ErrorID(Frame& frame)>;

    // Reads and hands on frames while the source has the bytes. NoError when it waits for
    // more bytes; sl_DataContentError for a refused header; else the handler's failure.
    hx::ErrorID readFrames(const Source& source, const Handler& handler);
    // Forgets the frame being read and a refusal: the next byte starts a header.
    void reset();

    bool refused() const { return mStep == Step::Refused; }

private:
    enum class Step { Header, PackageId, Body, Refused };

    void clearFrame();
    // Checks the header word and notes the frame it announces.
    hx::ErrorID takeHeader(uint32_t word);
    static bool bodySizeFits(FramedProtocol::Command command, uint32_t size);

    Step mStep = Step::Header;
    uint32_t mBodySize = 0;
    Frame mFrame;
};

} // namespace sl
