#include "transport/Channels/MessageAssembler.h"

#include "transport/Channels/FramedProtocol.h"

namespace sl {

hx::ErrorID MessageAssembler::addPiece(hx::mem::MemoryAtomList& piece)
{
    if (piece.length() > FramedProtocol::kMaxMessageBytes - mBody.length())
        return hx::sl_DataContentError;
    mBody.push_back(piece);
    return hx::NoError;
}

hx::ErrorID MessageAssembler::finish(hx::mem::MemoryAtomList& piece, hx::mem::MemoryAtomList& body)
{
    if (hx::ErrorID error = addPiece(piece))
        return error;
    body.push_back(mBody);
    return hx::NoError;
}

} // namespace sl
