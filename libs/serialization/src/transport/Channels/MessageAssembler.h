#pragma once
// Joins the pieces of one message body received on a framed channel. Pieces are moved, not
// copied; a body that would grow beyond kMaxMessageBytes is refused, so a peer cannot make
// the channel hold more than that for one message.
//
// Belongs to the channel's worker thread; takes no lock.

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"

namespace sl {

class MessageAssembler {
public:
    // Appends a piece that is not the last; sl_DataContentError beyond the bound.
    hx::ErrorID addPiece(hx::mem::MemoryAtomList& piece);
    // Appends the last piece and moves the whole body to `body`; the next piece starts a new
    // message. sl_DataContentError beyond the bound.
    hx::ErrorID finish(hx::mem::MemoryAtomList& piece, hx::mem::MemoryAtomList& body);
    // Drops a message under assembly.
    void reset() { mBody.clear(); }

    bool assembling() const { return !mBody.empty(); }
    uint32_t length() const { return mBody.length(); }

private:
    hx::mem::MemoryAtomList mBody;
};

} // namespace sl
